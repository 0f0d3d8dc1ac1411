/*
 * Checks the keyring-backed storage against a running Secret Service: its registration, a round
 * trip of values through the vault, the separation of service names, and a contract it shares with
 * the in-memory store. Tests that need the service look for it in SetUp and skip or fail without
 * it, depending on an environment variable. Items live outside the process, so the service names
 * carry the process id and the tests remove items themselves.
 */
#include "app/core/storage/secure_vault.h"
#include "host/plugins/keychain_secure_storage.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_service.h"
#include "toolkit/platform/platform_service_error.h"
#include "toolkit/plugin_registry.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

using namespace veltora;
using test::runTask;

namespace {

// Only the exact value "1" turns a missing service from a skip into a failure; unset or "true"
// still skips.
bool servicesRequired() {
    return qEnvironmentVariable("VELTORA_TEST_SERVICES") == QLatin1String("1");
}

using test::secretServiceRunning;

// What the Secret Service itself holds for an item, read with its own command-line client.
std::optional<QString> lookUpWithSecretTool(const QString& service, const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", key});
    // No value can mean a missing item, but also a tool that did not start or took over ten
    // seconds. The vault test therefore finds the secret with this lookup first, before expecting
    // none after the clear.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class KeyringTest : public testing::Test {
protected:
    // A skip or failure here keeps the test body from running, so the bodies can take a reachable
    // service for granted.
    void SetUp() override {
        if (secretServiceRunning()) {
            return;
        }
        if (servicesRequired()) {
            FAIL() << "VELTORA_TEST_SERVICES is set but no Secret Service is on the session bus";
        }
        GTEST_SKIP() << "no Secret Service on the session bus; run through scripts/test";
    }

    // A service name of this process alone, so parallel suites never share items.
    const QString service =
        QStringLiteral("net.veltora.token.test-%1").arg(QCoreApplication::applicationPid());
    // Members are built in declaration order, each from the one before: service, storage, vault.
    // That happens before SetUp, so the storage is constructed even when no Secret Service is
    // running.
    host::KeychainSecureStorage storage{service};
    SecureVault vault{storage};
};

// Uses no fixture, so it runs without a Secret Service too; it looks only at the registered object
// and its name.
TEST(SecureStoragePlugin, RegistersTheKeyringUnderThisBuildsServiceName) {
    toolkit::PlatformServices services;
    toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
    host::registerSecureStoragePlugin(registrar);
    // The cast gives null both when nothing was registered and when another kind of storage was.
    auto* storage = dynamic_cast<host::KeychainSecureStorage*>(services.secureStorage);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->serviceName(), host::kAppIdentity.keyringService);
}

TEST_F(KeyringTest, EveryVaultKeyIsWrittenReadBackAndDeleted) {
    runTask(vault.saveSession("access-\xe2\x9c\x93", "refresh-1"));
    runTask(vault.saveDeviceBindingState("device-7", "BIND-1234", "pending"));
    runTask(vault.saveTotpBinding("device-7", "JBFHX9CSUMMI2IFV"));
    // Written straight to the storage under the key the vault reads, as text: "-30" must come back
    // from the vault as the number -30.
    runTask(storage.write("totp.server_time_offset_seconds", "-30"));
    runTask(vault.savePreferredLocale("zh-Hant"));
    runTask(vault.saveBiometricUnlockEnabled(true));

    EXPECT_EQ(runTask(vault.readAccessToken()), QString::fromUtf8("access-\xe2\x9c\x93"));
    EXPECT_EQ(runTask(vault.readRefreshToken()), "refresh-1");
    EXPECT_EQ(runTask(vault.readDeviceId()), "device-7");
    EXPECT_EQ(runTask(vault.readBindingCode()), "BIND-1234");
    EXPECT_EQ(runTask(vault.readBindingStatus()), "pending");
    EXPECT_EQ(runTask(vault.readBindingId()), "device-7");
    EXPECT_EQ(runTask(vault.readTotpSecret()), "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), -30);
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "zh-Hant");
    EXPECT_TRUE(runTask(vault.readBiometricUnlockEnabled()));

    // The secret sits in the Secret Service itself, not in a fallback file.
    EXPECT_EQ(lookUpWithSecretTool(service, "totp.secret.base32"), "JBFHX9CSUMMI2IFV");

    // The two clears run one after the other to show how far each reaches: the first takes the
    // access token and leaves the device id, the second takes the binding and TOTP entries.
    runTask(vault.clearSession());
    EXPECT_EQ(runTask(vault.readAccessToken()), std::nullopt);
    EXPECT_EQ(runTask(vault.readDeviceId()), "device-7");
    runTask(vault.clearDeviceBindingState());
    for (const char* key : {"sentrel.device_id", "sentrel.binding_code", "sentrel.binding_status",
                            "totp.binding_id", "totp.secret.base32", "totp.server_time_offset_seconds"}) {
        // Asked of the storage, not the vault, so that a value the vault remembers cannot answer.
        EXPECT_EQ(runTask(storage.read(key)), std::nullopt) << key;
    }
    EXPECT_EQ(lookUpWithSecretTool(service, "totp.secret.base32"), std::nullopt);
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "zh-Hant");

    // Neither clear covers the preferences, so they are removed by key; otherwise they would stay
    // in the keyring after the run.
    runTask(storage.remove("preferences.locale"));
    runTask(storage.remove("preferences.biometric_unlock_enabled"));
    // What another vault would find at the next start; this one remembers what it read.
    SecureVault restarted{storage};
    EXPECT_EQ(runTask(restarted.readPreferredLocale()), std::nullopt);
    // An absent switch reads as false, whereas an absent locale reads as no value.
    EXPECT_FALSE(runTask(restarted.readBiometricUnlockEnabled()));
}

// The in-memory store every app-side suite uses must answer as the keyring does.
enum class StoreKind { Keyring, InMemory };

// Each test body runs once per store and sees only the SecureStorage interface, so a difference
// between the two shows up as a failure of one parameter.
class StoreContract : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        // Returns before the service check, so the in-memory half runs on every machine.
        if (GetParam() == StoreKind::InMemory) {
            store = std::make_unique<test::InMemorySecureStorage>();
            return;
        }
        if (!secretServiceRunning()) {
            if (servicesRequired()) {
                FAIL() << "VELTORA_TEST_SERVICES is set but no Secret Service is on the session bus";
            }
            GTEST_SKIP() << "no Secret Service on the session bus; run through scripts/test";
        }
        // The "contract-" part keeps these items apart from those of KeyringTest, which runs in
        // the same process.
        store = std::make_unique<host::KeychainSecureStorage>(
            QStringLiteral("net.veltora.token.contract-%1").arg(QCoreApplication::applicationPid()));
    }

    std::unique_ptr<toolkit::SecureStorage> store;
};

TEST_P(StoreContract, MissingKeyReadsNoneAndRemovingItSucceeds) {
    EXPECT_EQ(runTask(store->read("auth.never_written")), std::nullopt);
    // Removing a key that was never written is not an error, so callers need not check for it
    // first.
    EXPECT_NO_THROW(runTask(store->remove("auth.never_written")));
}

TEST_P(StoreContract, WritesReplaceAndKeepTextExactly) {
    const QString key = QStringLiteral("test.text");
    // The empty text is a value, not an absence.
    for (const QString& value :
         {QStringLiteral("first"), QString(), QStringLiteral(" spaced \n"),
          QStringLiteral("\u7b2c\u4e8c \U0001F511"), QString(4096, QLatin1Char('x'))}) {
        // Every value goes to the same key, so each write after the first must replace the last
        // one. A stored empty text must read back as a present, empty value; no value at all would
        // not compare equal. The key symbol lies outside the basic plane and takes two UTF-16
        // units.
        runTask(store->write(key, value));
        EXPECT_EQ(runTask(store->read(key)), value) << value.left(16).toStdString();
    }
    runTask(store->remove(key));
    EXPECT_EQ(runTask(store->read(key)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values(StoreKind::Keyring, StoreKind::InMemory),
                         [](const auto& info) {
                             // These names end the test names, as in
                             // Stores/StoreContract.WritesReplaceAndKeepTextExactly/Keyring, and
                             // must be unique and without spaces.
                             return info.param == StoreKind::Keyring ? "Keyring" : "InMemory";
                         });

// Both storages use the same key on the same keyring, so only the service name can keep "mine"
// from the second one.
TEST_F(KeyringTest, OtherServiceNamesDoNotSeeTheItems) {
    runTask(storage.write("auth.access_token", "mine"));
    host::KeychainSecureStorage other(service + QStringLiteral(".other"));
    EXPECT_EQ(runTask(other.read("auth.access_token")), std::nullopt);
    runTask(storage.remove("auth.access_token"));
}

}  // namespace
