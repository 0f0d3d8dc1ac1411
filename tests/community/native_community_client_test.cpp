/*
 * Drives NativeCommunityClient against a scripted server and checks its requests, its session and
 * its errors. A call that needs a session first trades the access token for a cookie and a CSRF
 * token at the exchange route, then sends the request itself; later calls reuse both until the
 * access token changes. The transport rewrites the official https address to the loopback server
 * and logs each request as the client built it, so tests can look at either side. Answers must be
 * scripted before the call that uses them.
 */
#include "app/community/native_community_client.h"

#include "app/community/community_argument_error.h"
#include "app/community/community_exchange_error.h"
#include "app/core/network/veltora_api_exception.h"
#include "tests/community/loopback_official_transport.h"
#include "tests/support/api_failure.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>
#include <QJsonArray>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

constexpr char kOfficialHost[] = "veltora.net";

using Failure = test::ApiFailure;
using test::failureOf;

// The session cookie comes second, behind an unrelated one, so the client has to search the
// Set-Cookie values by name. The CSRF token travels in the body, not in a header.
ScriptedResponse exchangeAnswer(const QByteArray& cookie, const QByteArray& csrf) {
    ScriptedResponse answer = ScriptedResponse::json(200, R"({"ok":true,"csrf":")" + csrf + R"("})");
    answer.headers = {
        {"Set-Cookie", "pmq_locale=en; Path=/; Secure"},
        {"Set-Cookie", "pmq_community_session=" + cookie + "; Path=/api/community/; HttpOnly; Secure"}};
    return answer;
}

class NativeCommunityClientTest : public ::testing::Test {
protected:
    // The reader looks at m_accessToken each time the client calls it, so a test changes the
    // signed-in user by assigning the member, without building a new client. It captures the
    // fixture, which outlives the clients that the tests hold as locals.
    std::unique_ptr<NativeCommunityClient> makeClient(NativeCommunityClient::Limits limits = {}) {
        // A copy: g++ 12 moves from a member named in co_return.
        auto reader = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = m_accessToken;
            co_return token;
        };
        return std::make_unique<NativeCommunityClient>(
            QUrl("https://veltora.net"), kOfficialHost, reader,
            std::make_unique<test::LoopbackOfficialTransport>(m_server, m_log), limits);
    }

    // Runs the coroutine to its end, so an error of the client leaves this call as an ordinary
    // exception that a test can catch.
    QJsonObject get(NativeCommunityClient& client, const QString& path,
                    CommunityAuth auth = CommunityAuth::Anonymous) {
        return test::runTask(client.get(path, auth));
    }
    QJsonObject post(NativeCommunityClient& client, const QString& path, JsonPayload body = {}) {
        return test::runTask(client.post(path, std::move(body)));
    }

    ScriptedHttpServer m_server;
    // Shared with the transports, so the log can still be read after a client and its transport
    // are gone.
    std::shared_ptr<test::LoopbackOfficialTransport::Log> m_log =
        std::make_shared<test::LoopbackOfficialTransport::Log>();
    // Empty stands for a signed-out user. Tests change it between calls to play a sign-out or a
    // change of user.
    std::optional<QString> m_accessToken{QStringLiteral("access-1")};
};

TEST(NativeCommunityClientOrigin, OnlyTheOfficialHttpsOriginIsAccepted) {
    // The origin must match exactly: even ":443", the default port of https, is refused, as are
    // user info, a subdomain and plain http.
    const char* refused[] = {
        "http://veltora.net",
        "https://veltora.net:443",
        "https://veltora.net:8443",
        "https://user@veltora.net",
        "https://evil.example",
        "https://sub.veltora.net",
        "not a url",
    };
    auto reader = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    for (const char* origin : refused) {
        try {
            // The check sits in the constructor, before any use of the transport, which is why a
            // null transport will do here.
            NativeCommunityClient client(QUrl(origin), kOfficialHost, reader, nullptr);
            ADD_FAILURE() << origin << " was accepted";
        } catch (const CommunityArgumentError& error) {
            EXPECT_STREQ(error.what(), "Community requires the official HTTPS origin") << origin;
        }
    }
    EXPECT_NO_THROW(NativeCommunityClient(QUrl("https://veltora.net"), kOfficialHost, reader, nullptr));
}

TEST_F(NativeCommunityClientTest, HeadersFollowTheSessionAndTheMethod) {
    m_server.respondAlways("GET", "/api/community/topics", ScriptedResponse::json(200, R"({"ok":true})"));
    // One exchange is scripted although three calls follow, since the session made for the POST
    // also serves the GET after it.
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("c1", "t1"));
    m_server.respondAlways("POST", "/api/community/reports", ScriptedResponse::json(200, R"({"ok":true})"));
    auto client = makeClient();

    get(*client, "/api/community/topics");
    // This POST finds no session and so sends two requests: the exchange, then the report with the
    // new cookie and CSRF token.
    post(*client, "/api/community/reports", {{"details", "x"}});
    get(*client, "/api/community/topics");

    const auto anonymous = m_server.requests("GET", "/api/community/topics");
    ASSERT_EQ(anonymous.size(), 2);
    // The first GET goes out before the exchange and carries neither cookie nor token. The second
    // one is asked for in the same anonymous way, yet it sends the cookie, because a session
    // exists by then.
    EXPECT_FALSE(anonymous[0].hasHeader("Cookie"));
    EXPECT_FALSE(anonymous[0].hasHeader("X-CSRF-Token"));
    EXPECT_EQ(anonymous[0].header("Accept"), "application/json");
    EXPECT_EQ(anonymous[0].header("Content-Type"), "application/json; charset=utf-8");
    // The cookie found among others, without its attributes; never the CSRF token on a GET.
    EXPECT_EQ(anonymous[1].header("Cookie"), "pmq_community_session=c1");
    EXPECT_FALSE(anonymous[1].hasHeader("X-CSRF-Token"));

    const auto exchanges = m_server.requests("POST", "/api/community/auth/exchange");
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges[0].body, R"({"game_session_token":"access-1"})");
    // The access token goes in the body of the exchange, which itself runs without a session
    // cookie.
    EXPECT_FALSE(exchanges[0].hasHeader("Cookie"));
    const auto reports = m_server.requests("POST", "/api/community/reports");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].header("Cookie"), "pmq_community_session=c1");
    EXPECT_EQ(reports[0].header("X-CSRF-Token"), "t1");
    EXPECT_EQ(reports[0].body, R"({"details":"x"})");
}

TEST_F(NativeCommunityClientTest, TheSessionCookieIsFoundInAnyJoinedForm) {
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray expected;
    };
    // The name must be found at the start of a header value and also after a comma inside one.
    // What follows the first semicolon of the cookie, such as Path, is left out of the Cookie
    // header.
    const Case cases[] = {
        {"two headers",
         {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "pmq_community_session=v2; Path=/; HttpOnly"}},
         "pmq_community_session=v2"},
        {"one header joined with a comma",
         {{"Set-Cookie", "a=1; Path=/, pmq_community_session=v3; Secure"}},
         "pmq_community_session=v3"},
        {"first and alone", {{"Set-Cookie", "pmq_community_session=v4"}}, "pmq_community_session=v4"},
        // A name that merely ends the same way is another cookie.
        {"look-alike name",
         {{"Set-Cookie", "xpmq_community_session=no; Path=/"}, {"Set-Cookie", "pmq_community_session=v5"}},
         "pmq_community_session=v5"},
    };
    for (const Case& c : cases) {
        // A server and a client of its own for each case, since a client keeps its session and
        // would not run a second exchange for the next cookie form.
        ScriptedHttpServer server;
        ScriptedResponse answer = ScriptedResponse::json(200, R"({"ok":true,"csrf":"t"})");
        answer.headers = c.headers;
        server.enqueue("POST", "/api/community/auth/exchange", answer);
        server.respondAlways("GET", "/api/community/session", ScriptedResponse::json(200, R"({"ok":true})"));
        auto reader = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("a"); };
        NativeCommunityClient client(QUrl("https://veltora.net"), kOfficialHost, reader,
                                     std::make_unique<test::LoopbackOfficialTransport>(server, m_log));
        // The authenticated mode forces the exchange before this GET; in the anonymous mode no
        // session would exist and no cookie would be sent.
        test::runTask(client.get("/api/community/session", CommunityAuth::Authenticated));
        const auto sessions = server.requests("GET", "/api/community/session");
        ASSERT_EQ(sessions.size(), 1) << c.name;
        EXPECT_EQ(sessions[0].header("Cookie"), c.expected) << c.name;
    }
}

TEST_F(NativeCommunityClientTest, RoutesOutsideTheBoardAreRefusedBeforeAnyRequest) {
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("c", "t"));
    auto client = makeClient();
    // Among these are a host hidden behind a double slash, full addresses, even one with the
    // official host, parent steps both plain and percent-encoded, and "/api/communityx", which
    // shares the prefix only up to the missing slash.
    const char* paths[] = {
        "//other.host/api/community/topics",       "/api/account/management/profile",
        "https://evil.example/api/community/x",    "/api/community/../account/logout",
        "/api/community/%2e%2e/account",           "/api/communityx/topics",
        "http://veltora.net/api/community/topics",
    };
    for (const char* path : paths) {
        // Both methods are tried, as a GET is refused straight away while a POST may first obtain
        // a session. The client is kept through the loop, so one scripted exchange is enough.
        for (bool posting : {false, true}) {
            try {
                if (posting) {
                    post(*client, path);
                } else {
                    get(*client, path);
                }
                // ADD_FAILURE records the failure and goes on, so one accepted route does not hide
                // the result of the others.
                ADD_FAILURE() << path << " was sent";
            } catch (const CommunityArgumentError& error) {
                EXPECT_STREQ(error.what(), "Invalid community route") << path;
            } catch (const std::exception& error) {
                ADD_FAILURE() << path << ": " << error.what();
            }
        }
    }
    // A POST authenticates first, so an exchange may go out; nothing reaches another route.
    for (const auto& request : m_server.requests()) {
        EXPECT_EQ(request.path, "/api/community/auth/exchange");
    }
    // The server sees rewritten addresses, while the log holds the ones the client built, so a
    // request meant for another route shows here as well.
    for (const QNetworkRequest& sent : m_log->sent) {
        EXPECT_EQ(sent.url().path(), "/api/community/auth/exchange");
    }
}

TEST_F(NativeCommunityClientTest, AnotherAccessTokenStartsANewSession) {
    // The two exchanges are answered in this order: the first user gets cookie "first" with t1,
    // the second gets "second" with t2.
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("first", "t1"));
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("second", "t2"));
    m_server.respondAlways("POST", "/api/community/topics", ScriptedResponse::json(200, R"({"ok":true})"));
    m_server.respondAlways("GET", "/api/community/topics", ScriptedResponse::json(200, R"({"ok":true})"));
    auto client = makeClient();

    post(*client, "/api/community/topics");
    m_accessToken.reset();  // signed out
    get(*client, "/api/community/topics");
    // The anonymous GET was enough to drop the session: the client compares the access token on
    // that call too, so the old cookie is not sent for a signed-out user.
    EXPECT_FALSE(client->hasSession());
    m_accessToken = QStringLiteral("access-2");  // another user signed in
    post(*client, "/api/community/topics");

    const auto lists = m_server.requests("GET", "/api/community/topics");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_FALSE(lists[0].hasHeader("Cookie"));
    const auto exchanges = m_server.requests("POST", "/api/community/auth/exchange");
    // One exchange for each access token; the sign-out in between causes none, because an
    // anonymous GET needs no session.
    ASSERT_EQ(exchanges.size(), 2);
    EXPECT_EQ(exchanges[1].body, R"({"game_session_token":"access-2"})");
    const auto posts = m_server.requests("POST", "/api/community/topics");
    ASSERT_EQ(posts.size(), 2);
    // Cookie and CSRF token have to change together, or the second user's request would mix two
    // sessions.
    EXPECT_EQ(posts[1].header("Cookie"), "pmq_community_session=second");
    EXPECT_EQ(posts[1].header("X-CSRF-Token"), "t2");
}

TEST_F(NativeCommunityClientTest, AnyAnswerMayReplaceTheCsrfToken) {
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("c", "t1"));
    m_server.enqueue("GET", "/api/community/session",
                     ScriptedResponse::json(200, R"({"ok":true,"csrf":"t2"})"));
    m_server.respondAlways("POST", "/api/community/reports", ScriptedResponse::json(200, R"({"ok":true})"));
    auto client = makeClient();

    get(*client, "/api/community/session", CommunityAuth::Authenticated);
    // The exchange gave t1 and the GET answered with t2. This POST must send t2 and reuse the
    // session, so the count of exchanges stays at one.
    post(*client, "/api/community/reports");

    const auto reports = m_server.requests("POST", "/api/community/reports");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].header("X-CSRF-Token"), "t2");
    EXPECT_EQ(m_server.requests("POST", "/api/community/auth/exchange").size(), 1);
}

TEST_F(NativeCommunityClientTest, RefusalsAndBrokenExchangesGiveTheirErrors) {
    struct Case {
        const char* name;
        ScriptedResponse exchange;
        ScriptedResponse answer;
        // Holds the name of the failing operation, the error code and the HTTP status; the status
        // is empty when the failure is about the content of the answer and not a refusal by the
        // server.
        Failure expected;
    };
    const ScriptedResponse good = exchangeAnswer("c", "t");
    // Each of these two broken exchanges lacks one half of a session. Both halves are needed, so
    // either gap fails with invalid_response although the status is 200.
    ScriptedResponse noCsrf = ScriptedResponse::json(200, R"({"ok":true})");
    noCsrf.headers = {{"Set-Cookie", "pmq_community_session=c"}};
    const ScriptedResponse noCookie = ScriptedResponse::json(200, R"({"ok":true,"csrf":"t"})");
    // An answer counts as success only with ok set to true: status 200 without it fails as
    // request_failed with 200. An error code that is a number is given as text, so 7 becomes "7".
    // An exchange refused by the server is reported like any refused request, with its code and
    // 401, while one that succeeds but lacks a part has the operation name community-exchange.
    const Case cases[] = {
        {"200 with ok false",
         good,
         ScriptedResponse::json(200, R"({"ok":false,"error":"topic_locked"})"),
         {"community-request", "topic_locked", 200}},
        {"500 without an error code",
         good,
         ScriptedResponse::json(500, R"({"ok":false})"),
         {"community-request", "request_failed", 500}},
        {"200 without ok",
         good,
         ScriptedResponse::json(200, R"({})"),
         {"community-request", "request_failed", 200}},
        {"an error code that is no text",
         good,
         ScriptedResponse::json(403, R"({"ok":false,"error":7})"),
         {"community-request", "7", 403}},
        {"a list instead of an object",
         good,
         ScriptedResponse::json(200, R"([1,2])"),
         {"community-response", "invalid_response", std::nullopt}},
        {"an exchange without csrf", noCsrf, good, {"community-exchange", "invalid_response", std::nullopt}},
        {"an exchange without the cookie",
         noCookie,
         good,
         {"community-exchange", "invalid_response", std::nullopt}},
        {"a refused exchange",
         ScriptedResponse::json(401, R"({"ok":false,"error":"authentication_required"})"),
         good,
         {"community-request", "authentication_required", 401}},
    };
    for (const Case& c : cases) {
        ScriptedHttpServer server;
        server.enqueue("POST", "/api/community/auth/exchange", c.exchange);
        // Where the exchange fails, this answer stays unused; the expected failure then shows that
        // the client stopped before the report.
        server.enqueue("POST", "/api/community/reports", c.answer);
        auto reader = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("a"); };
        NativeCommunityClient client(QUrl("https://veltora.net"), kOfficialHost, reader,
                                     std::make_unique<test::LoopbackOfficialTransport>(server, m_log));
        EXPECT_EQ(failureOf([&] { test::runTask(client.post("/api/community/reports", {})); }), c.expected)
            << c.name;
    }
}

TEST_F(NativeCommunityClientTest, WithoutAnAccessTokenNothingIsSent) {
    // A missing token and an empty one are treated alike: both mean that nobody is signed in.
    for (const std::optional<QString>& token :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        m_accessToken = token;
        auto client = makeClient();
        EXPECT_EQ(failureOf([&] { post(*client, "/api/community/reports"); }),
                  (Failure{"community-session", "authentication_required", std::nullopt}));
        // The authenticated GET fails in the same way as the POST, as both need a session and the
        // token is checked before an exchange is tried.
        EXPECT_EQ(failureOf([&] { get(*client, "/api/community/session", CommunityAuth::Authenticated); }),
                  (Failure{"community-session", "authentication_required", std::nullopt}));
    }
    // Not even an exchange went out, so the error comes from the client and not from an answer.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(NativeCommunityClientTest, BodiesThatAreNotUtf8JsonAreFormatErrors) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
    };
    // The 502 page gives a format error and not a refused request with its status, so the body is
    // parsed before the status is judged. The last body begins with a complete object, and the
    // text after it must still make the parse fail.
    const Case cases[] = {
        {"invalid UTF-8", ScriptedResponse::json(200, "{\"ok\":true,\"x\":\"\xff\xfe\"}")},
        {"an HTML error page",
         ScriptedResponse::withContentType(502, "text/html", "<html>bad gateway</html>")},
        {"an empty body", ScriptedResponse::json(200, "")},
        {"two values", ScriptedResponse::json(200, R"({"ok":true}],[{})")},
    };
    for (const Case& c : cases) {
        m_server.enqueue("GET", "/api/community/topics", c.answer);
        // The default mode is anonymous, so no exchange is needed and the scripted body is the
        // first answer the client reads.
        auto client = makeClient();
        try {
            get(*client, "/api/community/topics");
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const CommunityExchangeError& error) {
            EXPECT_EQ(error.kind(), CommunityExchangeError::Kind::Format) << c.name;
        }
    }
}

TEST_F(NativeCommunityClientTest, EveryStageOfTheExchangeIsBounded) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
        CommunityExchangeError::Kind expected;
        // Only the limit a case is about is short: a loaded machine may take a while for the rest.
        std::chrono::milliseconds headLimit{10s};
        // A row that names no limits keeps 10 s for both. The values stand in the order head,
        // body, so the case about a slow body has to write the 10 s head limit as well.
        std::chrono::milliseconds bodyLimit{10s};
    };
    ScriptedResponse slowHead = ScriptedResponse::json(200, R"({"ok":true})");
    // Both slow answers pause for 3 s, ten times the 300 ms limit of their case and well under the
    // 10 s of the other stage, so the timeout can come only from the stage under test.
    slowHead.delayBeforeHead = 3s;
    ScriptedResponse slowBody = ScriptedResponse::json(200, R"({"ok":true})");
    slowBody.delayBeforeBody = 3s;
    // Valid JSON of more than 300,000 bytes against a cap of 100,000, so its size is the one
    // reason to refuse it.
    const ScriptedResponse flood =
        ScriptedResponse::json(200, "{\"ok\":true,\"x\":\"" + QByteArray(300'000, 'a') + "\"}");
    ScriptedResponse dropped = ScriptedResponse::json(200, R"({"ok":true})");
    // The head arrives in full and the connection ends before the body does, which must read as a
    // transport error and not as a short or empty answer.
    dropped.dropConnectionAfterHead = true;
    const Case cases[] = {
        {"no head in time", slowHead, CommunityExchangeError::Kind::Timeout, 300ms},
        {"a body that does not end", slowBody, CommunityExchangeError::Kind::Timeout, 10s, 300ms},
        {"a body over the cap", flood, CommunityExchangeError::Kind::BodyTooLarge},
        {"a connection closed mid-body", dropped, CommunityExchangeError::Kind::Transport},
    };
    for (const Case& c : cases) {
        NativeCommunityClient::Limits limits;
        limits.head = c.headLimit;
        limits.body = c.bodyLimit;
        limits.maxBodyBytes = 100'000;
        ScriptedHttpServer server;
        server.enqueue("GET", "/api/community/topics", c.answer);
        auto reader = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        NativeCommunityClient client(QUrl("https://veltora.net"), kOfficialHost, reader,
                                     std::make_unique<test::LoopbackOfficialTransport>(server, m_log),
                                     limits);
        try {
            // The 20 s given to the task outlast either limit of the client, so the error comes
            // from the client and not from the test's own wait.
            test::runTask(client.get("/api/community/topics"), 20s);
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const CommunityExchangeError& error) {
            EXPECT_EQ(error.kind(), c.expected) << c.name << ": " << error.what();
        }
    }
}

TEST_F(NativeCommunityClientTest, RedirectsAreNotFollowed) {
    // The body says ok, so the 302 status alone must make the request fail.
    ScriptedResponse moved = ScriptedResponse::json(302, R"({"ok":true})");
    moved.headers = {{"Location", "/api/community/elsewhere"}};
    m_server.enqueue("GET", "/api/community/topics", moved);
    // The target would answer with success, so a client that followed the redirect would return
    // normally and fail the checks below.
    m_server.respondAlways("GET", "/api/community/elsewhere", ScriptedResponse::json(200, R"({"ok":true})"));
    auto client = makeClient();

    EXPECT_EQ(failureOf([&] { get(*client, "/api/community/topics"); }),
              (Failure{"community-request", "request_failed", 302}));
    EXPECT_TRUE(m_server.requests("GET", "/api/community/elsewhere").isEmpty());
}

TEST_F(NativeCommunityClientTest, AClosedClientHoldsNoSessionAndSendsNothing) {
    m_server.enqueue("POST", "/api/community/auth/exchange", exchangeAnswer("c", "t"));
    m_server.respondAlways("GET", "/api/community/session", ScriptedResponse::json(200, R"({"ok":true})"));
    auto client = makeClient();
    get(*client, "/api/community/session", CommunityAuth::Authenticated);
    // Shows that a session existed before close(); without this, the check after it would also
    // pass for a client that had never signed in.
    ASSERT_TRUE(client->hasSession());

    client->close();

    EXPECT_FALSE(client->hasSession());
    // This GET is anonymous and needs no session, so the refusal comes from the closed client and
    // not from a missing sign-in.
    EXPECT_THROW(get(*client, "/api/community/session"), CommunityExchangeError);
    // The one request is the GET sent before close().
    EXPECT_EQ(m_server.requests("GET", "/api/community/session").size(), 1);
}

}  // namespace
}  // namespace veltora
