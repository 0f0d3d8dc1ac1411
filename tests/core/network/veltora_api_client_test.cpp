/*
 * Runs the API client against local servers and checks what it sends, how an answer becomes a JSON
 * object or a single error, and when a request is tried again. A call passes from the fixture's
 * helpers through the client and the recording transport to the scripted server; a raw socket
 * server steps in where a connection must be cut or a body must break its limits. Errors are
 * compared as a reference, a code and an optional HTTP status. Request counts matter as much as
 * results, since a GET may be tried twice and a POST just once.
 */
#include "app/core/network/veltora_api_client.h"

#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "tests/support/api_failure.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/recording_transport.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "toolkit/platform/platform_service_error.h"

#include <gtest/gtest.h>
#include <QNetworkRequest>
#include <QTcpSocket>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

using Failure = test::ApiFailure;
using test::failureOf;

class VeltoraApiClientTest : public ::testing::Test {
protected:
    // The 10 ms retry delay keeps repeated GETs short. The locale is handed over as a callback
    // that reads the fixture, so a test can change m_locale after the client has been built.
    VeltoraApiClient client(std::chrono::milliseconds timeout = 2s,
                            std::chrono::milliseconds retryDelay = 10ms,
                            BodyLimits bodyLimits = VeltoraApiClient::kDefaultBodyLimits) {
        // Returned as a temporary, the client is constructed directly in the caller's variable and
        // needs neither copy nor move.
        return VeltoraApiClient(
            m_transport, m_vault, [this] { return m_locale; },
            [] { return QStringLiteral("OTHER_OVERSEAS"); }, timeout, retryDelay, bodyLimits);
    }

    // Blocks until the call is over; a failure comes out as an exception, which failureOf or a try
    // block in the test picks up.
    QJsonObject get(VeltoraApiClient& api, const QString& path,
                    Authenticated authenticated = Authenticated::No) {
        return test::runTask(api.get(m_server.url(path), authenticated));
    }
    QJsonObject post(VeltoraApiClient& api, const QString& path, JsonPayload payload) {
        return test::runTask(api.post(m_server.url(path), std::move(payload)));
    }

    ScriptedHttpServer m_server;
    test::InMemorySecureStorage m_storage;
    // Has to stay below m_storage, which it is built on.
    SecureVault m_vault{m_storage};
    test::RecordingTransport m_transport;
    QString m_locale{QStringLiteral("zh-Hant")};
};

// Stands for no usable answer. It carries no status even when the server sent one, as with a 500
// whose body is HTML.
const Failure kNetworkUnavailable{"network-unavailable", "network_unavailable", std::nullopt};
// Stands for a body that is valid JSON but not an object, whatever its status.
const Failure kResponseShape{"response-shape", "invalid_response", std::nullopt};

TEST_F(VeltoraApiClientTest, SendsTheFiveHeadersInOrderThenTheBearerToken) {
    m_storage.set(vault_keys::kAccessToken, "token-1");
    m_server.respondAlways("GET", "/api/account/management/profile", ScriptedResponse::json(200, "{}"));
    auto api = client();

    get(api, "/api/account/management/profile", Authenticated::Yes);
    // Changed between two calls of the same client, to show that the locale is not fixed when the
    // client is built.
    m_locale = "ja";
    get(api, "/api/account/management/profile");

    ASSERT_EQ(m_transport.sent().size(), 2);
    // The order is checked on the request handed to the transport, the values further down on what
    // reached the server.
    const QList<QByteArray> expectedOrder{
        "accept",       "content-type", "Accept-Language", "X-VELTORA-Legal-Region", "X-VELTORA-API-Version",
        "authorization"};
    EXPECT_EQ(m_transport.sent()[0].rawHeaderList(), expectedOrder);
    const auto arrived = m_server.requests();
    ASSERT_EQ(arrived.size(), 2);
    EXPECT_EQ(arrived[0].header("accept"), "application/json");
    EXPECT_EQ(arrived[0].header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(arrived[0].header("Accept-Language"), "zh-Hant");
    EXPECT_EQ(arrived[0].header("X-VELTORA-Legal-Region"), "OTHER_OVERSEAS");
    EXPECT_EQ(arrived[0].header("X-VELTORA-API-Version"), "1");
    EXPECT_EQ(arrived[0].header("authorization"), "Bearer token-1");
    // The locale is asked for at each request; an unauthenticated call carries no token.
    EXPECT_EQ(arrived[1].header("Accept-Language"), "ja");
    EXPECT_FALSE(arrived[1].hasHeader("authorization"));
}

TEST_F(VeltoraApiClientTest, PostsTheFieldsAsJsonInTheOrderGiven) {
    m_server.enqueue("POST", "/api/account/login",
                     ScriptedResponse::json(200, R"({"status":"authenticated"})"));
    auto api = client();

    const QJsonObject answer = post(
        api, "/api/account/login",
        {{"username", "mei"}, {"password", "p\"ä"}, {"remember", true}, {"refresh_token", QJsonValue::Null}});

    EXPECT_EQ(answer.value("status").toString(), "authenticated");
    // The fields keep the order given, which a QJsonObject would not do since it sorts its keys.
    // The quote is escaped, ä goes out as UTF-8 and not as an escape sequence, and the null field
    // is sent, not dropped.
    EXPECT_EQ(m_server.requests()[0].body,
              QByteArray(R"({"username":"mei","password":"p\"ä","remember":true,"refresh_token":null})"));
}

TEST_F(VeltoraApiClientTest, AuthenticatedCallWithoutATokenSendsNothing) {
    // A missing token and an empty one must end the same way, before anything is sent.
    const std::optional<QString> stored[] = {std::nullopt, QString()};
    for (const auto& token : stored) {
        if (token) {
            m_storage.set(vault_keys::kAccessToken, *token);
        }
        auto api = client();
        const Failure failure =
            failureOf([&] { get(api, "/api/account/management/profile", Authenticated::Yes); });
        EXPECT_EQ(failure, (Failure{"local-auth-required", "authentication_required", std::nullopt}));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(VeltoraApiClientTest, AVaultFailureReachesTheCallerUnchanged) {
    m_storage.failAll("keychain_locked");
    auto api = client();

    try {
        get(api, "/api/account/management/profile", Authenticated::Yes);
        // Reached only when the call returns normally; a different exception type would pass the
        // handler below and fail the test by itself.
        ADD_FAILURE() << "the call succeeded";
    } catch (const toolkit::PlatformServiceError& error) {
        EXPECT_EQ(error.code(), "keychain_locked");
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(VeltoraApiClientTest, SuccessfulAnswersAreTheirObject) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // In the last row "ok" holds the text "false". Only a boolean false marks a failure, so this
    // still counts as success.
    const Case cases[] = {
        {"ok true", 200, R"({"ok":true,"device_id":"d-1"})"},
        {"no ok at all", 201, R"({"device_id":"d-1"})"},
        {"ok that is not a boolean", 200, R"({"ok":"false","device_id":"d-1"})"},
    };
    auto api = client();
    for (const Case& c : cases) {
        m_server.enqueue("POST", "/api/x", ScriptedResponse::json(c.status, c.body));
        const QJsonObject answer = post(api, "/api/x", {});
        EXPECT_EQ(answer.value("device_id").toString(), "d-1") << c.name;
    }
}

TEST_F(VeltoraApiClientTest, FailedAnswersBecomeOneErrorWithAStableCode) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        Failure expected;
    };
    // The reference is error_id where the answer has one and otherwise "http-" with the status: a
    // 401 with an empty object gives http-401. The code is the error field, or request_failed when
    // that is absent or null. Numbers are written out in full, so 12345678901 must not be
    // shortened or put in exponent form.
    const Case cases[] = {
        {"ok false with a code",
         ScriptedResponse::json(200, R"({"ok":false,"error":"rate_limited"})"),
         {"http-200", "rate_limited", 200}},
        {"service reference",
         ScriptedResponse::json(200, R"({"ok":false,"error":"rate_limited","error_id":"E-9"})"),
         {"E-9", "rate_limited", 200}},
        {"numbers in decimal",
         ScriptedResponse::json(409, R"({"error_id":12345678901,"error":7})"),
         {"12345678901", "7", 409}},
        {"no code", ScriptedResponse::json(401, "{}"), {"http-401", "request_failed", 401}},
        {"null fields",
         ScriptedResponse::json(404, R"({"error":null,"error_id":null})"),
         {"http-404", "request_failed", 404}},
        {"POST 503 is not repeated",
         ScriptedResponse::json(503, R"({"error":"unavailable"})"),
         {"http-503", "unavailable", 503}},
        {"a JSON list", ScriptedResponse::json(200, "[1,2]"), kResponseShape},
        {"a JSON text", ScriptedResponse::json(200, R"("done")"), kResponseShape},
        {"a list under an error status", ScriptedResponse::json(500, "[]"), kResponseShape},
        {"204 without a body", ScriptedResponse::json(204, ""), kNetworkUnavailable},
        {"500 HTML", ScriptedResponse::withContentType(500, "text/html", "<html>oops</html>"),
         kNetworkUnavailable},
        {"truncated JSON", ScriptedResponse::json(200, R"({"ok":tr)"), kNetworkUnavailable},
        {"two values", ScriptedResponse::json(200, "{} {}"), kNetworkUnavailable},
    };
    auto api = client();
    for (const Case& c : cases) {
        m_server.enqueue("POST", "/api/x", c.response);
        EXPECT_EQ(failureOf([&] { post(api, "/api/x", {}); }), c.expected) << c.name;
    }
    // One request per row shows that no POST was repeated, not even after the 503 or the HTML
    // page, which would make a GET try again.
    EXPECT_EQ(m_server.requests().size(), std::size(cases));
}

TEST_F(VeltoraApiClientTest, DecodesTheBodyByItsDeclaredCharset) {
    struct Case {
        QByteArray contentType;
        QByteArray name;  // the bytes of the "name" value in the answer
        // Empty when the bytes do not fit the charset or the charset is unknown; the call then
        // fails as if no answer had come.
        std::optional<QString> decoded;
    };
    // JSON types without a charset are read as UTF-8, and a declared charset wins: the single byte
    // E9 is é in ISO-8859-1, and 80 is the euro sign in windows-1252. A lone C3 is half a UTF-8
    // character and is refused, not replaced.
    const Case cases[] = {
        {"application/json", "\xC3\xA9t\xC3\xA9", QString::fromUtf8("été")},
        {"application/json; charset=utf-8", "\xE6\x97\xA5", QString::fromUtf8("日")},
        {"application/json; charset=\"UTF-8\"", "\xC3\xA9", QString::fromUtf8("é")},
        {"application/problem+json", "\xC3\xA9", QString::fromUtf8("é")},
        {"application/json; charset=ISO-8859-1", "\xE9", QString::fromUtf8("é")},
        {"application/json;charset=windows-1252", "\x80", QString::fromUtf8("€")},
        {"application/json; charset=Shift_JIS", "\x93\xFA\x96\x7B", QString::fromUtf8("日本")},
        // Without a charset anything but JSON is Latin-1, even when it was written in UTF-8.
        {"text/plain", "\xC3\xA9", QString::fromUtf8("Ã©")},
        {"application/json", "\xFF\xFE", std::nullopt},
        {"application/json; charset=utf-8", "\xC3", std::nullopt},
        {"application/json; charset=no-such-charset", "a", std::nullopt},
    };
    auto api = client();
    for (const Case& c : cases) {
        // The bytes are placed between the quotes as they are, so a new row must not contain a
        // quote or backslash byte.
        m_server.enqueue(
            "POST", "/api/x",
            ScriptedResponse::withContentType(200, c.contentType, R"({"name":")" + c.name + R"("})"));
        if (c.decoded) {
            EXPECT_EQ(post(api, "/api/x", {}).value("name").toString(), *c.decoded)
                << c.contentType.constData();
        } else {
            EXPECT_EQ(failureOf([&] { post(api, "/api/x", {}); }), kNetworkUnavailable)
                << c.contentType.constData();
        }
    }
}

TEST_F(VeltoraApiClientTest, AGetIsTriedOnceMoreAfterAPassingFailure) {
    struct Case {
        const char* name;
        ScriptedResponse first;
    };
    // The 500 is here because its HTML body cannot be read. A 500 with a JSON error is a definite
    // answer and is not repeated, as the next test shows.
    const Case cases[] = {
        {"502", ScriptedResponse::json(502, "{}")},
        {"503", ScriptedResponse::json(503, R"({"error":"maintenance"})")},
        {"504", ScriptedResponse::withContentType(504, "text/html", "<html>gateway</html>")},
        {"500 HTML", ScriptedResponse::withContentType(500, "text/html", "<html>oops</html>")},
        {"the service's own network_unavailable",
         ScriptedResponse::json(200, R"({"ok":false,"error":"network_unavailable"})")},
        {"connection closed mid-body",
         [] {
             ScriptedResponse cut = ScriptedResponse::json(200, R"({"ok":true})");
             // The head arrives with status 200 but the body does not, so a good status alone must
             // not end the call.
             cut.dropConnectionAfterHead = true;
             return cut;
         }()},
    };
    auto api = client();
    for (const Case& c : cases) {
        // Each case gets a path of its own, so the request count below covers that case alone;
        // "500 HTML" becomes /api/retry/500-HTML.
        const QString path = QStringLiteral("/api/retry/") + QString::fromLatin1(c.name).replace(' ', '-');
        m_server.enqueue("GET", path.toUtf8(), c.first);
        m_server.enqueue("GET", path.toUtf8(), ScriptedResponse::json(200, R"({"region":"OTHER_OVERSEAS"})"));
        EXPECT_EQ(get(api, path).value("region").toString(), "OTHER_OVERSEAS") << c.name;
        EXPECT_EQ(m_server.requests("GET", path.toUtf8()).size(), 2) << c.name;
    }
}

TEST_F(VeltoraApiClientTest, OtherFailuresOfAGetAreNotRepeated) {
    m_server.enqueue("GET", "/api/a", ScriptedResponse::json(500, R"({"error":"internal"})"));
    m_server.enqueue("GET", "/api/b", ScriptedResponse::json(400, R"({"error":"invalid_code"})"));
    m_server.enqueue("GET", "/api/c", ScriptedResponse::json(200, "[]"));
    auto api = client();

    EXPECT_EQ(failureOf([&] { get(api, "/api/a"); }), (Failure{"http-500", "internal", 500}));
    EXPECT_EQ(failureOf([&] { get(api, "/api/b"); }), (Failure{"http-400", "invalid_code", 400}));
    EXPECT_EQ(failureOf([&] { get(api, "/api/c"); }), kResponseShape);
    // Three calls, three requests: a server error with a readable code, a client error and a wrong
    // shape are each final at the first try.
    EXPECT_EQ(m_server.requests().size(), 3);
}

TEST_F(VeltoraApiClientTest, TheSecondFailureOfAGetReachesTheCaller) {
    // Both tries get this same answer, so the client has to give up after the second and pass its
    // error on.
    m_server.respondAlways("GET", "/api/down", ScriptedResponse::json(503, R"({"error_id":"r-2"})"));
    auto api = client();

    EXPECT_EQ(failureOf([&] { get(api, "/api/down"); }), (Failure{"r-2", "request_failed", 503}));
    EXPECT_EQ(m_server.requests().size(), 2);
}

TEST_F(VeltoraApiClientTest, TheRetryWaitsTheFullDelayAfterTheFailure) {
    m_server.enqueue("GET", "/api/regions", ScriptedResponse::json(503, "{}"));
    m_server.enqueue("GET", "/api/regions", ScriptedResponse::json(200, "{}"));
    // Built by hand, without a retry delay, so that the default applies; client() would pass 10
    // ms.
    VeltoraApiClient api(
        m_transport, m_vault, [] { return QStringLiteral("en"); },
        [] { return QStringLiteral("OTHER_OVERSEAS"); }, 2s);

    get(api, "/api/regions");

    const auto arrived = m_server.requests();
    ASSERT_EQ(arrived.size(), 2);
    // The first arrival comes before the failure is known, so the gap between arrivals is the
    // delay plus the time the first answer took.
    EXPECT_GE(arrived[1].arrivedAt - arrived[0].arrivedAt, VeltoraApiClient::kDefaultRetryDelay);
}

TEST_F(VeltoraApiClientTest, TheTimeLimitRunsUntilTheResponseHead) {
    m_server.respondAlways("GET", "/api/silent", ScriptedResponse::silence());
    m_server.respondAlways("POST", "/api/silent", ScriptedResponse::silence());
    ScriptedResponse slowHead = ScriptedResponse::json(200, R"({"ok":true})");
    // Three times the 200 ms limit used below, so the limit passes well before the head is sent.
    slowHead.delayBeforeHead = 600ms;
    m_server.respondAlways("POST", "/api/slow-head", slowHead);
    ScriptedResponse slowBody = ScriptedResponse::json(200, R"({"topics":[]})");
    slowBody.delayBeforeBody = 600ms;
    m_server.enqueue("POST", "/api/slow-body", slowBody);
    // Must be shorter than the 600 ms delays above, or the slow head would be accepted.
    auto api = client(200ms);

    EXPECT_EQ(failureOf([&] { get(api, "/api/silent"); }), kNetworkUnavailable);
    // A timeout counts as a passing failure, so the GET is sent twice, while the POST below is
    // sent once.
    EXPECT_EQ(m_server.requests("GET", "/api/silent").size(), 2);
    EXPECT_EQ(failureOf([&] { post(api, "/api/silent", {}); }), kNetworkUnavailable);
    EXPECT_EQ(m_server.requests("POST", "/api/silent").size(), 1);
    EXPECT_EQ(failureOf([&] { post(api, "/api/slow-head", {}); }), kNetworkUnavailable);
    // Once the head is in, the body may take longer than the limit.
    EXPECT_TRUE(post(api, "/api/slow-body", {}).contains("topics"));
}

// A refresh or a login that reaches the service twice can end the user's session: whatever the
// connection does, a POST arrives once and a GET at most twice.
TEST_F(VeltoraApiClientTest, ARequestReachesTheServiceOnlyAsOftenAsItMayBeTried) {
    struct Case {
        const char* method;
        qsizetype arrivals;
    };
    for (const Case c : {Case{"POST", 1}, Case{"GET", 2}}) {
        // Closes the connection once the request is in, without answering. A resend by the HTTP
        // stack itself would show up as an extra arrival.
        test::RawHttpServer closing(&test::RawHttpServer::closeAfterRequest);
        auto api = client();
        const QUrl uri = closing.url("/api/account/session/refresh");

        const Failure failure = failureOf([&] {
            // Comparing through QByteArray compares the text; two plain char pointers would be
            // compared by address.
            if (c.method == QByteArray("POST")) {
                test::runTask(api.post(uri, JsonPayload{{"refresh_token", "r-1"}}));
            } else {
                test::runTask(api.get(uri));
            }
        });

        EXPECT_EQ(failure, kNetworkUnavailable) << c.method;
        EXPECT_EQ(closing.requests().size(), c.arrivals) << c.method;
    }
}

// Writes an HTTP head, then hands the socket to `body` to continue as it likes.
test::RawHttpServer::Handler answerWith(QByteArray head, std::function<void(QTcpSocket&)> body) {
    // Captured by value, because the handler runs long after the arguments of answerWith are gone.
    return [head, body](QTcpSocket& socket, const test::RawHttpServer::Request&) {
        socket.write(head);
        body(socket);
    };
}

TEST_F(VeltoraApiClientTest, AnAnswerTooLargeOrTooSlowEndsAsNoUsableAnswer) {
    constexpr qint64 kLimit = 64 * 1024;
    const QByteArray okHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* name;
        test::RawHttpServer::Handler handler;
    };
    // 131072 letters and 14 bytes of JSON around them, 131086 bytes in all, about twice the limit.
    const QByteArray padded = R"({"padding":")" + QByteArray(2 * kLimit, 'a') + R"("})";
    // The first row promises 500000000 bytes but sends five. The last promises 100, well under the
    // size limit, and also sends five, so there it is the time allowed for the body that has to
    // end the call.
    const Case cases[] = {
        {"declared too large",
         answerWith(okHead + "Content-Length: 500000000\r\n\r\n", [](QTcpSocket& s) { s.write("{\"a\":"); })},
        {"too large without a declared length",
         answerWith(okHead + "Connection: close\r\n\r\n", [padded](QTcpSocket& s) { s.write(padded); })},
        {"too large in chunks", answerWith(okHead + "Transfer-Encoding: chunked\r\n\r\n",
                                           [padded](QTcpSocket& s) {
                                               // Chunk sizes are written in hexadecimal. The
                                               // closing zero-length chunk is left out, so the
                                               // excess has to be noticed before the body is
                                               // complete.
                                               s.write(QByteArray::number(padded.size(), 16) + "\r\n" +
                                                       padded + "\r\n");
                                           })},
        {"a body that never ends",
         answerWith(okHead + "Content-Length: 100\r\n\r\n", [](QTcpSocket& s) { s.write("{\"a\":"); })},
    };
    for (const Case& c : cases) {
        test::RawHttpServer server(c.handler);
        // 300 ms for the body, far below the 2 s allowed for the head, keeps the endless case
        // short.
        auto api = client(2s, 10ms, BodyLimits{kLimit, 300ms});

        const Failure posted = failureOf([&] { test::runTask(api.post(server.url("/api/x"), {})); });
        const Failure fetched = failureOf([&] { test::runTask(api.get(server.url("/api/x"))); });

        EXPECT_EQ(posted, kNetworkUnavailable) << c.name;
        EXPECT_EQ(fetched, kNetworkUnavailable) << c.name;
        // One arrival from the POST and two from the GET, which is tried again after an unusable
        // answer.
        EXPECT_EQ(server.requests().size(), 3) << c.name;
    }
}

TEST_F(VeltoraApiClientTest, AnAnswerJustWithinTheLimitsIsRead) {
    constexpr qint64 kLimit = 64 * 1024;
    // The JSON around the letters takes 14 bytes, so 65522 letters make exactly 65536, the largest
    // body still accepted.
    const QByteArray body = R"({"padding":")" + QByteArray(kLimit - 14, 'a') + R"("})";
    // Guards the 14 above: if the key is renamed, the body would no longer sit exactly on the
    // limit.
    ASSERT_EQ(body.size(), kLimit);
    ScriptedResponse large = ScriptedResponse::json(200, body);
    large.delayBeforeBody = 50ms;
    m_server.enqueue("GET", "/api/large", large);
    auto api = client(2s, 10ms, BodyLimits{kLimit, 1s});

    EXPECT_EQ(get(api, "/api/large").value("padding").toString().size(), kLimit - 14);
}

TEST_F(VeltoraApiClientTest, NoServerAtAllIsNetworkUnavailable) {
    const QUrl closed = [] {
        // Destroyed on return, so the address names a port on which this server no longer listens.
        ScriptedHttpServer gone;
        return gone.url("/api/account/login");
    }();
    auto api = client();

    const Failure failure = failureOf([&] { test::runTask(api.post(closed, {})); });

    EXPECT_EQ(failure, kNetworkUnavailable);
}

TEST_F(VeltoraApiClientTest, AClientDestroyedWithARequestInFlightIsNeverReadAgain) {
    struct Case {
        const char* name;
        Authenticated authenticated;
        ScriptedResponse answer;
        // What the caller gets: the answer, or the end of a call whose client went away.
        bool answered;
        // Counted after the client is gone. It is 0 where the token was still being read, since
        // the request had not yet been built.
        int requestsSent;
    };
    // An answer that needs nothing more from the client still reaches the caller. Where a retry or
    // the token is needed, the call ends as cancelled and not as an API error.
    const Case cases[] = {
        {"the answer's head arrives afterwards", Authenticated::No, ScriptedResponse::json(200, R"({"n":1})"),
         true, 1},
        {"the answer asks for the retry a gone client cannot make", Authenticated::No,
         ScriptedResponse::json(503, "{}"), false, 1},
        {"the token is still being read", Authenticated::Yes, ScriptedResponse::json(200, "{}"), false, 0},
    };
    m_storage.set(vault_keys::kAccessToken, "token-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so the difference is the row's index,
        // giving /api/gone/0, /api/gone/1 and /api/gone/2.
        const QString path = QStringLiteral("/api/gone/") + QString::number(&c - cases);
        m_server.respondAlways("GET", path.toUtf8(), c.answer);
        // Held by pointer so that it can be destroyed while the task it returned lives on; the
        // transport and vault belong to the fixture and outlast it.
        auto api = std::make_unique<VeltoraApiClient>(
            m_transport, m_vault, [this] { return m_locale; },
            [] { return QStringLiteral("OTHER_OVERSEAS"); }, 2s, 10ms);
        auto call = api->get(m_server.url(path), c.authenticated);
        // Comes before the event loop is run for this call, so the answer has not been handled
        // yet.
        api.reset();
        if (c.answered) {
            EXPECT_EQ(test::runTask(std::move(call)).value("n").toInt(), 1);
        } else {
            EXPECT_THROW(test::runTask(std::move(call)), toolkit::TaskCancelled);
        }
        // Longer than the 10 ms retry delay, so a second request sent after the client's end would
        // be counted below.
        test::spinEventLoop(50ms);
        EXPECT_EQ(m_server.requests("GET", path.toUtf8()).size(), c.requestsSent);
    }
}

}  // namespace
}  // namespace veltora
