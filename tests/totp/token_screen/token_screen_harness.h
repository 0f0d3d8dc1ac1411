/*
 * Assembles what a token screen needs inside a test process and gives tests a handle on the outer
 * edges: stored items, HTTP answers, the security host, the biometric prompt, the user's replies
 * and the clock. A test first arranges stored items and scripted answers, then starts a controller
 * or hands the services to a screen, then waits in settle() before it checks anything. The
 * services refer to one another and to the harness, so the harness must outlive whatever uses
 * them. Counters and lists record what the code under test asked for.
 */
#pragma once

#include "app/auth/auth_repository.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/security/biometric_gate.h"
#include "app/security/platform_security.h"
#include "app/totp/sentrel_security_repository.h"
#include "app/totp/token_screen_controller.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/scripted_http_server.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/biometric_prompt.h"
#include "toolkit/platform/security_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

namespace veltora {

// GoogleTest finds this through the namespace of TokenView, so a failed comparison prints a name
// instead of raw bytes. The table is indexed by the enumerator's value: its entries must keep the
// enum's order and grow with it.
inline void PrintTo(TokenView view, std::ostream* out) {
    constexpr const char* kNames[] = {"SignedOut", "Waiting", "Setup", "Code", "Locked"};
    *out << kNames[static_cast<int>(view)];
}

}  // namespace veltora

namespace veltora::test {

using namespace std::chrono_literals;

// Tests script answers and count requests by these paths, so both sides use the same constants.
inline constexpr char kBootstrapPath[] = "/api/v1/security/devices/bootstrap";
inline constexpr char kDeviceStatePath[] = "/api/v1/security/device-state";
inline constexpr char kPreviewPath[] = "/api/v1/security/bindings/preview";
inline constexpr char kBindConfirmPath[] = "/api/v1/security/bindings/confirm";
inline constexpr char kVerificationRequestPath[] = "/api/account/sentrel/security/request";
inline constexpr char kVerificationConfirmPath[] = "/api/account/sentrel/security/confirm";
inline constexpr char kSessionRefreshPath[] = "/api/account/sentrel/session/refresh";
// Unpadded Base32: 32 characters of 5 bits each make a 160-bit key, which is 20 bytes.
inline constexpr char kSecret[] = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";
// 14 November 2023, 22:13:20 UTC: 40 seconds are left in that step.
inline constexpr qint64 kNowMs = 1'700'000'000'000;

// Without a secret the field is left out altogether, not sent as null, so a test can script a
// device that has a binding code but no secret yet.
inline ScriptedResponse deviceAnswer(const QString& status, std::optional<QString> secret = std::nullopt,
                                     const QString& deviceId = QStringLiteral("dev-1")) {
    QJsonObject answer{
        {"ok", true}, {"device_id", deviceId}, {"binding_code", "BIND-7788"}, {"status", status}};
    if (secret) {
        answer.insert("secret_base32", *secret);
    }
    return ScriptedResponse::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// The error_id is built from the code, so device_invalid comes with err-device_invalid and the two
// can be told apart in what the screen shows.
inline ScriptedResponse serviceError(int status, const QString& code) {
    const QJsonObject answer{{"ok", false}, {"error", code}, {"error_id", "err-" + code}};
    return ScriptedResponse::json(status, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

inline ScriptedResponse jsonAnswer(const QJsonObject& fields) {
    QJsonObject answer = fields;
    // Inserted last, so it replaces any "ok" the caller put among the fields.
    answer.insert("ok", true);
    return ScriptedResponse::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// A fingerprint reader cannot run here: this stands in for the desktop's prompt behind the real
// gate. A held prompt stays up until the test answers it.
class FakeBiometricPrompt final : public QObject, public toolkit::BiometricPrompt {
    Q_OBJECT
public:
    // Pass and Fail answer at once. Hold leaves the caller suspended, which lets a test look at
    // the screen while the prompt is up.
    enum class Answer { Pass, Fail, Hold };

    QCoro::Task<bool> isDeviceSupported() override {
        ++availabilityAsked;
        co_return available;
    }
    QCoro::Task<bool> canCheckBiometrics() override { co_return available; }
    QCoro::Task<QStringList> enrolledBiometrics() override {
        co_return available ? QStringList{QStringLiteral("fingerprint")} : QStringList{};
    }
    // The count goes up before the possible suspension and down after it, so two overlapping
    // prompts leave mostShownAtOnce at 2 even when both have ended by the time the test looks.
    QCoro::Task<bool> authenticate(QString reason, toolkit::BiometricPromptOptions) override {
        reasons << reason;
        ++showing;
        mostShownAtOnce = std::max(mostShownAtOnce, showing);
        bool passed = answer == Answer::Pass;
        if (answer == Answer::Hold) {
            // Waits for the next emission of answered. One sent before the prompt is up is lost,
            // and one sent while several are held answers them all.
            passed = co_await qCoro(this, &FakeBiometricPrompt::answered);
        }
        --showing;
        co_return passed;
    }
    void answerHeld(bool passed) { emit answered(passed); }

    // Answers all three capability queries alike: false means unsupported, not checkable and
    // nothing enrolled.
    bool available{true};
    int availabilityAsked{0};
    Answer answer{Answer::Pass};
    QStringList reasons;
    int showing{0};
    int mostShownAtOnce{0};

signals:
    void answered(bool passed);
};

class FakePresenter final : public QObject, public TokenScreenPresenter {
    Q_OBJECT
public:
    void showMessage(const QString& messageKey) override { messages << messageKey; }
    toolkit::ObjectTask<bool> openLogin() override {
        ++loginsOpened;
        // Runs while the login counts as open, so a test can change stored items before the caller
        // resumes with the result.
        if (beforeLoginCloses) {
            beforeLoginCloses();
        }
        co_return loginResult;
    }
    toolkit::ObjectTask<std::optional<QString>> askBindingInput(BindingInputKind kind) override {
        asked << kind;
        // An empty queue answers like a user who cancels. A queued nullopt does the same at a
        // chosen step, for example a password given and then the code refused.
        if (inputs.isEmpty()) {
            co_return std::nullopt;
        }
        co_return inputs.takeFirst();
    }
    toolkit::ObjectTask<bool> confirmRemoval(TokenRemoval removal, QString otherAccount) override {
        // Recorded before the answer, so a refused removal is listed too. The default answer is a
        // refusal.
        removalsAsked << qMakePair(removal, otherAccount);
        co_return confirmRemovals;
    }

    QStringList messages;
    QList<QPair<TokenRemoval, QString>> removalsAsked;
    bool confirmRemovals{false};
    int loginsOpened{0};
    bool loginResult{false};
    std::function<void()> beforeLoginCloses;
    QList<std::optional<QString>> inputs;
    QList<BindingInputKind> asked;
};

// Every part of the token tab but the widgets: the real vault over an in-memory store, the real
// API client, session and device repositories against a scripted server over a socket, the real
// security handle over the messenger with a host end answered here, and the real gate.
class TokenScreenHarness {
public:
    // Installs the host end of the security channel. Two methods are recognised by name and every
    // other call is treated as a request for the signing key, so a new host method needs its own
    // branch above that part.
    TokenScreenHarness() {
        m_host.setMethodCallHandler([this](const toolkit::MethodCall& call,
                                           std::shared_ptr<toolkit::MethodResult> result) {
            if (call.method == QLatin1String(security_protocol::kSetSensitiveScreen)) {
                // A missing or non-boolean argument adds nothing to the list, yet the call still
                // succeeds.
                if (const toolkit::EncodableValue* enabled = call.arguments.find(QStringLiteral("enabled"))) {
                    if (const bool* value = enabled->getIf<bool>()) {
                        sensitiveCalls << *value;
                    }
                }
                result->success();
                return;
            }
            if (call.method == QLatin1String(security_protocol::kDeleteSigningKey)) {
                ++keysDeleted;
                result->success();
                return;
            }
            // Counted before any failure is chosen, so refused requests are included.
            ++keyRequests;
            // Tested before keyMissing, so with both flags set the caller hears the general
            // failure.
            if (hostFails) {
                result->error(QString::fromLatin1(security_protocol::kFailed), hostFailure);
                return;
            }
            const toolkit::EncodableValue* create = call.arguments.find(QStringLiteral("create"));
            // Only an explicit create=false is told that the key is missing. With create=true, or
            // without the argument, the request goes on to receive a key.
            if (keyMissing && create && create->is<bool>() && !create->get<bool>()) {
                result->error(QString::fromLatin1(security_protocol::kSigningKeyMissing),
                              QStringLiteral("TokenSecurityError"));
                return;
            }
            // Each replacement of the key gives another public key, as a new TPM key would.
            const QString publicKey =
                keysDeleted == 0 ? QStringLiteral("BPk3y+/=") : QStringLiteral("BNew%1+/=").arg(keysDeleted);
            result->success(toolkit::EncodableMap{
                {toolkit::EncodableValue(security_protocol::kPublicKey), toolkit::EncodableValue(publicKey)},
                {toolkit::EncodableValue("algorithm"),
                 toolkit::EncodableValue(QStringLiteral("ECDSA_P256_SHA256_X963"))},
            });
        });
    }

    // Writes straight to the store beneath the vault. Call it before the controller or screen
    // starts, so that the first load finds the session.
    void signIn(const QString& account = QStringLiteral("demo")) {
        storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
        storage.set(vault_keys::kRefreshToken, QStringLiteral("refresh-1"));
        storage.set(vault_keys::kSessionAccount, account);
    }
    void storeBinding(const QString& status, std::optional<QString> secret = std::nullopt,
                      const QString& account = QStringLiteral("demo")) {
        storage.set(vault_keys::kDeviceId, QStringLiteral("dev-1"));
        storage.set(vault_keys::kBindingCode, QStringLiteral("BIND-7788"));
        storage.set(vault_keys::kBindingStatus, status);
        storage.set(vault_keys::kBoundAccount, account);
        // Without a secret the two TOTP items are not touched, so one stored by an earlier call
        // stays in place.
        if (secret) {
            storage.set(vault_keys::kTotpBindingId, QStringLiteral("dev-1"));
            storage.set(vault_keys::kTotpSecret, *secret);
        }
    }

    // The initialiser is positional and must follow the field order of TokenScreenServices. All
    // pointers lead into this harness.
    TokenScreenServices services() {
        return {&vault, &kTotpService, &platformSecurity, &gate, &security, &auth};
    }
    TokenScreenTiming timing() {
        TokenScreenTiming timing;
        // Far off: tests drive the tick and the poll themselves unless they shorten these.
        timing.tickInterval = 1h;
        timing.pollInterval = 1h;
        // Reads nowMs at every call, so a test moves time by assigning to it, even after the
        // controller has started.
        timing.clock = [this] { return nowMs; };
        timing.followApplicationState = FollowApplicationState::No;
        return timing;
    }

    // A started controller, its first load settled.
    TokenScreenController& start(bool active = true,
                                 std::optional<TokenScreenTiming> customTiming = std::nullopt) {
        // A second call replaces the controller, which ends the life of the one returned before.
        controller = std::make_unique<TokenScreenController>(services(), presenter, AppLocale{"en", {}, {}},
                                                             active, customTiming.value_or(timing()));
        controller->start();
        settle();
        return *controller;
    }
    // Lets the flows that were started run until nothing is left in flight.
    void settle(std::chrono::milliseconds quiet = 60ms) {
        // A round is quiet when neither the request count nor the storage call count moved during
        // the wait and the controller reports no work. After 100 rounds, about 6 seconds with the
        // default wait, it returns without failing, so the test's own checks must notice
        // unfinished work.
        for (int round = 0; round < 100; ++round) {
            const qsizetype before = server.requests().size() + qsizetype(storage.calls().size());
            QTest::qWait(static_cast<int>(quiet.count()));
            if (server.requests().size() + qsizetype(storage.calls().size()) == before && isIdle()) {
                return;
            }
        }
    }

    // The controller that settle() waits for: the harness's own, or one a screen owns.
    bool isIdle() const {
        // A screen's controller has priority. Once it is destroyed the QPointer reads null and the
        // harness's own is used; with neither, the state counts as idle.
        const TokenScreenController* watched = observed ? observed.data() : controller.get();
        return !watched || (!watched->state().refreshing && !watched->state().busy);
    }

    qsizetype requestsTo(const char* path) const {
        // Compares addresses, not text: pass the kDeviceStatePath constant itself to count GET
        // requests. Other paths are counted as POST.
        return server.requests(path == kDeviceStatePath ? "GET" : "POST", path).size();
    }

    // Declaration order matters from here on: later members take references or pointers to earlier
    // ones, and config needs the server's address. Destruction runs backwards, so the controller
    // goes before the services it uses.
    ScriptedHttpServer server;
    InMemorySecureStorage storage;
    SecureVault vault{storage};
    VeltoraApiClient api{
        platformHttpTransports().defaultTransport(),     vault, [] { return QStringLiteral("en"); },
        [] { return QStringLiteral("OTHER_OVERSEAS"); }, 2s,    10ms};
    // All three addresses lead to the one scripted server, so its request log covers every
    // service.
    VeltoraEnvironmentConfig config{AppEnvironment::development, server.url("/"), server.url("/"),
                                    server.url("/")};
    toolkit::MessengerHub hub;
    toolkit::MethodChannel m_host{hub.hostSide(), PlatformSecurity::kChannel};
    PlatformSecurity platformSecurity{hub.appSide()};
    // Takes its own PlatformSecurity on the same hub, so its key requests reach the handler above
    // and are counted with the others.
    SentrelSecurityRepository security{api, config, vault, PlatformSecurity(hub.appSide())};
    AuthRepository auth{api, config, vault};
    FakeBiometricPrompt prompt;
    BiometricGate gate{&prompt};
    FakePresenter presenter;
    qint64 nowMs{kNowMs};
    bool hostFails{false};
    QString hostFailure{QStringLiteral("TpmError")};
    // The key item is gone: a refresh hears so, a set-up makes a new key.
    bool keyMissing{false};
    int keyRequests{0};
    int keysDeleted{0};
    QList<bool> sensitiveCalls;
    std::unique_ptr<TokenScreenController> controller;
    QPointer<TokenScreenController> observed;
};

}  // namespace veltora::test
