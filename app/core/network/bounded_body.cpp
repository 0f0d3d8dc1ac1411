/*
 * Reads a reply's body under a size and a time limit. readBoundedBody() keeps a BodyCollector in
 * its coroutine frame, starts it and waits for done() unless the outcome is already there. Reply
 * signals and the timer all lead to settle(), where the first outcome wins and later ones are
 * ignored.
 */
#include "app/core/network/bounded_body.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <optional>

#include <qcoro/qcorosignal.h>

namespace veltora {

namespace {

// Collects the body as it arrives, so that Qt's own buffer never holds more than one read.
class BodyCollector final : public QObject {
    Q_OBJECT
public:
    BodyCollector(QNetworkReply* reply, BodyLimits limits) : m_reply(reply), m_limits(limits) {
        connect(reply, &QIODevice::readyRead, this, &BodyCollector::take);
        connect(reply, &QNetworkReply::finished, this, &BodyCollector::finish);
        // Settles directly instead of through refuse(), as there is no reply left to abort.
        connect(reply, &QObject::destroyed, this, [this] { settle(BodyRefusal::Gone); });
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { refuse(BodyRefusal::TooSlow); });
    }

    // Data or the end of the reply may have come before the signals were connected, so both are
    // looked for here once by hand.
    void start() {
        const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > m_limits.maxBytes) {
            refuse(BodyRefusal::TooLarge);
            return;
        }
        take();
        if (m_reply && m_reply->isFinished()) {
            finish();
            return;
        }
        // Limits the whole remaining read: arriving data does not restart it, so a slow but steady
        // body is refused too.
        m_timer.start(m_limits.timeout);
    }

    bool settled() const { return m_outcome.has_value(); }
    BodyReading result() const { return m_outcome.value_or(BodyRefusal::Gone); }

signals:
    void done();

private:
    void take() {
        if (settled() || !m_reply) {
            return;
        }
        // Asks for one byte beyond the limit to tell a full body from an oversized one: with a
        // limit of 10 and 8 bytes held it asks for 3, and an 11th byte means too large.
        m_body += m_reply->read(m_limits.maxBytes - m_body.size() + 1);
        if (m_body.size() > m_limits.maxBytes) {
            refuse(BodyRefusal::TooLarge);
        }
    }
    void finish() {
        take();
        if (!settled() && m_reply && m_reply->bytesAvailable() == 0) {
            settle(m_body);
        }
    }
    void refuse(BodyRefusal why) {
        if (settled()) {
            return;
        }
        m_body.clear();
        // Must come before abort(), which emits finished() at once and so re-enters finish(). With
        // the outcome not yet set, the cleared body could be taken as a successful empty one.
        settle(why);
        if (m_reply) {
            m_reply->abort();
        }
    }
    void settle(BodyReading outcome) {
        if (settled()) {
            return;
        }
        // Stored before done() is emitted, because that signal resumes the coroutine that reads
        // result().
        m_outcome = std::move(outcome);
        m_timer.stop();
        emit done();
    }

    QPointer<QNetworkReply> m_reply;
    BodyLimits m_limits;
    QByteArray m_body;
    QTimer m_timer;
    std::optional<BodyReading> m_outcome;
};

}  // namespace

QCoro::Task<BodyReading> readBoundedBody(QNetworkReply* reply, BodyLimits limits) {
    BodyCollector collector(reply, limits);
    collector.start();
    // Made only when there is something to wait for: an awaitable of a signal that is never
    // awaited keeps its frame for good.
    if (!collector.settled()) {
        auto done = qCoro(&collector, &BodyCollector::done);
        co_await std::move(done);
    }
    co_return collector.result();
}

}  // namespace veltora

#include "bounded_body.moc"
