#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

class MessengerHub;

// One side (app or host) of the in-process message link. Only encoded bytes cross; every message
// and every reply is delivered on a later turn of the event loop, never inside send().
class BinaryMessenger final : public QObject {
    Q_OBJECT
public:
    // Sends to the handler that the other side installed for `channel`. An empty reply means that
    // nobody handles the channel (or the method): "not implemented".
    void send(const QString& channel, const QByteArray& message, BinaryReply onReply);
    QCoro::Task<QByteArray> send(QString channel, QByteArray message);

    // Installs (or, with an empty handler, removes) this side's handler for `channel`.
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler);
    bool hasMessageHandler(const QString& channel) const { return m_handlers.contains(channel); }

private:
    friend class MessengerHub;
    explicit BinaryMessenger(QObject* parent) : QObject(parent) {}
    void deliver(const QString& channel, const QByteArray& message, BinaryReply reply);

    QPointer<BinaryMessenger> m_peer;
    QHash<QString, BinaryMessageHandler> m_handlers;
};

// Owns the two connected ends.
class MessengerHub final : public QObject {
    Q_OBJECT
public:
    explicit MessengerHub(QObject* parent = nullptr);
    BinaryMessenger* appSide() const { return m_app; }
    BinaryMessenger* hostSide() const { return m_host; }

private:
    BinaryMessenger* m_app;
    BinaryMessenger* m_host;
};

}  // namespace veltora::toolkit
