#include "host/security/polkit_authority.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QFile>
#include <QMap>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

#include <unistd.h>

namespace {

// polkit's subject, "(sa{sv})".
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

// polkit's answer, "(bba{ss})".
struct PolkitAuthorizationResult {
    bool authorized{false};
    bool challenge{false};
    QMap<QString, QString> details;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PolkitSubject& subject) {
    arg.beginStructure();
    arg << subject.kind << subject.details;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitSubject& subject) {
    arg.beginStructure();
    arg >> subject.kind >> subject.details;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const PolkitAuthorizationResult& result) {
    arg.beginStructure();
    arg << result.authorized << result.challenge << result.details;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitAuthorizationResult& result) {
    arg.beginStructure();
    arg >> result.authorized >> result.challenge >> result.details;
    arg.endStructure();
    return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PolkitSubject)
Q_DECLARE_METATYPE(PolkitAuthorizationResult)

namespace veltora::host {

namespace {

constexpr auto kService = "org.freedesktop.PolicyKit1";
constexpr auto kPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr auto kInterface = "org.freedesktop.PolicyKit1.Authority";
constexpr auto kMethod = "CheckAuthorization";
constexpr uint32_t kAllowUserInteraction = 0x1;
// Field 22 of /proc/self/stat: the start time that, with the pid, names this process for good.
constexpr int kStartTimeField = 22;

std::optional<quint64> processStartTime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses: count from its closing one.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    const int index = kStartTimeField - 3;
    if (fields.size() <= index) {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 value = fields.at(index).toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitAuthorizationResult>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

QCoro::Task<bool> PolkitAuthority::checkAuthorization(QString actionId) const {
    registerTypes();
    const std::optional<quint64> startTime = processStartTime();
    if (!startTime || !m_bus.isConnected()) {
        co_return false;
    }
    PolkitSubject subject{QStringLiteral("unix-process"),
                          {{QStringLiteral("pid"), QVariant::fromValue(static_cast<quint32>(getpid()))},
                           {QStringLiteral("start-time"), QVariant::fromValue(*startTime)}}};
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, kMethod);
    message << QVariant::fromValue(subject) << actionId << QVariant::fromValue(QMap<QString, QString>())
            << QVariant::fromValue(kAllowUserInteraction) << QString();
    QDBusPendingCall pending = m_bus.asyncCall(message, static_cast<int>(m_timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return false;
    }
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(bba{ss})")) {
        co_return false;
    }
    PolkitAuthorizationResult result;
    argument >> result;
    co_return result.authorized;
}

}  // namespace veltora::host
