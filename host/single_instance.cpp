#include "host/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QtDebug>

namespace veltora::host {

namespace {
// A running instance answers at once; a hung one must not keep the new start waiting long.
constexpr int kHandOverTimeoutMs = 10000;
}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, const AppIdentity& identity, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_serviceName(QString::fromLatin1(identity.applicationId))
    , m_objectPath(QString::fromLatin1(identity.busObjectPath)) {}

SingleInstance::~SingleInstance() {
    if (m_owner) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(m_objectPath);
    }
}

SingleInstance::Claim SingleInstance::claim() {
    if (!m_bus.isConnected()) {
        qWarning("No session bus: the app runs without its one-instance check.");
        return Claim::First;
    }
    // The owner may be on its way out between our request and our call: one more round then.
    for (int round = 0; round < 2; ++round) {
        switch (own()) {
            case Ownership::Owned:
                return Claim::First;
            case Ownership::Refused:
                return Claim::Failed;
            case Ownership::Taken:
                break;
        }
        if (handOver()) {
            return Claim::HandedOver;
        }
        if (m_bus.interface()->isServiceRegistered(m_serviceName)) {
            return Claim::Failed;
        }
    }
    return Claim::Failed;
}

SingleInstance::Ownership SingleInstance::own() {
    // The object comes first, so that whoever sees the name can already call it.
    if (!m_bus.registerObject(m_objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        m_lastError = QStringLiteral("Cannot serve %1 on the session bus.").arg(m_objectPath);
        return Ownership::Refused;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_owner = true;
        return Ownership::Owned;
    }
    m_bus.unregisterObject(m_objectPath);
    if (!reply.isValid()) {
        m_lastError =
            QStringLiteral("Cannot ask for the name %1: %2").arg(m_serviceName, reply.error().message());
        return Ownership::Refused;
    }
    return Ownership::Taken;
}

bool SingleInstance::handOver() {
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, m_objectPath, QLatin1String(kInterface),
                                                       QStringLiteral("Activate"));
    call << platformDataOfThisStart();
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    m_lastError = QStringLiteral("VELTORA Token is already running, but did not answer (%1).")
                      .arg(reply.errorMessage());
    return false;
}

QVariantMap SingleInstance::platformDataOfThisStart() {
    QVariantMap data;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty()) {
        data.insert(kActivationToken, token);
    }
    if (const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !startupId.isEmpty()) {
        data.insert(kDesktopStartupId, startupId);
    }
    return data;
}

void SingleInstance::Activate(const QVariantMap& platformData) {
    emit activated(platformData);
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap& platformData) {
    // The app opens no files or links handed to it; the start itself still shows the window.
    Q_UNUSED(uris);
    emit activated(platformData);
}

void SingleInstance::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                    const QVariantMap& platformData) {
    // The desktop entry names no actions; an unknown one still brings the window up.
    Q_UNUSED(actionName);
    Q_UNUSED(parameter);
    emit activated(platformData);
}

}  // namespace veltora::host
