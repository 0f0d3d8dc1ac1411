/*
 * Reads one property of the default collection over the session bus, suspending the coroutine
 * until the reply comes instead of blocking the thread.
 */
#include "host/plugins/secret_service_lock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

namespace veltora::host {

namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";
constexpr char kDefaultCollectionPath[] = "/org/freedesktop/secrets/aliases/default";
constexpr char kCollectionInterface[] = "org.freedesktop.Secret.Collection";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kLockedProperty[] = "Locked";

}  // namespace

QCoro::Task<bool> defaultCollectionLocked() {
    auto message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kSecretServiceName), QString::fromLatin1(kDefaultCollectionPath),
        QString::fromLatin1(kPropertiesInterface), QStringLiteral("Get"));
    message << QString::fromLatin1(kCollectionInterface) << QString::fromLatin1(kLockedProperty);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    const QDBusMessage reply = co_await pending;
    // An error reply, as when no such service runs, counts as not locked; the check for arguments
    // keeps first() off an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return false;
    }
    // Get wraps its value in a D-Bus variant, hence the two steps before toBool(); a reply of
    // another type ends as false.
    co_return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace veltora::host
