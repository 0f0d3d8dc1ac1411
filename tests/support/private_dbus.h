#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <QUuid>

#include <memory>

namespace veltora::test {

// A bus of the test's own (started like a session bus), to stand in for the system bus without
// touching the machine's. Empty address when dbus-daemon is missing.
class PrivateBus final {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!m_daemon.canReadLine() && waited.elapsed() < 5000) {
            m_daemon.waitForReadyRead(100);
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_connectionName = QStringLiteral("veltora-test-") + QUuid::createUuid().toString(QUuid::Id128);
    }
    ~PrivateBus() {
        if (!m_connectionName.isEmpty()) {
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    // A client connection to this bus, for the code under test.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(m_address, m_connectionName); }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
};

// A python3-dbusmock service on a private bus, started as if on the system bus. `arguments` name
// the template ("--template", "polkitd" or a path to a template file) and its parameters.
class DbusMock final {
public:
    DbusMock(const PrivateBus& bus, const QString& busName, const QStringList& arguments) {
        // The first python3 on PATH may be another installation without dbusmock.
        const QString python = QStringLiteral("/usr/bin/python3");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                            QStringLiteral("--system")} +
                                    arguments);
        if (!m_process.waitForStarted(5000)) {
            return;
        }
        const QDBusConnection connection = bus.connection();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            if (connection.interface()->isServiceRegistered(busName)) {
                m_ready = true;
                return;
            }
            QThread::msleep(20);
        }
    }
    ~DbusMock() {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready{false};
};

// Whether python3-dbusmock can run here at all.
inline bool dbusMockAvailable() {
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

}  // namespace veltora::test
