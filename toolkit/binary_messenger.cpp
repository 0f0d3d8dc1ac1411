#include "binary_messenger.h"

#include <QMetaObject>
#include <memory>

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>

namespace veltora::toolkit {

MessengerHub::MessengerHub(QObject* parent)
    : QObject(parent), m_app(new BinaryMessenger(this)), m_host(new BinaryMessenger(this)) {
    m_app->m_peer = m_host;
    m_host->m_peer = m_app;
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, BinaryReply onReply) {
    QPointer<BinaryMessenger> self(this);
    // Replies come back on a later turn too, and only to a side that still exists.
    BinaryReply reply = [self, onReply = std::move(onReply)](const QByteArray& bytes) {
        if (!onReply || !self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, onReply, bytes] {
                if (self) {
                    onReply(bytes);
                }
            },
            Qt::QueuedConnection);
    };
    QPointer<BinaryMessenger> peer = m_peer;
    QMetaObject::invokeMethod(
        this,
        [peer, channel, message, reply] {
            if (!peer) {
                reply({});
                return;
            }
            peer->deliver(channel, message, reply);
        },
        Qt::QueuedConnection);
}

QCoro::Task<QByteArray> BinaryMessenger::send(QString channel, QByteArray message) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    send(channel, message, [promise](const QByteArray& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    co_return co_await future;
}

void BinaryMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    if (handler) {
        m_handlers.insert(channel, std::move(handler));
    } else {
        m_handlers.remove(channel);
    }
}

namespace {

// Exactly one reply per message: a second answer is dropped, and a handler that lets go of its
// reply without answering still answers empty, so no sender waits forever.
class ReplyOnce final {
public:
    explicit ReplyOnce(BinaryReply reply) : m_reply(std::move(reply)) {}
    ~ReplyOnce() {
        if (!m_answered) {
            m_reply({});
        }
    }
    void answer(const QByteArray& bytes) {
        if (m_answered) {
            return;
        }
        m_answered = true;
        m_reply(bytes);
    }

private:
    BinaryReply m_reply;
    bool m_answered{false};
};

}  // namespace

void BinaryMessenger::deliver(const QString& channel, const QByteArray& message, BinaryReply reply) {
    auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply({});
        return;
    }
    // A copy: the handler may remove itself while it runs.
    BinaryMessageHandler handler = it.value();
    auto once = std::make_shared<ReplyOnce>(std::move(reply));
    handler(message, [once](const QByteArray& bytes) { once->answer(bytes); });
}

}  // namespace veltora::toolkit
