/*
 * Runs the repository against a scripted HTTP server, an in-memory store behind the real
 * SecureVault and a host end of the security channel that answers as the test decides. Tests queue
 * answers by method and path, run a repository task to its end with runTask, then compare the
 * recorded requests, the recorded host calls and the raw stored values. The host handler reads its
 * answer and failure flag at call time, so a test may change either between two calls. Server
 * answers, storage and host records outlive the repository objects, which are mostly made anew for
 * a single call. The last test puts the real host service on a software TPM in place of the
 * scripted host end.
 */
#include "app/totp/sentrel_security_repository.h"

#include "app/core/config/veltora_environment_config.h"
#include "app/core/network/malformed_response_error.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/needs_service.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/secret_service.h"
#include "tests/support/software_tpm.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QMainWindow>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::ScriptedResponse;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

// A key text with every Base64 character that a careless query would mangle.
const QString kKey = QStringLiteral("BP+/kR2=x/+Zq==");
// The paths are written out here and not taken from the app, so a path changed there shows up as a
// failing test.
constexpr auto kBootstrap = "/api/v1/security/devices/bootstrap";
constexpr auto kDeviceState = "/api/v1/security/device-state";
constexpr auto kPreview = "/api/v1/security/bindings/preview";
constexpr auto kConfirm = "/api/v1/security/bindings/confirm";
constexpr auto kRequest = "/api/account/sentrel/security/request";
constexpr auto kVerify = "/api/account/sentrel/security/confirm";

// A body that is not a JSON object comes back as an empty object, so the comparison with the
// expected fields fails instead of crashing.
QJsonObject bodyOf(const test::RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Builds a complete device answer with the fixed binding code BIND-7788. Without a secret the
// field is left out altogether, not sent as null, which is the case where the repository keeps the
// secret it has.
ScriptedResponse state(const QString& deviceId, const QString& status,
                       std::optional<QString> secret = std::nullopt) {
    QJsonObject answer{
        {"ok", true}, {"device_id", deviceId}, {"binding_code", "BIND-7788"}, {"status", status}};
    if (secret) {
        answer.insert("secret_base32", *secret);
    }
    return ScriptedResponse::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// The members are declared in the order they depend on each other: the vault is built on the
// storage, the client on the vault, the configuration on the server's address and the host channel
// on the hub. C++ initialises them in that order and destroys them in reverse, so moving one above
// what it is built from breaks the fixture.
class SentrelSecurityRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The session every request needs; it comes back as "Bearer access-1" in the Authorization
        // header.
        m_storage.set(vault_keys::kAccessToken, "access-1");
        // The host's end of the security channel, answering as this test decides.
        m_host.setMethodCallHandler(
            [this](const toolkit::MethodCall& call, std::shared_ptr<toolkit::MethodResult> result) {
                // Recorded before the failure check, so a call that is answered with an error is
                // counted too.
                m_hostCalls << call.method;
                m_hostArguments << call.arguments;
                if (m_hostFailure) {
                    result->error(security_protocol::kFailed, QString("TpmError"));
                    return;
                }
                result->success(m_hostAnswer);
            });
    }

    // Gives a new repository over the same client, vault and hub, so what one call leaves for the
    // next can only lie in the storage or on the server. Used as a temporary it lives to the end
    // of the full expression, long enough for the runTask around it to finish the task.
    SentrelSecurityRepository repository() {
        return SentrelSecurityRepository(m_api, m_config, m_vault, PlatformSecurity(m_hub.appSide()));
    }
    // Reads the storage directly and not through the vault, so the checks see what was really
    // written under the key; nullopt means that nothing is there.
    std::optional<QString> stored(const char* key) const { return m_storage.value(key); }
    // Writes the device id and binding code that bindCurrentDevice needs before it sends anything.
    // The status is left alone.
    void storeBinding(const QString& deviceId, const QString& code) {
        m_storage.set(vault_keys::kDeviceId, deviceId);
        m_storage.set(vault_keys::kBindingCode, code);
    }
    // Runs the call and returns a copy of the API exception it throws. If the call succeeds, the
    // failure is recorded and an exception with empty texts is returned, so the checks after it
    // still run and fail as well. An exception of another type is not caught here and fails the
    // test by itself.
    template <typename Call>
    VeltoraApiException apiFailure(Call call) {
        try {
            call();
        } catch (const VeltoraApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return VeltoraApiException("", "");
    }

    test::ScriptedHttpServer m_server;
    test::InMemorySecureStorage m_storage;
    SecureVault m_vault{m_storage};
    VeltoraApiClient m_api{
        test::platformHttpTransports().defaultTransport(), m_vault, [] { return QString("en"); },
        [] { return QString("OTHER_OVERSEAS"); },          2s,      10ms};
    // All three addresses are the root of the scripted server, so whichever one the repository
    // picks, the request is recorded here.
    VeltoraEnvironmentConfig m_config{AppEnvironment::development, m_server.url("/"), m_server.url("/"),
                                      m_server.url("/")};
    toolkit::MessengerHub m_hub;
    // Listens on the host side of the hub under the channel name that PlatformSecurity itself
    // declares, so the app side reaches this handler.
    toolkit::MethodChannel m_host{m_hub.hostSide(), PlatformSecurity::kChannel};
    // A complete answer holds the key and its algorithm. AHostFailureStopsBeforeAnyRequest
    // replaces it with one that lacks the algorithm.
    EncodableValue m_hostAnswer{
        EncodableMap{{EncodableValue(security_protocol::kPublicKey), EncodableValue(kKey)},
                     {EncodableValue("algorithm"), EncodableValue("ECDSA_P256_SHA256_X963")}}};
    bool m_hostFailure{false};
    QStringList m_hostCalls;
    // Filled together with m_hostCalls, so the same index means the same call as long as neither
    // list is cleared alone.
    QList<EncodableValue> m_hostArguments;
};

// Follows one set-up from end to end: the host is asked for the key, the key is posted with the
// session's token, and the answer is both returned and stored.
TEST_F(SentrelSecurityRepositoryTest, BootstrapRegistersTheHostsKeyAsAMacAndStoresTheAnswer) {
    m_server.enqueue("POST", kBootstrap, state("dev-1", "PENDING_BIND", "JBFHX9CSUMMI2IFV"));
    const DeviceBindingState result = test::runTask(repository().bootstrapDevice());
    EXPECT_EQ(result, (DeviceBindingState{"dev-1", "BIND-7788", "PENDING_BIND"}));

    // An ASSERT, because first() on an empty list is not allowed; the test has to end here if
    // nothing was sent.
    ASSERT_EQ(m_server.requests().size(), 1);
    const auto request = m_server.requests().first();
    EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    // The whole object is compared, so a field too many fails just like a missing one.
    EXPECT_EQ(bodyOf(request), (QJsonObject{{"device_public_key", kKey},
                                            {"key_algorithm", "ECDSA_P256_SHA256_X963"},
                                            {"platform", "MACOS"},
                                            {"display_name", "Mac"}}));
    // Exactly one call: a normal set-up asks for the key once and deletes nothing.
    EXPECT_EQ(m_hostCalls, QStringList{security_protocol::kEnsureSigningKey});
    EXPECT_EQ(stored(vault_keys::kDeviceId), "dev-1");
    EXPECT_EQ(stored(vault_keys::kBindingCode), "BIND-7788");
    EXPECT_EQ(stored(vault_keys::kBindingStatus), "PENDING_BIND");
    EXPECT_EQ(stored(vault_keys::kTotpSecret), "JBFHX9CSUMMI2IFV");
    // The secret is stored together with the id of the device it was issued for, here the
    // device_id of the same answer.
    EXPECT_EQ(stored(vault_keys::kTotpBindingId), "dev-1");
}

// The secret and the device id it belongs to change together or not at all. Each answer moves the
// device id on to dev-2 but brings no secret that can be used, so OLDSECRET has to stay with
// dev-old; pairing it with dev-2 would claim a secret that device never got. The bodies are
// written out because state() can make neither a null nor a number.
TEST_F(SentrelSecurityRepositoryTest, AnAnswerWithoutAUsableSecretKeepsTheStoredOne) {
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"absent", R"({"device_id":"dev-2","binding_code":"B-2","status":"PENDING_BIND"})"},
        {"empty", R"({"device_id":"dev-2","binding_code":"B-2","status":"PENDING_BIND","secret_base32":""})"},
        {"null",
         R"({"device_id":"dev-2","binding_code":"B-2","status":"PENDING_BIND","secret_base32":null})"},
        {"a number",
         R"({"device_id":"dev-2","binding_code":"B-2","status":"PENDING_BIND","secret_base32":7})"},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that a case which wrongly overwrote the pair cannot change
        // the start of the next one.
        m_storage.set(vault_keys::kTotpSecret, "OLDSECRET");
        m_storage.set(vault_keys::kTotpBindingId, "dev-old");
        m_server.enqueue("POST", kBootstrap, ScriptedResponse::json(200, c.body));
        test::runTask(repository().bootstrapDevice());
        EXPECT_EQ(stored(vault_keys::kDeviceId), "dev-2") << c.name;
        EXPECT_EQ(stored(vault_keys::kTotpSecret), "OLDSECRET") << c.name;
        EXPECT_EQ(stored(vault_keys::kTotpBindingId), "dev-old") << c.name;
    }
}

// The set-up answer brings no secret, so OLDSECRET is still there when the refresh runs; the
// refresh answer then replaces the status, the secret and the secret's device id in one go.
TEST_F(SentrelSecurityRepositoryTest, ARefreshSendsTheSameKeyIntactAndOverwritesTheState) {
    m_server.enqueue("POST", kBootstrap, state("dev-1", "PENDING_BIND"));
    m_server.enqueue("GET", kDeviceState, state("dev-1", "ACTIVE", "NEWSECRET234"));
    m_storage.set(vault_keys::kTotpSecret, "OLDSECRET");
    m_storage.set(vault_keys::kTotpBindingId, "dev-old");
    auto repo = repository();
    test::runTask(repo.bootstrapDevice());
    EXPECT_EQ(test::runTask(repo.refreshDeviceState()).status, "ACTIVE");

    const auto refresh = m_server.requests("GET", kDeviceState);
    ASSERT_EQ(refresh.size(), 1);
    const QUrlQuery query(QString::fromLatin1(refresh.first().query));
    // FullyDecoded turns every percent code back into its character, so the value can be compared
    // with the plain key, "+", "/" and "=" included.
    EXPECT_EQ(query.queryItemValue("public_key", QUrl::FullyDecoded), kKey)
        << refresh.first().query.constData();
    // Compared with the body of the set-up as well: the service can find the device only if both
    // requests name the key in the same way.
    EXPECT_EQ(query.queryItemValue("public_key", QUrl::FullyDecoded),
              bodyOf(m_server.requests("POST", kBootstrap).first()).value("device_public_key").toString());
    EXPECT_EQ(refresh.first().header("Authorization"), "Bearer access-1");
    EXPECT_EQ(stored(vault_keys::kBindingStatus), "ACTIVE");
    EXPECT_EQ(stored(vault_keys::kTotpSecret), "NEWSECRET234");
    EXPECT_EQ(stored(vault_keys::kTotpBindingId), "dev-1");
}

// Device id, binding code and status are all required as texts. Three bodies lack one of them and
// the fourth sends the id as the number 42. Every body also carries other fields in good order, so
// a repository that stored while it was still reading would leave a trace.
TEST_F(SentrelSecurityRepositoryTest, AnAnswerWithoutARequiredTextStoresNothing) {
    const QByteArray bodies[] = {
        R"({"binding_code":"B","status":"ACTIVE","secret_base32":"S"})",
        R"({"device_id":"d","status":"ACTIVE","secret_base32":"S"})",
        R"({"device_id":"d","binding_code":"B","secret_base32":"S"})",
        R"({"device_id":42,"binding_code":"B","status":"ACTIVE","secret_base32":"S"})",
    };
    for (const auto& body : bodies) {
        m_server.enqueue("GET", kDeviceState, ScriptedResponse::json(200, body));
        EXPECT_THROW(test::runTask(repository().refreshDeviceState()), MalformedResponseError)
            << body.constData();
        // The access token from SetUp must be the only key left: not even the fields that were in
        // order may be written.
        EXPECT_TRUE(m_storage.keys() == QStringList{vault_keys::kAccessToken}) << body.constData();
    }
}

// Both operations need the key before they can build a request, so a host error ends them with
// nothing sent, and the host's error code reaches the caller unchanged.
TEST_F(SentrelSecurityRepositoryTest, AHostFailureStopsBeforeAnyRequest) {
    m_hostFailure = true;
    // Pointers to the two member functions let the same check run on each of them.
    for (auto operation :
         {&SentrelSecurityRepository::bootstrapDevice, &SentrelSecurityRepository::refreshDeviceState}) {
        auto repo = repository();
        try {
            test::runTask((repo.*operation)());
            ADD_FAILURE() << "succeeded without a key";
        } catch (const toolkit::PlatformException& error) {
            EXPECT_EQ(error.code(), security_protocol::kFailed);
        }
    }
    // Now the host succeeds but names no algorithm. That is refused as a faulty host answer, a
    // different exception from the host's own error.
    m_hostFailure = false;
    m_hostAnswer =
        EncodableValue(EncodableMap{{EncodableValue(security_protocol::kPublicKey), EncodableValue(kKey)}});
    EXPECT_THROW(test::runTask(repository().bootstrapDevice()), PlatformSecurityAnswerError);
    // Checked at the end, so it covers the two refused operations and the incomplete answer
    // together.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Half a binding counts as none: with only the device id or only the code the call fails in the
// same way as with neither.
TEST_F(SentrelSecurityRepositoryTest, BindingWithoutAStoredDeviceFailsBeforeAnyRequest) {
    const struct {
        std::optional<QString> deviceId;
        std::optional<QString> code;
    } cases[] = {{std::nullopt, std::nullopt}, {"dev-1", std::nullopt}, {std::nullopt, "BIND-1"}};
    for (const auto& c : cases) {
        // Each case gets a storage and vault of its own, since values set for one case would
        // otherwise complete the next: dev-1 from the second case and BIND-1 from the third would
        // make a full pair. The shared client still uses the fixture's vault, which does not
        // matter as long as nothing is sent.
        test::InMemorySecureStorage fresh;
        fresh.set(vault_keys::kAccessToken, "access-1");
        if (c.deviceId) {
            fresh.set(vault_keys::kDeviceId, *c.deviceId);
        }
        if (c.code) {
            fresh.set(vault_keys::kBindingCode, *c.code);
        }
        SecureVault vault(fresh);
        SentrelSecurityRepository repo(m_api, m_config, vault, PlatformSecurity(m_hub.appSide()));
        const auto error = apiFailure([&] { test::runTask(repo.bindCurrentDevice("sec-1", "123456")); });
        EXPECT_EQ(error.errorReference(), "binding");
        EXPECT_EQ(error.code(), "device_not_found");
        // No HTTP status, because the error is raised on this side and no answer was received.
        EXPECT_FALSE(error.httpStatus().has_value());
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The preview has to name the stored device before the binding is confirmed. Another id, no id and
// a null id are all refused; a confirmation sent in spite of it could bind a device that is not
// this one.
TEST_F(SentrelSecurityRepositoryTest, APreviewNamingAnotherDeviceSendsNoConfirmation) {
    const QByteArray previews[] = {R"({"device_id":"dev-other"})", R"({"ok":true})", R"({"device_id":null})"};
    for (const auto& preview : previews) {
        storeBinding("dev-1", "BIND-1");
        m_server.enqueue("POST", kPreview, ScriptedResponse::json(200, preview));
        const auto error =
            apiFailure([&] { test::runTask(repository().bindCurrentDevice("sec-1", "123456")); });
        EXPECT_EQ(error.errorReference(), "binding") << preview.constData();
        EXPECT_EQ(error.code(), "device_invalid") << preview.constData();
    }
    // Checked after the loop, so it holds for all three previews.
    EXPECT_TRUE(m_server.requests("POST", kConfirm).isEmpty());
    EXPECT_TRUE(m_server.requests("GET", kDeviceState).isEmpty());
}

// The order is preview, confirmation, then a fresh device state. The confirmation answers only
// "ok", so the ACTIVE status and the secret that end up stored can only come from the state read
// afterwards.
TEST_F(SentrelSecurityRepositoryTest, BindingConfirmsWithTheCodeAndStoresTheNewState) {
    storeBinding("dev-1", "BIND-1");
    m_server.enqueue("POST", kPreview, ScriptedResponse::json(200, R"({"device_id":"dev-1"})"));
    m_server.enqueue("POST", kConfirm, ScriptedResponse::json(200, R"({"ok":true})"));
    m_server.enqueue("GET", kDeviceState, state("dev-1", "ACTIVE", "BOUNDSECRET"));
    test::runTask(repository().bindCurrentDevice("sec-1", "123456"));

    EXPECT_EQ(bodyOf(m_server.requests("POST", kPreview).first()),
              (QJsonObject{{"binding_code", "BIND-1"}, {"security_token", "sec-1"}}));
    // The one-time code goes out with the confirmation only; the preview above is compared as a
    // whole and has no totp_code.
    EXPECT_EQ(
        bodyOf(m_server.requests("POST", kConfirm).first()),
        (QJsonObject{{"binding_code", "BIND-1"}, {"security_token", "sec-1"}, {"totp_code", "123456"}}));
    EXPECT_EQ(stored(vault_keys::kBindingStatus), "ACTIVE");
    EXPECT_EQ(stored(vault_keys::kTotpSecret), "BOUNDSECRET");
}

// The id from the first answer is handed back with the e-mailed code, and the second answer gives
// the token that bindCurrentDevice takes as its first argument. The blank and the plus in the
// password show that it travels as it was typed.
TEST_F(SentrelSecurityRepositoryTest, TheEmailCheckReturnsItsIdAndToken) {
    m_server.enqueue("POST", kRequest, ScriptedResponse::json(200, R"({"challenge_id":"ch-1"})"));
    m_server.enqueue("POST", kVerify, ScriptedResponse::json(200, R"({"security_token":"sec-9"})"));
    auto repo = repository();
    EXPECT_EQ(test::runTask(repo.requestBindingVerification("pa ss+word")), "ch-1");
    EXPECT_EQ(test::runTask(repo.confirmBindingVerification("ch-1", "654321")), "sec-9");
    EXPECT_EQ(bodyOf(m_server.requests("POST", kRequest).first()),
              (QJsonObject{{"purpose", "SENTREL_BIND"}, {"password", "pa ss+word"}, {"channel", "EMAIL"}}));
    EXPECT_EQ(bodyOf(m_server.requests("POST", kVerify).first()),
              (QJsonObject{{"challenge_id", "ch-1"}, {"code", "654321"}}));

    // An answer under another field name and a token that is a number are both malformed; neither
    // may come back as an empty text that the next step would send on.
    m_server.enqueue("POST", kRequest, ScriptedResponse::json(200, R"({"challenge":"ch-1"})"));
    EXPECT_THROW(test::runTask(repo.requestBindingVerification("x")), MalformedResponseError);
    m_server.enqueue("POST", kVerify, ScriptedResponse::json(200, R"({"security_token":5})"));
    EXPECT_THROW(test::runTask(repo.confirmBindingVerification("ch-1", "1")), MalformedResponseError);
}

TEST_F(SentrelSecurityRepositoryTest, ServiceErrorsPassThroughUnchanged) {
    m_server.enqueue("POST", kBootstrap,
                     ScriptedResponse::json(
                         409, R"({"ok":false,"error":"device_replacement_required","error_id":"E-77"})"));
    const auto error = apiFailure([&] { test::runTask(repository().bootstrapDevice()); });
    EXPECT_EQ(error.code(), "device_replacement_required");
    // The reference is the error_id of the answer, not its error code.
    EXPECT_EQ(error.errorReference(), "E-77");
    EXPECT_EQ(error.httpStatus(), 409);
    // A refused set-up leaves no device id behind.
    EXPECT_FALSE(stored(vault_keys::kDeviceId).has_value());
}

// After an emergency unbind the service refuses the old key for good: the set-up replaces the key
// once and registers the new one; a second refusal reaches the caller.
TEST_F(SentrelSecurityRepositoryTest, ARevokedKeyIsReplacedOnceAndTheSetUpRunsAgain) {
    const auto revoked =
        ScriptedResponse::json(409, R"({"ok":false,"error":"device_key_revoked","error_id":"E-78"})");
    m_server.enqueue("POST", kBootstrap, revoked);
    m_server.enqueue("POST", kBootstrap, state("dev-9", "PENDING_BIND"));
    EXPECT_EQ(test::runTask(repository().bootstrapDevice()).deviceId, "dev-9");
    // The delete has to come between the two requests for a key: without it the second request
    // would present the refused key again.
    EXPECT_EQ(m_hostCalls,
              (QStringList{security_protocol::kEnsureSigningKey, security_protocol::kDeleteSigningKey,
                           security_protocol::kEnsureSigningKey}));
    EXPECT_EQ(m_server.requests("POST", kBootstrap).size(), 2);
    EXPECT_EQ(stored(vault_keys::kDeviceId), "dev-9");

    // Only the host record starts afresh. The server keeps its requests, so the second part counts
    // 2 + 2 = 4 set-up posts in all but a single key deletion.
    m_hostCalls.clear();
    m_server.enqueue("POST", kBootstrap, revoked);
    m_server.enqueue("POST", kBootstrap, revoked);
    EXPECT_EQ(apiFailure([&] { test::runTask(repository().bootstrapDevice()); }).code(),
              "device_key_revoked");
    EXPECT_EQ(m_server.requests("POST", kBootstrap).size(), 4) << "one replacement per set-up";
    EXPECT_EQ(m_hostCalls.count(security_protocol::kDeleteSigningKey), 1);
}

// Only a set-up may make a key; a refresh that made one would present a device nobody knows.
TEST_F(SentrelSecurityRepositoryTest, OnlyTheSetUpMayMakeAKey) {
    m_server.enqueue("POST", kBootstrap, state("dev-1", "PENDING_BIND"));
    m_server.enqueue("GET", kDeviceState, state("dev-1", "PENDING_BIND"));
    auto repo = repository();
    test::runTask(repo.bootstrapDevice());
    test::runTask(repo.refreshDeviceState());
    // Entry 0 belongs to the set-up and entry 1 to the refresh, in the order the two tasks ran.
    ASSERT_EQ(m_hostArguments.size(), 2);
    EXPECT_TRUE(m_hostArguments[0].isNull()) << "the set-up asks as always";
    const EncodableValue* create = m_hostArguments[1].find(QStringLiteral("create"));
    // An ASSERT, since the pointer is followed on the next line.
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->get<bool>(), false);
}

// A secret that does not decode would replace a working one with one that gives no code.
TEST_F(SentrelSecurityRepositoryTest, ASecretThatIsNotBase32IsRefusedAndNothingIsStored) {
    m_storage.set(vault_keys::kDeviceId, "dev-1");
    m_storage.set(vault_keys::kBindingStatus, "ACTIVE");
    m_storage.set(vault_keys::kTotpSecret, "JBFHX9CSUMMI2IFV");
    // The hyphens alone would be skipped by the decoder; the digits 0, 1, 8 and 9 are what puts
    // this text outside the Base32 alphabet.
    m_server.enqueue("GET", kDeviceState, state("dev-1", "ACTIVE", "NOT-BASE32-0189"));
    EXPECT_THROW(test::runTask(repository().refreshDeviceState()), MalformedResponseError);
    EXPECT_EQ(stored(vault_keys::kTotpSecret), "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(stored(vault_keys::kBindingStatus), "ACTIVE");
}

// Whose binding this is: the account of the session the answer was given to.
TEST_F(SentrelSecurityRepositoryTest, AStoredStateRecordsTheSignedInAccount) {
    // The answer names no account, so the bound account can only be taken from the session account
    // in the storage.
    m_storage.set(vault_keys::kSessionAccount, "demo");
    m_server.enqueue("POST", kBootstrap, state("dev-1", "PENDING_BIND"));
    test::runTask(repository().bootstrapDevice());
    EXPECT_EQ(stored(vault_keys::kBoundAccount), "demo");
}

// The whole way with the host's real service on a software TPM: the key the service registers is
// the one the TPM holds, and a refresh asks for that same key.
TEST_F(SentrelSecurityRepositoryTest, WithTheRealHostTheRegisteredKeyIsTheTpmsKey) {
    const QString tpm = test::suiteTpmTcti();
    const bool keyring = test::secretServiceRunning();
    if (tpm.isEmpty() || !keyring) {
        VELTORA_NEEDS_SERVICE("needs swtpm and a Secret Service: run under scripts/test");
    }
    // A hub of its own, because the fixture's hub already has the scripted host end listening on
    // this channel.
    toolkit::MessengerHub hub;
    QMainWindow window;
    host::TokenMacPlatformSecurity::Options options;
    options.tctiConfig = tpm;
    // A random name for each run keeps the test's key apart from a real one and from that of
    // another run at the same time.
    options.keyringService =
        "net.veltora.token.device-key.test-" + QUuid::createUuid().toString(QUuid::Id128);
    host::TokenMacPlatformSecurity service(hub.hostSide(), &window, options);
    SentrelSecurityRepository repo(m_api, m_config, m_vault, PlatformSecurity(hub.appSide()));

    m_server.enqueue("POST", kBootstrap, state("dev-1", "PENDING_BIND"));
    m_server.enqueue("GET", kDeviceState, state("dev-1", "PENDING_BIND"));
    test::runTask(repo.bootstrapDevice());
    test::runTask(repo.refreshDeviceState());
    const QString sent =
        bodyOf(m_server.requests("POST", kBootstrap).first()).value("device_public_key").toString();
    // An uncompressed P-256 point in X9.63 form: one leading byte and two coordinates of 32 bytes,
    // 1 + 32 + 32 = 65.
    EXPECT_EQ(QByteArray::fromBase64(sent.toLatin1()).size(), 65);
    const QUrlQuery query(QString::fromLatin1(m_server.requests("GET", kDeviceState).first().query));
    EXPECT_EQ(query.queryItemValue("public_key", QUrl::FullyDecoded), sent);

    // Deletes the key made above through the same channel, so that it does not stay behind after
    // the run.
    toolkit::MethodChannel cleanup(hub.appSide(), PlatformSecurity::kChannel);
    test::runTask(cleanup.invokeMethod(security_protocol::kDeleteSigningKey));
}

}  // namespace
}  // namespace veltora
