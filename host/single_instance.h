#pragma once

#include "host/app_identity.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace veltora::host {

// One instance per desktop session, the freedesktop way: the first process owns the application's
// well-known name on the session bus and serves org.freedesktop.Application there (the desktop's
// launcher activates it through the same interface, DBusActivatable); a later start hands over to
// it and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr char kInterface[] = "org.freedesktop.Application";
    // The launch's activation token (Wayland) and startup id (X11), as launchers hand them over.
    static constexpr char kActivationToken[] = "activation-token";
    static constexpr char kDesktopStartupId[] = "desktop-startup-id";

    enum class Claim {
        First,       // this process owns the name; it runs the app
        HandedOver,  // the running instance took this start over; end with success
        Failed,      // the name is owned but its owner did not answer; see lastError()
    };

    // `identity` names the well-known name and object: this build's own unless a test stands in
    // for another build.
    explicit SingleInstance(QDBusConnection bus, const AppIdentity& identity = kAppIdentity,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Owns the name, or hands this start (with this process's activation token) to its owner.
    // Without a session bus the app still runs, alone and unguarded.
    Claim claim();
    const QString& lastError() const { return m_lastError; }
    const QString& serviceName() const { return m_serviceName; }

    // The platform data a start hands over: the launch's token and startup id from the environment.
    static QVariantMap platformDataOfThisStart();

public slots:
    // org.freedesktop.Application, as the running instance serves it.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

signals:
    // A later start or the launcher asks for the window.
    void activated(const QVariantMap& platformData);

private:
    enum class Ownership { Owned, Taken, Refused };
    Ownership own();
    bool handOver();

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_objectPath;
    bool m_owner{false};
    QString m_lastError;
};

}  // namespace veltora::host
