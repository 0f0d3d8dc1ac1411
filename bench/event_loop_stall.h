#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace veltora::bench {

// The longest the event loop went without turning: a 1 ms precise timer notes each turn. The gap
// still open when it is read counts too.
class EventLoopStall final {
public:
    EventLoopStall() {
        m_clock.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_tick.start();
    }

    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Forgets what was measured so far: what follows is measured alone.
    void restart() {
        m_last = m_clock.elapsed();
        m_longest = 0;
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last{0};
    qint64 m_longest{0};
};

}  // namespace veltora::bench
