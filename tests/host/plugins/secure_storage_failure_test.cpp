// The keyring broken in the ways a desktop can break it, each run in a process of its own (see
// CMakeLists.txt): no session bus, a bus without a Secret Service, a locked keyring. Every case
// must surface as toolkit::PlatformServiceError; none may read as an empty value or remove as success.
#include "app/core/storage/secure_vault.h"
#include "host/plugins/keychain_secure_storage.h"
#include "host/security/keyring_item.h"
#include "host/security/token_security_error.h"
#include "tests/support/run_task.h"
#include "toolkit/platform/platform_service_error.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

using namespace veltora;
using test::runTask;

namespace {

constexpr char kService[] = "net.veltora.token.failure-test";
constexpr char kSecretsName[] = "org.freedesktop.secrets";

bool servicesRequired() {
    return qEnvironmentVariable("VELTORA_TEST_SERVICES") == QLatin1String("1");
}

// Runs `task` and gives the PlatformServiceError it must throw; fails the test when it succeeds.
template <typename Task>
std::optional<QString> failureCode(Task task) {
    try {
        runTask(std::move(task));
    } catch (const toolkit::PlatformServiceError& error) {
        return error.code();
    }
    ADD_FAILURE() << "the store reported success";
    return std::nullopt;
}

// A session bus of the test's own, with no service files, so nothing is started on demand.
class PrivateBus final {
public:
    bool start(QString* problem) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *problem = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
                   m_dir.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        file.close();
        m_daemon.start(daemon, {"--config-file=" + config, "--print-address=1", "--nofork"});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
            *problem = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
            return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }

    const QString& address() const { return m_address; }
    QString directory() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// A gnome-keyring of the test's own on a private bus, with a throw-away home and password.
class PrivateKeyring final {
public:
    bool start(const PrivateBus& bus, QString* problem) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) {
            *problem = QStringLiteral("gnome-keyring-daemon is not installed");
            return false;
        }
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The keyring of the surrounding session must not be the one this daemon talks to.
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_daemon.setProcessEnvironment(environment);
        // Unlocking at start creates the login keyring with this password instead of prompting.
        m_daemon.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!m_daemon.waitForStarted(5000)) {
            *problem = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        m_daemon.write("test");
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
        auto watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("keyring-watch"));
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (watcher.interface()->isServiceRegistered(QString::fromLatin1(kSecretsName))) {
                return true;
            }
            QThread::msleep(50);
        }
        *problem = QStringLiteral("gnome-keyring-daemon never appeared on the bus: ") +
                   QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }

    ~PrivateKeyring() {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// Ends the test when a private service could not be started: a failure where the services are
// promised, a skip elsewhere.
#define REQUIRE_OR_SKIP(ready, problem)                                              \
    do {                                                                             \
        if (!(ready)) {                                                              \
            if (servicesRequired()) {                                                \
                FAIL() << (problem).toStdString();                                   \
            }                                                                        \
            GTEST_SKIP() << (problem).toStdString() << "; run through scripts/test"; \
        }                                                                            \
    } while (false)

// Items of our service under `key` that the Secret Service holds locked.
int lockedItemCount(const QDBusConnection& bus, const QString& key) {
    auto message = QDBusMessage::createMethodCall(kSecretsName, "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "SearchItems");
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> attributes{{"server", kService}, {"user", key}};
    message << QVariant::fromValue(attributes);
    const QDBusMessage reply = bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return -1;
    }
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size();
}

void expectEveryCallFails(host::KeychainSecureStorage& storage, const QString& expectedCode) {
    SecureVault vault(storage);
    const QString absent = QStringLiteral("auth.never_written");
    const std::vector<std::pair<const char*, std::optional<QString>>> outcomes{
        {"read stored", failureCode(storage.read("auth.access_token"))},
        {"read absent", failureCode(storage.read(absent))},
        {"write", failureCode(storage.write("auth.access_token", "new"))},
        {"remove stored", failureCode(storage.remove("auth.access_token"))},
        {"remove absent", failureCode(storage.remove(absent))},
        {"offset", failureCode(vault.readTimeOffsetSeconds())},
        {"biometric switch", failureCode(vault.readBiometricUnlockEnabled())},
    };
    for (const auto& [call, code] : outcomes) {
        SCOPED_TRACE(call);
        if (!expectedCode.isEmpty()) {
            EXPECT_EQ(code, expectedCode);
        }
        EXPECT_TRUE(code && code->startsWith("keychain_")) << (code ? code->toStdString() : "none");
        EXPECT_NE(code, "keychain_entry_not_found");
    }
}

TEST(NoSessionBus, EveryCallIsAnError) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltora-test-bus");
    host::KeychainSecureStorage storage(kService);
    expectEveryCallFails(storage, "keychain_other_error");
}

TEST(NoSecretService, EveryCallIsAnError) {
    PrivateBus bus;
    QString problem;
    REQUIRE_OR_SKIP(bus.start(&problem), problem);
    // Before the first use of the bus in this process: both the Secret Service client and QtDBus
    // read it once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    host::KeychainSecureStorage storage(kService);
    expectEveryCallFails(storage, "keychain_other_error");
}

TEST(LockedKeyring, EveryCallIsAnErrorAndNothingIsRemoved) {
    PrivateBus bus;
    PrivateKeyring keyring;
    QString problem;
    REQUIRE_OR_SKIP(bus.start(&problem) && keyring.start(bus, &problem), problem);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    host::KeychainSecureStorage storage(kService);
    runTask(storage.write("auth.access_token", "kept"));
    ASSERT_EQ(runTask(storage.read("auth.access_token")), "kept");
    // The device key's item, kept by the security service on the same keyring.
    const QString deviceKey = QStringLiteral("net.veltora.token.device-signing-v1");
    const host::KeyringItem keyItem(QString::fromLatin1(kService), deviceKey);
    runTask(keyItem.write(QStringLiteral("d3JhcHBlZC1ibG9i")));

    auto control = QDBusConnection::connectToBus(bus.address(), QStringLiteral("keyring-control"));
    auto lock = QDBusMessage::createMethodCall(kSecretsName, "/org/freedesktop/secrets",
                                               "org.freedesktop.Secret.Service", "Lock");
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    ASSERT_EQ(control.call(lock).type(), QDBusMessage::ReplyMessage);

    expectEveryCallFails(storage, {});
    EXPECT_EQ(failureCode(storage.read("auth.access_token")), "keychain_locked");
    EXPECT_EQ(failureCode(storage.remove("auth.access_token")), "keychain_locked");
    // The failed removal left the item in the keyring.
    EXPECT_EQ(lockedItemCount(control, "auth.access_token"), 1);

    // Read as absent, the device key would be replaced by a new one; removed as done, it would stay.
    const std::pair<const char*, std::function<void()>> keyCalls[] = {
        {"read the device key", [&] { runTask(keyItem.read()); }},
        {"read an absent item",
         [&] { runTask(host::KeyringItem(QString::fromLatin1(kService), "absent").read()); }},
        {"remove the device key", [&] { runTask(keyItem.remove()); }},
    };
    for (const auto& [call, run] : keyCalls) {
        SCOPED_TRACE(call);
        try {
            run();
            ADD_FAILURE() << "the keyring reported success";
        } catch (const host::TokenSecurityError& error) {
            EXPECT_EQ(error.kind(), host::TokenSecurityError::Kind::keychainFailure);
        }
    }
    EXPECT_EQ(lockedItemCount(control, deviceKey), 1);
}

}  // namespace
