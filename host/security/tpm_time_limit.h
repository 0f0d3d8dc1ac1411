#pragma once

#include "toolkit/platform/security_protocol.h"

#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace veltora::host {

// A TPM operation that did not finish within its limit: a chip (or a software TPM) that stopped
// answering. The worker thread stays with the operation; the caller hears of it now.
class TpmTimeout final : public QException {
public:
    static constexpr const char* kTypeName = security_protocol::kTpmTimeoutType;

    void raise() const override { throw *this; }
    TpmTimeout* clone() const override { return new TpmTimeout(*this); }
    const char* what() const noexcept override { return kTypeName; }
};

namespace detail {

// Settles when the watched work finishes or the limit passes, whichever comes first.
class TimeLimitRace final : public QObject {
    Q_OBJECT
public:
    explicit TimeLimitRace(std::chrono::milliseconds limit) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            emit settled();
        });
        m_timer.start(limit);
    }
    bool timedOut() const { return m_timedOut; }
    void finish() {
        m_timer.stop();
        emit settled();
    }

signals:
    void settled();

private:
    QTimer m_timer;
    bool m_timedOut{false};
};

}  // namespace detail

// The result of `future` if it comes within `limit`; TpmTimeout otherwise. An exception of the
// work reaches the caller as it was thrown.
template <typename T>
QCoro::Task<T> withinTimeLimit(QFuture<T> future, std::chrono::milliseconds limit) {
    if (!future.isFinished()) {
        detail::TimeLimitRace race(limit);
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &race, &detail::TimeLimitRace::finish);
        watcher.setFuture(future);
        if (!future.isFinished()) {
            auto settling = qCoro(&race, &detail::TimeLimitRace::settled);
            co_await std::move(settling);
        }
        if (race.timedOut() && !future.isFinished()) {
            throw TpmTimeout();
        }
    }
    co_return future.result();
}

}  // namespace veltora::host
