/*
 * Checks how SecureVault maps its values to storage keys, what it remembers between calls and how
 * store failures surface. The fixture pairs a vault with an in-memory store that keeps its values,
 * logs its calls and can be told to fail; tests drive the vault through runTask, then compare the
 * answers with the store's contents or its call log. Both objects carry state, so expectations
 * depend on what the same vault has already read, written or removed, and on when the log was last
 * cleared. Tests that need a vault with no memory build a second one on the same store. Two
 * further stores answer late, to cover overlapping calls, a vault destroyed in mid-call and the
 * announcement of a slow keyring.
 */
#include "app/core/storage/secure_vault.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "toolkit/platform/platform_service_error.h"
#include "toolkit/platform/secure_storage.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <memory>

using namespace veltora;
using test::InMemorySecureStorage;
using test::runTask;
using test::StorageCall;
using test::StorageOperation;

namespace {

constexpr auto Read = StorageOperation::Read;
constexpr auto Write = StorageOperation::Write;
constexpr auto Remove = StorageOperation::Remove;

// Holds the TOTP keys as well as the binding ones, because clearing the device binding is expected
// to take the TOTP data with it.
const QStringList kBindingAndTokenKeys{
    "sentrel.device_id", "sentrel.binding_code", "sentrel.binding_status",         "sentrel.account",
    "totp.binding_id",   "totp.secret.base32",   "totp.server_time_offset_seconds"};

// Each test gets a fresh store and a fresh vault, so nothing remembered in one test can answer a
// read in another.
class SecureVaultTest : public testing::Test {
protected:
    // Every key of the vault, filled.
    void fillEverything() {
        // These values go straight into the store, behind the vault's back. The vault learns of
        // them only when it reads them, and a value it already remembers is not refreshed by
        // calling this again.
        storage.set("auth.access_token", "access");
        storage.set("auth.refresh_token", "refresh");
        storage.set("auth.account", "demo");
        storage.set("sentrel.device_id", "device-1");
        storage.set("sentrel.binding_code", "BIND-42");
        storage.set("sentrel.binding_status", "active");
        storage.set("sentrel.account", "demo");
        storage.set("totp.binding_id", "device-1");
        storage.set("totp.secret.base32", "JBFHX9CSUMMI2IFV");
        storage.set("totp.server_time_offset_seconds", "-30");
        storage.set("preferences.locale", "ja");
        storage.set("preferences.biometric_unlock_enabled", "true");
    }

    // Declared before the vault that works on it, so it is built first and destroyed last.
    InMemorySecureStorage storage;
    SecureVault vault{storage};
};

// nullopt leaves the key out of the store altogether, which is a different case from storing a
// text that is no number.
struct OffsetCase {
    std::optional<QString> stored;
    qint64 offset;
};

class TimeOffset : public SecureVaultTest, public testing::WithParamInterface<OffsetCase> {};

TEST_P(TimeOffset, ParsesDecimalTextOrGivesZero) {
    if (GetParam().stored) {
        storage.set("totp.server_time_offset_seconds", *GetParam().stored);
    }
    // Absence and unreadable text both give 0 rather than an error, so a caller cannot tell them
    // from a stored zero.
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), GetParam().offset)
        << (GetParam().stored ? GetParam().stored->toStdString() : "(absent)");
}

// Blanks around the number, a leading plus and leading zeros are accepted, and the base stays
// decimal: "007" is 7 and "0x1e" is 0. Trailing letters, fractions and blanks inside the number
// make the whole text count as 0, so "12s" does not become 12. Both ends of the qint64 range are
// read exactly; 9223372036854775808, one past the top, gives 0 and is not clamped to the maximum.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeOffset,
    testing::Values(OffsetCase{std::nullopt, 0}, OffsetCase{"-30", -30}, OffsetCase{"45", 45},
                    OffsetCase{"+7", 7}, OffsetCase{"  -30\n", -30}, OffsetCase{"007", 7},
                    OffsetCase{"12s", 0}, OffsetCase{"", 0}, OffsetCase{"1.5", 0}, OffsetCase{"0x1e", 0},
                    OffsetCase{"- 3", 0}, OffsetCase{"--3", 0}, OffsetCase{"1 000", 0},
                    OffsetCase{"9223372036854775807", 9223372036854775807LL},
                    OffsetCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                    OffsetCase{"9223372036854775808", 0}, OffsetCase{"99999999999999999999999", 0},
                    OffsetCase{QString::fromUtf8("\xd9\xa3"), 0}));  // an Arabic-Indic digit

// As in OffsetCase, nullopt means the key is not set at all.
struct SwitchCase {
    std::optional<QString> stored;
    bool enabled;
};

class BiometricSwitch : public SecureVaultTest, public testing::WithParamInterface<SwitchCase> {};

// The comparison is stricter than the offset's parsing: case counts and blanks are not trimmed, so
// " true" is off although "  -30\n" is a valid offset. Anything unexpected in the store therefore
// leaves biometric unlock disabled.
TEST_P(BiometricSwitch, OnlyExactTrueIsOn) {
    if (GetParam().stored) {
        storage.set("preferences.biometric_unlock_enabled", *GetParam().stored);
    }
    EXPECT_EQ(runTask(vault.readBiometricUnlockEnabled()), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Texts, BiometricSwitch,
                         testing::Values(SwitchCase{std::nullopt, false}, SwitchCase{"true", true},
                                         SwitchCase{"TRUE", false}, SwitchCase{"True", false},
                                         SwitchCase{" true", false}, SwitchCase{"1", false},
                                         SwitchCase{"false", false}));

// Checks the stored text as well as the answer, because the read that follows a save can come from
// the vault's memory and would not show a wrong spelling in the store.
TEST_F(SecureVaultTest, SavedSwitchReadsBack) {
    runTask(vault.saveBiometricUnlockEnabled(true));
    EXPECT_EQ(storage.value("preferences.biometric_unlock_enabled"), "true");
    EXPECT_TRUE(runTask(vault.readBiometricUnlockEnabled()));
    runTask(vault.saveBiometricUnlockEnabled(false));
    EXPECT_EQ(storage.value("preferences.biometric_unlock_enabled"), "false");
    EXPECT_FALSE(runTask(vault.readBiometricUnlockEnabled()));
}

// Readers are held as member pointers so that one loop can pair each with its key. The stored text
// contains the key's name, so a reader that looked under another key would give either nothing or
// a text naming the wrong key.
TEST_F(SecureVaultTest, EveryReadUsesItsKeyAndAbsenceIsNone) {
    using Reader = QCoro::Task<std::optional<QString>> (SecureVault::*)();
    const std::vector<std::pair<Reader, QString>> readers{
        {&SecureVault::readAccessToken, "auth.access_token"},
        {&SecureVault::readRefreshToken, "auth.refresh_token"},
        {&SecureVault::readSessionAccount, "auth.account"},
        {&SecureVault::readBoundAccount, "sentrel.account"},
        {&SecureVault::readDeviceId, "sentrel.device_id"},
        {&SecureVault::readBindingCode, "sentrel.binding_code"},
        {&SecureVault::readBindingStatus, "sentrel.binding_status"},
        {&SecureVault::readBindingId, "totp.binding_id"},
        {&SecureVault::readTotpSecret, "totp.secret.base32"},
        {&SecureVault::readPreferredLocale, "preferences.locale"},
    };
    for (const auto& [reader, key] : readers) {
        // The key is still unset here, while those of earlier rounds are filled. The vault now
        // remembers this one as absent, so filling the key afterwards would not change its answer.
        EXPECT_EQ(runTask((vault.*reader)()), std::nullopt) << key.toStdString();
        storage.set(key, "value of " + key);
        // A vault of the next start: this one answers from what it has already read.
        SecureVault restarted{storage};
        EXPECT_EQ(runTask((restarted.*reader)()), "value of " + key) << key.toStdString();
    }
}

// Compares the full call log, so an extra, missing or reordered store call fails the test. The
// order decides what is left when an operation stops halfway: clearTotpBinding, for example,
// removes the secret before the id that goes with it.
TEST_F(SecureVaultTest, MultiKeyOperationsTouchTheirKeysInOrder) {
    fillEverything();
    // The operation is wrapped in a function because a QCoro task starts running as soon as it is
    // created. Tasks placed directly in the table would run while it was being built, before the
    // log is cleared for their step.
    struct Step {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        std::vector<StorageCall> calls;
    };
    // The steps share one vault, so their order matters: a save whose values the vault already
    // knew would log no write. Removals are not skipped in that way: clearDeviceBindingState is
    // expected to remove the three TOTP keys although the step before it has just done so.
    const std::vector<Step> steps{
        {"saveSession",
         [&] { return vault.saveSession("a", "r"); },
         {{Write, "auth.access_token"}, {Write, "auth.refresh_token"}}},
        {"clearSession",
         [&] { return vault.clearSession(); },
         {{Remove, "auth.access_token"}, {Remove, "auth.refresh_token"}, {Remove, "auth.account"}}},
        {"saveDeviceBindingState",
         [&] { return vault.saveDeviceBindingState("d", "c", "pending"); },
         {{Write, "sentrel.device_id"}, {Write, "sentrel.binding_code"}, {Write, "sentrel.binding_status"}}},
        {"saveTotpBinding",
         [&] { return vault.saveTotpBinding("d", "SECRET"); },
         {{Write, "totp.binding_id"}, {Write, "totp.secret.base32"}}},
        {"clearTotpBinding",
         [&] { return vault.clearTotpBinding(); },
         {{Remove, "totp.secret.base32"},
          {Remove, "totp.binding_id"},
          {Remove, "totp.server_time_offset_seconds"}}},
        {"clearDeviceBindingState",
         [&] { return vault.clearDeviceBindingState(); },
         {{Remove, "sentrel.device_id"},
          {Remove, "sentrel.binding_code"},
          {Remove, "sentrel.binding_status"},
          {Remove, "sentrel.account"},
          {Remove, "totp.secret.base32"},
          {Remove, "totp.binding_id"},
          {Remove, "totp.server_time_offset_seconds"}}},
        {"savePreferredLocale",
         [&] { return vault.savePreferredLocale("zh-Hant"); },
         {{Write, "preferences.locale"}}},
    };
    for (const auto& step : steps) {
        // Drops the calls of the previous step, so that each comparison sees one operation only.
        storage.clearCalls();
        runTask(step.run());
        EXPECT_EQ(storage.calls(), step.calls) << step.name;
    }
}

// The call log compared above holds operations and keys but no values. This test catches two
// arguments swapped between keys, which the log would not show.
TEST_F(SecureVaultTest, SavedValuesLandUnderTheirKeys) {
    runTask(vault.saveSession("access-1", "refresh-1"));
    runTask(vault.saveDeviceBindingState("device-9", "BIND-7", "pending"));
    runTask(vault.saveTotpBinding("device-9", "GEZDGNBV"));
    runTask(vault.savePreferredLocale("zh-CN"));
    EXPECT_EQ(storage.value("auth.access_token"), "access-1");
    EXPECT_EQ(storage.value("auth.refresh_token"), "refresh-1");
    EXPECT_EQ(storage.value("sentrel.device_id"), "device-9");
    EXPECT_EQ(storage.value("sentrel.binding_code"), "BIND-7");
    EXPECT_EQ(storage.value("sentrel.binding_status"), "pending");
    EXPECT_EQ(storage.value("totp.binding_id"), "device-9");
    EXPECT_EQ(storage.value("totp.secret.base32"), "GEZDGNBV");
    EXPECT_EQ(storage.value("preferences.locale"), "zh-CN");
}

// Clearing the session removes only the auth keys. The device stays bound and can still produce
// codes, so the TOTP secret and its time offset have to survive, as do the locale and the
// biometric switch.
TEST_F(SecureVaultTest, SignOutKeepsTheBindingSecretAndPreferences) {
    fillEverything();
    runTask(vault.clearSession());
    EXPECT_EQ(runTask(vault.readAccessToken()), std::nullopt);
    EXPECT_EQ(runTask(vault.readRefreshToken()), std::nullopt);
    EXPECT_EQ(runTask(vault.readSessionAccount()), std::nullopt);
    EXPECT_EQ(runTask(vault.readDeviceId()), "device-1");
    EXPECT_EQ(runTask(vault.readBoundAccount()), "demo");
    EXPECT_EQ(runTask(vault.readTotpSecret()), "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), -30);
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "ja");
    EXPECT_TRUE(runTask(vault.readBiometricUnlockEnabled()));
}

TEST_F(SecureVaultTest, ClearingTheBindingRemovesAllSixKeysAndNothingElse) {
    fillEverything();
    runTask(vault.clearDeviceBindingState());
    for (const auto& key : kBindingAndTokenKeys) {
        EXPECT_FALSE(storage.contains(key)) << key.toStdString();
    }
    // Compares the complete list of remaining keys, so removing too much fails as surely as
    // removing too little. QStringList equality depends on order; the expected keys are in
    // alphabetical order.
    EXPECT_EQ(storage.keys(), (QStringList{"auth.access_token", "auth.account", "auth.refresh_token",
                                           "preferences.biometric_unlock_enabled", "preferences.locale"}));
    // With its key gone the offset falls back to 0, so the -30 of the old binding does not carry
    // over to a later one.
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), 0);
}

// Operations on several keys are not atomic: there is no rollback, and a failure leaves the
// earlier steps done and the later ones undone. In the saveDeviceBindingState case the device id
// becomes "d2", the write of the code fails, and "BIND-42" and "active" stay in place.
TEST_F(SecureVaultTest, FailingStepEndsTheOperationAndLeavesLaterKeys) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        StorageCall failing;
        // Keys that must keep their old value. The failing key may be among them, since a refused
        // call changes nothing.
        QStringList untouchedAfter;
        // Keys handled before the failure. The values a case saves have to differ from those of
        // fillEverything, or the change would not be visible.
        QStringList doneBefore;
    };
    const std::vector<Case> cases{
        {"saveSession",
         [&] { return vault.saveSession("new-access", "new-refresh"); },
         {Write, "auth.access_token"},
         {"auth.refresh_token"},
         {}},
        {"clearSession",
         [&] { return vault.clearSession(); },
         {Remove, "auth.refresh_token"},
         {},
         {"auth.access_token"}},
        {"saveDeviceBindingState",
         [&] { return vault.saveDeviceBindingState("d2", "c2", "pending"); },
         {Write, "sentrel.binding_code"},
         {"sentrel.binding_code", "sentrel.binding_status"},
         {"sentrel.device_id"}},
        {"clearDeviceBindingState",
         [&] { return vault.clearDeviceBindingState(); },
         {Remove, "sentrel.binding_status"},
         {"sentrel.binding_status", "sentrel.account", "totp.secret.base32", "totp.binding_id",
          "totp.server_time_offset_seconds"},
         {"sentrel.device_id", "sentrel.binding_code"}},
        {"clearTotpBinding",
         [&] { return vault.clearTotpBinding(); },
         {Remove, "totp.binding_id"},
         {"totp.binding_id", "totp.server_time_offset_seconds"},
         {"totp.secret.base32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores what the previous case removed or overwrote; the store and the vault are shared
        // by all cases.
        fillEverything();
        // Without this, the failure set for the previous case would stay armed and could stop this
        // operation at the wrong key.
        storage.clearFailures();
        storage.failOn(c.failing.operation, c.failing.key, "keychain_access_denied");
        // A copy taken after filling and before the run, as the reference for both loops below.
        const InMemorySecureStorage before = storage;
        try {
            runTask(c.run());
            // Reached only if the operation did not throw; without it, a swallowed error would
            // pass unnoticed.
            ADD_FAILURE() << "succeeded";
        } catch (const toolkit::PlatformServiceError& error) {
            EXPECT_EQ(error.code(), "keychain_access_denied");
        }
        for (const auto& key : c.untouchedAfter) {
            EXPECT_EQ(storage.value(key), before.value(key)) << key.toStdString();
        }
        for (const auto& key : c.doneBefore) {
            EXPECT_NE(storage.value(key), before.value(key)) << key.toStdString();
        }
        // The refused call being the last one logged shows that the operation stopped there and
        // did not try the remaining keys.
        EXPECT_EQ(storage.calls().back(), c.failing);
    }
}

// Covers the ways a value becomes known: by reading it, by saving it and by removing it. A removed
// value is remembered as absent, which is why the access token needs no store call either.
TEST_F(SecureVaultTest, AValueReadOrWrittenOnceIsAnsweredFromMemory) {
    fillEverything();
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), -30);
    EXPECT_EQ(runTask(vault.readTotpSecret()), "JBFHX9CSUMMI2IFV");
    runTask(vault.saveBiometricUnlockEnabled(false));
    runTask(vault.clearSession());
    storage.clearCalls();
    // Repeated reads stand for a display that refreshes regularly; with the log cleared just
    // before, even one store call in the three rounds fails the test.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), -30);
        EXPECT_EQ(runTask(vault.readTotpSecret()), "JBFHX9CSUMMI2IFV");
        EXPECT_FALSE(runTask(vault.readBiometricUnlockEnabled()));
        EXPECT_EQ(runTask(vault.readAccessToken()), std::nullopt);
    }
    EXPECT_TRUE(storage.calls().empty());

    // Writes still reach the store at once, and what they wrote is what reads give.
    runTask(vault.saveTotpBinding("device-2", "GEZDGNBV"));
    EXPECT_EQ(storage.value("totp.secret.base32"), "GEZDGNBV");
    runTask(vault.clearTotpBinding());
    EXPECT_FALSE(storage.contains("totp.secret.base32"));
    storage.clearCalls();
    EXPECT_EQ(runTask(vault.readTotpSecret()), std::nullopt);
    // clearTotpBinding also replaced the remembered -30, so the offset reads as 0 without asking
    // the store.
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), 0);
    EXPECT_TRUE(storage.calls().empty());
}

// What the keyring is known to hold is not written again (a locked keyring would ask for its
// password for nothing); any other value, or one not known, is.
TEST_F(SecureVaultTest, AWriteOfTheValueTheKeyringHoldsReachesNoKeyring) {
    runTask(vault.saveDeviceBindingState("d", "c", "ACTIVE"));
    storage.clearCalls();
    // The same three values again: each is known to be stored, so none is written.
    runTask(vault.saveDeviceBindingState("d", "c", "ACTIVE"));
    EXPECT_TRUE(storage.calls().empty());
    runTask(vault.saveDeviceBindingState("d", "c2", "ACTIVE"));
    // The comparison is made per key, not per operation: only the changed code is written, and the
    // unchanged id and status are skipped.
    EXPECT_EQ(storage.calls(), (std::vector<StorageCall>{{Write, "sentrel.binding_code"}}));
    EXPECT_EQ(storage.value("sentrel.binding_code"), "c2");

    storage.set("preferences.locale", "ja");
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "ja");
    storage.clearCalls();
    runTask(vault.savePreferredLocale("ja"));
    runTask(vault.saveBoundAccount("demo"));
    // "ja" was learned by reading and is skipped. The account has been neither read nor written
    // through this vault, so it is unknown and has to be written.
    EXPECT_EQ(storage.calls(), (std::vector<StorageCall>{{Write, "sentrel.account"}}))
        << "read once is known";

    // A failed write leaves the value unknown: the same value is written again.
    storage.failOn(StorageOperation::Write, "sentrel.account");
    EXPECT_THROW(runTask(vault.saveBoundAccount("other")), toolkit::PlatformServiceError);
    storage.clearFailures();
    storage.clearCalls();
    // The store still holds "demo", as the write of "other" was refused, but the vault no longer
    // relies on that. If it had kept "demo" as known, this save would be skipped and the log would
    // be empty.
    runTask(vault.saveBoundAccount("demo"));
    EXPECT_EQ(storage.calls(), (std::vector<StorageCall>{{Write, "sentrel.account"}}));
}

TEST_F(SecureVaultTest, AFailedCallLeavesNothingRememberedSoTheStoreIsAskedAgain) {
    fillEverything();
    storage.failOn(Read, "totp.secret.base32");
    EXPECT_THROW(runTask(vault.readTotpSecret()), toolkit::PlatformServiceError);
    storage.clearFailures();
    // The failed read was not remembered as an absent secret; once the store works again, the same
    // vault gets the value.
    EXPECT_EQ(runTask(vault.readTotpSecret()), "JBFHX9CSUMMI2IFV");

    // A refused write: the store keeps its value, and so do later reads.
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "ja");
    storage.failOn(Write, "preferences.locale");
    EXPECT_THROW(runTask(vault.savePreferredLocale("de")), toolkit::PlatformServiceError);
    storage.clearFailures();
    storage.clearCalls();
    EXPECT_EQ(runTask(vault.readPreferredLocale()), "ja");
    // "ja" was known before the refused write, yet this read goes to the store. A failed write
    // discards the remembered value, keeping neither the old one nor the "de" that never arrived.
    EXPECT_EQ(storage.calls(), (std::vector<StorageCall>{{Read, "preferences.locale"}}));
}

// Reads that answer several turns after they looked, as the keyring's read of an absent item does
// when it then checks the lock.
class LateAnsweringStorage final : public toolkit::SecureStorage {
public:
    // Keeps a reference, so the inner store must outlive this object and any call still running on
    // it.
    explicit LateAnsweringStorage(InMemorySecureStorage& inner) : m_inner(inner) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto reading = m_inner.read(std::move(key));
        // The value is fixed here, before the waiting starts. A write made during the three turns
        // changes the inner store but not the answer already on its way.
        std::optional<QString> seen = co_await std::move(reading);
        for (int turn = 0; turn < 3; ++turn) {
            QTimer later;
            later.setSingleShot(true);
            // A zero timeout fires when control is back in the event loop, so each round lets
            // other pending work run first.
            later.start(0);
            co_await later;
        }
        co_return seen;
    }
    // Writes and removals go straight to the inner store without the added turns, which lets a
    // later write finish before an earlier read.
    QCoro::Task<void> write(QString key, QString value) override { return m_inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return m_inner.remove(key); }

private:
    InMemorySecureStorage& m_inner;
};

// The read sees "ja" and is still waiting when "de" is written. Its own caller gets "ja", which
// was true when it looked, but that late answer must not replace the newer "de" in the vault's
// memory, or the next read would return a value the store no longer holds.
TEST_F(SecureVaultTest, AReadOvertakenByAWriteDoesNotBringBackTheOldValue) {
    fillEverything();
    LateAnsweringStorage late{storage};
    SecureVault slowVault{late};
    // The task is already running from this call on; taking its result later only waits for the
    // end.
    auto overtaken = slowVault.readPreferredLocale();
    runTask(slowVault.savePreferredLocale("de"));
    EXPECT_EQ(runTask(std::move(overtaken)), "ja");
    EXPECT_EQ(runTask(slowVault.readPreferredLocale()), "de");
    EXPECT_EQ(storage.value("preferences.locale"), "de");
}

// A window closed while its keyring call is under way: the answer arrives after the vault is gone
// and still reaches the caller, and nothing touches the vault's memory (the sanitizer build sees it).
TEST_F(SecureVaultTest, AnAnswerAfterTheVaultIsGoneStillReachesItsCaller) {
    fillEverything();
    // This store and the one below it stay alive to the end of the test; only the vault goes away
    // while the calls are running.
    LateAnsweringStorage late{storage};
    auto slowVault = std::make_unique<SecureVault>(late);
    auto reading = slowVault->readPreferredLocale();
    auto writing = slowVault->savePreferredLocale("de");
    // Both calls were started on the vault and are finished after it. Their tasks must therefore
    // not depend on the vault's own members once the store has answered.
    slowVault.reset();
    EXPECT_EQ(runTask(std::move(reading)), "ja");
    runTask(std::move(writing));
    EXPECT_EQ(storage.value("preferences.locale"), "de");
}

TEST_F(SecureVaultTest, StoreErrorsReachTheCallerUnchanged) {
    storage.failAll("keychain_no_backend");
    // Takes a function that creates the task, so that an error thrown while starting the call is
    // caught here in the same way as one delivered through the task.
    auto expectCode = [](auto run) {
        try {
            runTask(run());
            ADD_FAILURE() << "succeeded";
        } catch (const toolkit::PlatformServiceError& error) {
            EXPECT_EQ(error.code(), "keychain_no_backend");
        }
    };
    // Reads never turn a failed store into an empty value, a zero offset or a false switch.
    expectCode([&] { return vault.readAccessToken(); });
    expectCode([&] { return vault.readTimeOffsetSeconds(); });
    expectCode([&] { return vault.readBiometricUnlockEnabled(); });
    expectCode([&] { return vault.savePreferredLocale("en"); });
    // Four operations, four store calls: a failure is passed on after one attempt, with no retry.
    EXPECT_EQ(storage.calls().size(), 4u);
}

// A keyring that answers only after a while, as a locked one does behind the unlock prompt.
class SlowKeyring final : public toolkit::SecureStorage {
public:
    explicit SlowKeyring(std::chrono::milliseconds delay) : m_delay(delay) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto waiting = pause();
        co_await std::move(waiting);
        co_return m_inner.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        auto waiting = pause();
        co_await std::move(waiting);
        m_inner.insert(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        auto waiting = pause();
        co_await std::move(waiting);
        m_inner.remove(key);
    }

private:
    // With a zero delay this returns without suspending, so the store's answer is ready at once
    // and the event loop is not needed. Otherwise a single-shot timer holds the caller back for
    // the given time.
    QCoro::Task<void> pause() {
        if (m_delay.count() == 0) {
            co_return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_delay);
        co_await timer;
    }
    std::chrono::milliseconds m_delay;
    QHash<QString, QString> m_inner;
};

// The watcher hears true when a call has been waiting longer than the given limit and false when
// that call ends. A call that ends within the limit must cause neither, or the user would see a
// notice flash up on every quick access.
TEST(SecureVaultPrompt, ASlowKeyringIsAnnouncedWhileItWaitsAndAQuickOneNever) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        // What the watcher should hear over one write and one read. With a delay of 300 ms and a
        // limit of 50 ms, each call reports true after about 50 ms and false when the answer
        // comes, giving two pairs; with no delay the list stays empty.
        QList<bool> heard;
    };
    const Case cases[] = {
        {"a prompt", std::chrono::milliseconds(300), {true, false, true, false}},
        {"at once", std::chrono::milliseconds(0), {}},
    };
    for (const Case& c : cases) {
        SlowKeyring keyring(c.delay);
        SecureVault vault(keyring);
        QList<bool> heard;
        vault.setPromptWatcher([&heard](bool waiting) { heard << waiting; }, std::chrono::milliseconds(50));

        runTask(vault.savePreferredLocale(QStringLiteral("ja")));
        // The first vault knows "ja" from its own write and would answer without the keyring. A
        // new vault has to ask, which makes the read wait as well.
        SecureVault fresh(keyring);
        fresh.setPromptWatcher([&heard](bool waiting) { heard << waiting; }, std::chrono::milliseconds(50));
        EXPECT_EQ(runTask(fresh.readPreferredLocale()), QStringLiteral("ja")) << c.name;

        // Both vaults add to the same list, so this checks the order of the reports too: each wait
        // is closed before the next one opens.
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

}  // namespace
