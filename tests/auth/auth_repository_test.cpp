/*
 * Drives the account sign-in repository through real HTTP requests to a scripted local server,
 * with the tokens kept in an in-memory store behind the vault. A test queues the service's
 * answers, runs one or more repository calls to their end, then compares the returned value or
 * failure, the requests the server recorded and the keys left in storage. The tests go from
 * sign-in and second factor through renewal and logout to the web sign-in link, which builds on
 * renewal. Queued answers and recorded requests last for a whole test, so the order of the queue
 * and the running totals matter in the loops.
 */
#include "app/auth/auth_repository.h"

#include "app/core/network/malformed_response_error.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "tests/support/api_failure.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

// A pending second factor that only its id tells apart.
SentrelLoginChallenge challengeNamed(const char* id) {
    // The remaining fields keep their defaults, which is enough where a test does not look at
    // whose sign-in it is.
    SentrelLoginChallenge challenge;
    challenge.challengeId = QString::fromLatin1(id);
    return challenge;
}

constexpr char kOfficialHost[] = "veltora.net";
constexpr char kLogin[] = "/api/account/login";
constexpr char kLoginMfa[] = "/api/account/login/mfa";
constexpr char kRefresh[] = "/api/account/sentrel/session/refresh";
constexpr char kLogout[] = "/api/account/logout";
constexpr char kTicket[] = "/api/account/sentrel/web-sso/ticket";

using Failure = test::ApiFailure;
using test::failureOf;

// Gives the same address for each of the three origins, so a request reaches the test's server
// whichever of them the repository uses.
VeltoraEnvironmentConfig environmentAt(const QUrl& origin) {
    return VeltoraEnvironmentConfig(AppEnvironment::development, origin, origin, origin);
}

// Shared set-up: a repository wired to its own server and an empty store. The members are built in
// the order they are declared, and each needs those above it: the environment reads the server's
// address, and the repository takes the client, the environment and the vault.
class AuthRepositoryTest : public ::testing::Test {
protected:
    // An empty origin means the fixture's own server. A derived fixture passes another address to
    // send the repository somewhere else.
    explicit AuthRepositoryTest(QUrl origin = {})
        : m_environment(environmentAt(origin.isEmpty() ? m_server.url("") : origin)) {}

    // Writes to the store directly, past the vault, so a test can begin with a session without
    // relying on the code that saves one.
    void storeSession(const QString& access, const QString& refresh) {
        m_storage.set(vault_keys::kAccessToken, access);
        m_storage.set(vault_keys::kRefreshToken, refresh);
    }
    // Keeps a missing key apart from an empty value: a missing one gives no value at all, an empty
    // one gives an optional that holds an empty text.
    std::optional<QString> stored(const char* key) const { return m_storage.value(QString::fromLatin1(key)); }

    ScriptedHttpServer m_server;
    test::InMemorySecureStorage m_storage;
    SecureVault m_vault{m_storage};
    VeltoraApiClient m_api{
        test::platformHttpTransports().defaultTransport(), m_vault, [] { return QStringLiteral("en"); },
        [] { return QStringLiteral("OTHER_OVERSEAS"); },   2s,      10ms};
    VeltoraEnvironmentConfig m_environment;
    // The official host is given separately from the origins. Requests can therefore go to the
    // local server while returned links are still judged against veltora.net.
    AuthRepository m_auth{m_api, m_environment, m_vault, QString::fromLatin1(kOfficialHost)};
};

TEST_F(AuthRepositoryTest, ASessionNeedsANonEmptyAccessToken) {
    // Three states in turn: nothing stored, an empty access token beside a refresh token, and a
    // full session. The middle one shows that a refresh token alone does not count as being signed
    // in.
    EXPECT_FALSE(test::runTask(m_auth.hasSentrelSession()));
    test::runTask(m_vault.saveSession("", "r1"));
    EXPECT_FALSE(test::runTask(m_auth.hasSentrelSession()));
    test::runTask(m_vault.saveSession("s1", "r1"));
    EXPECT_TRUE(test::runTask(m_auth.hasSentrelSession()));
}

TEST_F(AuthRepositoryTest, ASignInAnsweredAuthenticatedStoresBothTokens) {
    m_server.enqueue("POST", kLogin,
                     ScriptedResponse::json(
                         200, R"({"status":"authenticated","session_token":"s1","refresh_token":"r1"})"));

    // The quote in the password checks the escaping: it has to arrive as \" inside the JSON text.
    // The body is compared byte for byte, so the order of the fields counts as well.
    const auto challenge = test::runTask(m_auth.requestSentrelLogin("mei", "pa\"ss"));

    EXPECT_FALSE(challenge.has_value());
    EXPECT_EQ(stored(vault_keys::kAccessToken), "s1");
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r1");
    const auto sent = m_server.requests("POST", kLogin);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(
        sent[0].body,
        R"({"username":"mei","password":"pa\"ss","login_purpose":"WEB_ACCOUNT_2FA","client_context":"VELTORA_TOKEN_APP"})");
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
}

TEST_F(AuthRepositoryTest, ASecondFactorIsAChallengeAndStoresNothing) {
    m_server.enqueue("POST", kLogin,
                     ScriptedResponse::json(
                         200, R"({"status":"mfa_required","challenge_id":"c-1","expires_at":1700000300})"));

    const auto challenge = test::runTask(m_auth.requestSentrelLogin("mei", "pw"));

    // The challenge carries the typed name along with the id, because the later confirmation may
    // have no other source for the account name. Nothing is stored until the second factor is
    // confirmed.
    EXPECT_EQ(challenge, (SentrelLoginChallenge{"c-1", "mei"}));
    EXPECT_TRUE(m_storage.keys().isEmpty());
}

TEST_F(AuthRepositoryTest, MalformedAnswersAreAGeneralErrorAndStoreNothing) {
    struct Case {
        const char* path;
        QByteArray answer;
        const char* field;
    };
    // For expires_at the rows try a missing value, a text, a fraction, a number far beyond any
    // 64-bit integer (1e300) and null; none may be rounded or converted into a time. The other
    // rows leave out a field or give it the wrong type, for both sign-in calls.
    const Case cases[] = {
        {kLogin, R"({"status":"mfa_required","challenge_id":"c-1"})", "expires_at"},
        {kLogin, R"({"status":"mfa_required","challenge_id":"c-1","expires_at":"1700000300"})", "expires_at"},
        {kLogin, R"({"status":"mfa_required","challenge_id":"c-1","expires_at":1700000300.5})", "expires_at"},
        {kLogin, R"({"status":"mfa_required","challenge_id":"c-1","expires_at":1e300})", "expires_at"},
        {kLogin, R"({"status":"mfa_required","challenge_id":"c-1","expires_at":null})", "expires_at"},
        {kLogin, R"({"status":"mfa_required","expires_at":1700000300})", "challenge_id"},
        {kLogin, R"({"status":"mfa_required","challenge_id":7,"expires_at":1700000300})", "challenge_id"},
        {kLogin, R"({"status":"authenticated","session_token":"s1"})", "refresh_token"},
        {kLogin, R"({"status":"authenticated","session_token":null,"refresh_token":"r1"})", "session_token"},
        {kLoginMfa, R"({"ok":true,"refresh_token":"r1"})", "session_token"},
        {kLoginMfa, R"({"session_token":"s1","refresh_token":["r1"]})", "refresh_token"},
    };
    for (const Case& c : cases) {
        m_server.enqueue("POST", c.path, ScriptedResponse::json(200, c.answer));
        try {
            // Compares addresses, not text. That works because each row takes its path from the
            // constants above; a path written out as a literal in a row could take the wrong
            // branch.
            if (c.path == kLogin) {
                test::runTask(m_auth.requestSentrelLogin("mei", "pw"));
            } else {
                test::runTask(m_auth.confirmSentrelLogin(challengeNamed("c-1"), "123456"));
            }
            ADD_FAILURE() << "accepted " << c.answer.constData();
        } catch (const MalformedResponseError& error) {
            EXPECT_EQ(error.field(), c.field) << c.answer.constData();
        }
        // Checked after every row, since an answer with a good session_token and no refresh_token
        // could otherwise leave half a session behind.
        EXPECT_TRUE(m_storage.keys().isEmpty()) << c.answer.constData();
    }
}

TEST_F(AuthRepositoryTest, AnUnknownSignInStatusIsAnInvalidResponse) {
    // Tokens in the answer do not help without a known status: the first three rows carry both and
    // are still refused. The status has to match in case too, and a number is not a status.
    const QByteArray answers[] = {
        R"({"status":"pending","session_token":"s1","refresh_token":"r1"})",
        R"({"session_token":"s1","refresh_token":"r1"})",
        R"({"status":"AUTHENTICATED","session_token":"s1","refresh_token":"r1"})",
        R"({"status":1})",
    };
    for (const QByteArray& answer : answers) {
        m_server.enqueue("POST", kLogin, ScriptedResponse::json(200, answer));
        // The parts of a failure are its reference, its code and its HTTP status. The status is
        // empty here because the request itself succeeded with 200 and the repository rejected the
        // content.
        EXPECT_EQ(failureOf([&] { test::runTask(m_auth.requestSentrelLogin("mei", "pw")); }),
                  (Failure{"auth-state", "invalid_response", std::nullopt}))
            << answer.constData();
    }
    EXPECT_TRUE(m_storage.keys().isEmpty());
}

TEST_F(AuthRepositoryTest, AServiceRefusalReachesTheLoginScreenUnchanged) {
    m_server.enqueue("POST", kLogin,
                     ScriptedResponse::json(401, R"({"error":"invalid_credentials","error_id":"L-1"})"));

    // The service's error_id, error and HTTP status come through one to one as L-1,
    // invalid_credentials and 401, so the screen can tell a wrong password from other failures.
    EXPECT_EQ(failureOf([&] { test::runTask(m_auth.requestSentrelLogin("mei", "wrong")); }),
              (Failure{"L-1", "invalid_credentials", 401}));
    EXPECT_TRUE(m_storage.keys().isEmpty());
}

TEST_F(AuthRepositoryTest, ConfirmingTheSecondFactorStoresTheSession) {
    m_server.enqueue("POST", kLoginMfa,
                     ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));

    test::runTask(m_auth.confirmSentrelLogin(challengeNamed("c-1"), "042917"));

    // The code travels as text: as a number, 042917 would lose its leading zero.
    EXPECT_EQ(m_server.requests()[0].body, R"({"auth_challenge_id":"c-1","otp_code":"042917"})");
    EXPECT_EQ(stored(vault_keys::kAccessToken), "s2");
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r2");
}

TEST_F(AuthRepositoryTest, ARefreshReplacesBothTokens) {
    storeSession("s1", "r1");
    m_server.enqueue("POST", kRefresh,
                     ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));

    test::runTask(m_auth.refreshSentrelSession());

    const auto sent = m_server.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"r1"})");
    // The old access token s1 is in storage, yet it is not sent: a renewal has to work when that
    // token has expired, so the refresh token in the body is the sole proof.
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
    EXPECT_EQ(stored(vault_keys::kAccessToken), "s2");
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r2");
}

TEST_F(AuthRepositoryTest, ARefreshWithoutARefreshTokenAsksNothing) {
    // The first round leaves the key unwritten, the second stores an empty text. QString() is null
    // while the empty literal is not, which is how the loop tells them apart. Both end in the same
    // local failure, with no HTTP status because no request was made.
    for (const QString& refresh : {QString(), QStringLiteral("")}) {
        if (!refresh.isNull()) {
            m_storage.set(vault_keys::kRefreshToken, refresh);
        }
        EXPECT_EQ(failureOf([&] { test::runTask(m_auth.refreshSentrelSession()); }),
                  (Failure{"local-refresh-required", "authentication_required", std::nullopt}));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(AuthRepositoryTest, AFailedRefreshLeavesTheSessionAsItWas) {
    storeSession("s1", "r1");
    // The answers are used in the order they are queued. The first call meets a 401 with a general
    // code, which is not the service's verdict on the refresh token; the second gets a new access
    // token without a refresh token. Neither may change the stored pair, so s2 must not be saved
    // on its own.
    m_server.enqueue("POST", kRefresh, ScriptedResponse::json(401, R"({"error":"authentication_required"})"));
    m_server.enqueue("POST", kRefresh, ScriptedResponse::json(200, R"({"session_token":"s2"})"));

    EXPECT_EQ(failureOf([&] { test::runTask(m_auth.refreshSentrelSession()); }).code,
              "authentication_required");
    EXPECT_THROW(test::runTask(m_auth.refreshSentrelSession()), MalformedResponseError);

    EXPECT_EQ(stored(vault_keys::kAccessToken), "s1");
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r1");
}

// A refresh token is good for one use: a second use is taken for theft and ends the sign-in. Two
// callers renewing at once share one request, and its outcome, whatever it is.
TEST_F(AuthRepositoryTest, RenewalsAtOnceShareOneRequest) {
    storeSession("s1", "r1");
    m_server.enqueue("POST", kRefresh,
                     ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));
    // Both calls are made before either is waited for, so the second finds the first still under
    // way. One answer is queued for the two of them.
    auto first = m_auth.refreshSentrelSession();
    auto second = m_auth.refreshSentrelSession();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(m_server.requests("POST", kRefresh).size(), 1);
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r2");

    m_server.enqueue("POST", kRefresh, ScriptedResponse::json(503, R"({"error":"service_unavailable"})"));
    auto failing = m_auth.refreshSentrelSession();
    auto sharing = m_auth.refreshSentrelSession();
    EXPECT_EQ(failureOf([&] { test::runTask(std::move(failing)); }).code, "service_unavailable");
    EXPECT_EQ(failureOf([&] { test::runTask(std::move(sharing)); }).code, "service_unavailable");
    // The count runs over the whole test: one request for the pair that succeeded and one for the
    // pair that failed. Both callers of the failed pair got service_unavailable from that single
    // request.
    EXPECT_EQ(m_server.requests("POST", kRefresh).size(), 2);
    EXPECT_EQ(stored(vault_keys::kRefreshToken), "r2") << "any other failure leaves the session";

    // Once settled, the next renewal is a request of its own with the new token.
    m_server.enqueue("POST", kRefresh,
                     ScriptedResponse::json(200, R"({"session_token":"s3","refresh_token":"r3"})"));
    test::runTask(m_auth.refreshSentrelSession());
    // The failed renewal in between left r2 in place, so r2 is what the next request has to send.
    EXPECT_EQ(m_server.requests("POST", kRefresh).last().body, R"({"refresh_token":"r2"})");
}

// A refresh token the service refuses means the sign-in is over: the app signs out locally, as
// logout does, and every screen hears of it.
TEST_F(AuthRepositoryTest, ARefusedRefreshTokenSignsOutLocally) {
    storeSession("s1", "r1");
    // The account name belongs to the session and goes with it; the TOTP secret belongs to the
    // device and has to survive, or the user would lose their codes along with the sign-in.
    m_storage.set(vault_keys::kSessionAccount, "demo");
    m_storage.set(vault_keys::kTotpSecret, "JBFHX9CSUMMI2IFV");
    m_server.enqueue("POST", kRefresh,
                     ScriptedResponse::json(401, R"({"error":"refresh_token_invalid","error_id":"E-1"})"));
    int changes = 0;
    QObject::connect(&m_auth, &AuthRepository::sessionChanged, [&] { ++changes; });

    // The code refresh_token_invalid is what sets this apart from the failed renewals above, which
    // came with a 401 too but kept the session. The caller still gets the failure after the local
    // sign-out.
    const Failure failure = failureOf([&] { test::runTask(m_auth.refreshSentrelSession()); });
    EXPECT_EQ(failure.code, "refresh_token_invalid");
    EXPECT_EQ(failure.errorReference, "E-1");
    EXPECT_FALSE(test::runTask(m_auth.hasSentrelSession()));
    EXPECT_FALSE(stored(vault_keys::kRefreshToken));
    EXPECT_FALSE(stored(vault_keys::kSessionAccount));
    EXPECT_EQ(stored(vault_keys::kTotpSecret), "JBFHX9CSUMMI2IFV");
    // Exactly one signal for the whole sign-out, although several keys are removed.
    EXPECT_EQ(changes, 1);
}

// Whose session this is: the service's spelling of the name, else the name as typed.
TEST_F(AuthRepositoryTest, TheSessionRemembersItsAccount) {
    m_server.enqueue(
        "POST", kLogin,
        ScriptedResponse::json(
            200, R"({"status":"authenticated","session_token":"s1","refresh_token":"r1","username":"Mei"})"));
    // Typed as "  mei " but answered as "Mei": the service's spelling wins.
    test::runTask(m_auth.requestSentrelLogin("  mei ", "pw"));
    EXPECT_EQ(test::runTask(m_auth.sessionAccount()), "Mei");

    m_server.enqueue("POST", kLoginMfa,
                     ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));
    // This answer carries no username, so the name kept in the challenge is used and replaces
    // "Mei" from the sign-in before.
    test::runTask(m_auth.confirmSentrelLogin(SentrelLoginChallenge{"c-1", "ren"}, "123456"));
    EXPECT_EQ(test::runTask(m_auth.sessionAccount()), "ren");

    test::runTask(m_vault.clearSession());
    EXPECT_EQ(test::runTask(m_auth.sessionAccount()), std::nullopt);
}

TEST_F(AuthRepositoryTest, LogoutTellsTheServiceAndKeepsTheDeviceBinding) {
    storeSession("s1", "r1");
    m_storage.set(vault_keys::kDeviceId, "d-1");
    m_storage.set(vault_keys::kTotpSecret, "JBFHX9CSUMMI2IFV");
    m_server.enqueue("POST", kLogout, ScriptedResponse::json(200, R"({"ok":true})"));

    test::runTask(m_auth.logout());

    const auto sent = m_server.requests();
    ASSERT_EQ(sent.size(), 1);
    // Logout sends the refresh token in the body and the access token in the header, so both have
    // to be read before the local session is cleared.
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"r1"})");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer s1");
    QStringList left = m_storage.keys();
    left.sort();
    // The list is sorted because the store promises no order here; the expected keys therefore
    // have to be written in sorted order too.
    EXPECT_EQ(left, (QStringList{vault_keys::kDeviceId, vault_keys::kTotpSecret}));
}

TEST_F(AuthRepositoryTest, LogoutWithoutARefreshTokenSendsNull) {
    m_storage.set(vault_keys::kAccessToken, "s1");
    m_server.enqueue("POST", kLogout, ScriptedResponse::json(200, "{}"));

    test::runTask(m_auth.logout());

    // The field stays in the body as JSON null; it is neither left out nor sent as an empty text.
    EXPECT_EQ(m_server.requests()[0].body, R"({"refresh_token":null})");
    EXPECT_TRUE(m_storage.keys().isEmpty());
}

TEST_F(AuthRepositoryTest, LogoutSignsOutLocallyEvenWhenTheServiceRefuses) {
    struct Case {
        const char* name;
        std::optional<ScriptedResponse> answer;  // none: no access token, nothing is sent
        Failure expected;
    };
    // In the first row the service answers with an error, in the second the call fails before
    // anything is sent. The second relies on the first: its logout has emptied the store, so no
    // access token is left over.
    const Case cases[] = {
        {"service error",
         ScriptedResponse::json(500, R"({"error":"internal","error_id":"O-1"})"),
         {"O-1", "internal", 500}},
        {"no access token", std::nullopt, {"local-auth-required", "authentication_required", std::nullopt}},
    };
    for (const Case& c : cases) {
        if (c.answer) {
            storeSession("s1", "r1");
            m_server.enqueue("POST", kLogout, *c.answer);
        } else {
            m_storage.set(vault_keys::kRefreshToken, "r1");
        }
        EXPECT_EQ(failureOf([&] { test::runTask(m_auth.logout()); }), c.expected) << c.name;
        // The failure is reported, yet the session is gone: a service in trouble must not keep the
        // user signed in on this device.
        EXPECT_TRUE(m_storage.keys().isEmpty()) << c.name;
    }
}

// The account service is not there at all.
class UnreachableServiceTest : public AuthRepositoryTest {
protected:
    // The lambda's server is destroyed when the lambda returns, after its address has been copied
    // out, so nothing listens there any more. The fixture's own server still runs but is not the
    // one addressed.
    UnreachableServiceTest()
        : AuthRepositoryTest([] {
            ScriptedHttpServer gone;
            return gone.url("");
        }()) {}
};

TEST_F(UnreachableServiceTest, LogoutRemovesBothTokensThenReportsTheNetwork) {
    storeSession("s1", "r1");

    // The network failure has a fixed reference and no HTTP status, since no answer came. The
    // empty store shows that clearing the session does not wait for the service's consent.
    EXPECT_EQ(failureOf([&] { test::runTask(m_auth.logout()); }),
              (Failure{"network-unavailable", "network_unavailable", std::nullopt}));
    EXPECT_TRUE(m_storage.keys().isEmpty());
}

// Adds the page the user wants to open. It has a path and a two-part query, so a test can see what
// is kept of it.
class WebSsoTest : public AuthRepositoryTest {
protected:
    const QUrl m_target{"https://veltora.net/account/security?tab=devices&lang=zh-Hant"};
};

TEST_F(WebSsoTest, OnlyPathAndQueryTravelAndTheLinkComesBack) {
    storeSession("s1", "r1");
    m_server.enqueue(
        "POST", kTicket,
        ScriptedResponse::json(200, R"({"exchange_url":"https://veltora.net/sso/exchange?ticket=t-1"})"));

    const QUrl link = test::runTask(m_auth.createWebSsoUri(m_target));

    EXPECT_EQ(link, QUrl("https://veltora.net/sso/exchange?ticket=t-1"));
    const auto sent = m_server.requests();
    ASSERT_EQ(sent.size(), 1);
    // The scheme and host of the target are dropped and the query is kept with its path, so the
    // caller cannot steer the service to another host through this field.
    EXPECT_EQ(sent[0].body, R"({"target_path":"/account/security?tab=devices&lang=zh-Hant"})");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer s1");
}

TEST_F(WebSsoTest, AnExpiredSessionIsRefreshedOnceAndAskedAgain) {
    struct Case {
        const char* name;
        bool accessTokenStored;
    };
    // In the first round the service refuses s1, which leads to a renewal and a second ticket
    // request. In the second round the empty access token fails locally, so the renewal comes
    // before any ticket request and no 401 is queued.
    for (const Case& c : {Case{"expired on the service", true}, Case{"an empty access token here", false}}) {
        // Resets the session for each round; otherwise the second would start with the renewed
        // pair s2 and r2 from the first.
        test::runTask(m_vault.saveSession(c.accessTokenStored ? "s1" : "", "r1"));
        if (c.accessTokenStored) {
            m_server.enqueue("POST", kTicket,
                             ScriptedResponse::json(401, R"({"error":"authentication_required"})"));
        }
        m_server.enqueue("POST", kRefresh,
                         ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));
        m_server.enqueue("POST", kTicket,
                         ScriptedResponse::json(200, R"({"exchange_url":"https://veltora.net/sso/x"})"));

        EXPECT_EQ(test::runTask(m_auth.createWebSsoUri(m_target)), QUrl("https://veltora.net/sso/x"))
            << c.name;
        // The records of both rounds are in this list, so the last one is the request that
        // followed this round's renewal.
        const auto tickets = m_server.requests("POST", kTicket);
        ASSERT_FALSE(tickets.isEmpty());
        EXPECT_EQ(tickets.last().header("authorization"), "Bearer s2") << c.name;
        EXPECT_EQ(stored(vault_keys::kRefreshToken), "r2") << c.name;
    }
    EXPECT_EQ(m_server.requests("POST", kRefresh).size(), 2);
    // Two ticket requests in the first round and one in the second make three, with one renewal in
    // each round.
    EXPECT_EQ(m_server.requests("POST", kTicket).size(), 3);
}

TEST_F(WebSsoTest, ASecondRefusalReachesTheCallerWithoutAnotherRound) {
    storeSession("s1", "r1");
    // The service refuses every ticket and grants every renewal, so a repository without a limit
    // would go round for ever here. The expected course is ticket, renewal, ticket, and then the
    // second refusal goes to the caller.
    m_server.respondAlways(
        "POST", kTicket,
        ScriptedResponse::json(401, R"({"error":"authentication_required","error_id":"T-2"})"));
    m_server.respondAlways("POST", kRefresh,
                           ScriptedResponse::json(200, R"({"session_token":"s2","refresh_token":"r2"})"));

    EXPECT_EQ(failureOf([&] { test::runTask(m_auth.createWebSsoUri(m_target)); }),
              (Failure{"T-2", "authentication_required", 401}));
    EXPECT_EQ(m_server.requests("POST", kTicket).size(), 2);
    EXPECT_EQ(m_server.requests("POST", kRefresh).size(), 1);
}

TEST_F(WebSsoTest, FailuresOtherThanAnExpiredSessionArePassedOn) {
    struct Case {
        const char* name;
        ScriptedResponse ticket;
        std::optional<ScriptedResponse> refresh;
        Failure expected;
    };
    // The first row has no error_id, so the reference is made from the status, http-500. In the
    // second the caller gets the failure of the renewal, R-9, not the ticket's 401 that led to it.
    const Case cases[] = {
        {"service error, no refresh",
         ScriptedResponse::json(500, R"({"error":"internal"})"),
         std::nullopt,
         {"http-500", "internal", 500}},
        {"the refresh fails",
         ScriptedResponse::json(401, R"({"error":"authentication_required"})"),
         ScriptedResponse::json(401, R"({"error":"refresh_expired","error_id":"R-9"})"),
         {"R-9", "refresh_expired", 401}},
    };
    for (const Case& c : cases) {
        storeSession("s1", "r1");
        m_server.enqueue("POST", kTicket, c.ticket);
        if (c.refresh) {
            m_server.enqueue("POST", kRefresh, *c.refresh);
        }
        EXPECT_EQ(failureOf([&] { test::runTask(m_auth.createWebSsoUri(m_target)); }), c.expected) << c.name;
    }
    // One ticket request per row: neither a service error nor a failed renewal leads to a second
    // try. The code refresh_expired does not clear the session either, so s1 is still stored.
    EXPECT_EQ(m_server.requests("POST", kTicket).size(), 2);
    EXPECT_EQ(stored(vault_keys::kAccessToken), "s1");
}

TEST_F(WebSsoTest, TheLinkMustBeHttpsOnExactlyTheOfficialHost) {
    struct Case {
        QString exchangeUrl;
        bool accepted;
    };
    // Host names ignore case, so VELTORA.net passes. The refused rows cover a subdomain, plain
    // http, the official name as the start or the end of a longer one, another top-level domain,
    // and texts without an https host at all. A check by prefix, suffix or substring would let
    // some of them through.
    const Case cases[] = {
        {"https://veltora.net/sso/exchange?ticket=t", true},
        {"https://VELTORA.net/sso/exchange", true},
        {"https://account.veltora.net/sso/exchange", false},
        {"http://veltora.net/sso/exchange", false},
        {"https://veltora.net.example.org/sso", false},
        {"https://notveltora.net/sso", false},
        {"https://veltora.com/sso", false},
        {"/sso/exchange", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    // Stored once for the whole loop: a rejected link is no reason to end or renew the session.
    storeSession("s1", "r1");
    for (const Case& c : cases) {
        // The link is put into the JSON text without escaping, so a row must not contain a quote
        // or a backslash.
        const QByteArray answer = R"({"exchange_url":")" + c.exchangeUrl.toUtf8() + R"("})";
        m_server.enqueue("POST", kTicket, ScriptedResponse::json(200, answer));
        if (c.accepted) {
            // QUrl keeps host names in lower case, so the row with VELTORA.net gives the same host
            // as the first.
            EXPECT_EQ(test::runTask(m_auth.createWebSsoUri(m_target)).host(), "veltora.net")
                << answer.constData();
        } else {
            EXPECT_EQ(failureOf([&] { test::runTask(m_auth.createWebSsoUri(m_target)); }),
                      (Failure{"web-sso-origin", "invalid_response", std::nullopt}))
                << answer.constData();
        }
    }
}

TEST_F(WebSsoTest, AnAnswerWithoutALinkIsMalformed) {
    storeSession("s1", "r1");
    m_server.enqueue("POST", kTicket,
                     ScriptedResponse::json(200, R"({"exchange_uri":"https://veltora.net/sso"})"));

    // The field is named exchange_uri here, so the expected exchange_url is missing. That is a
    // malformed answer, unlike an empty link, which is reported as web-sso-origin.
    EXPECT_THROW(test::runTask(m_auth.createWebSsoUri(m_target)), MalformedResponseError);
}

TEST(SentrelLoginClientContext, IsThirtyTwoFreshUrlSafeCharacters) {
    // Letters, digits, underscore and hyphen need no escaping in a URL. The anchors make the
    // pattern check the whole length, not just a stretch of 32 characters inside a longer text.
    const QRegularExpression urlSafe("^[A-Za-z0-9_-]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString context = generateSentrelLoginClientContext();
        EXPECT_TRUE(urlSafe.match(context).hasMatch()) << context.toStdString();
        seen.insert(context);
    }
    // With 64 possible characters in 32 places, chance gives practically no repeat among 200
    // values; a smaller set means the generator repeats itself.
    EXPECT_EQ(seen.size(), 200);
}

}  // namespace
}  // namespace veltora
