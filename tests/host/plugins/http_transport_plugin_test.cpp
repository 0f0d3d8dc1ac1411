#include "host/plugins/development_backend.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_pki.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/plugin_registry.h"

#include "build_settings.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

#include <qcoro/qcorosignal.h>

namespace veltora::host {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedResponse;

struct Outcome {
    QNetworkReply::NetworkError error{QNetworkReply::NoError};
    int status{0};
    QByteArray body;
};

QCoro::Task<Outcome> complete(QNetworkReply* reply) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    co_return Outcome{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll()};
}

Outcome exchange(toolkit::HttpTransport& transport, const QUrl& url, const QByteArray& verb = "GET",
                 const QByteArray& body = {}) {
    QNetworkRequest request(url);
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    return test::runTask(complete(transport.send(request, verb, body)));
}

// Registers the plug-in as the host does and hands out its factory.
toolkit::HttpTransportFactory& registerFactory(toolkit::PlatformServices& services) {
    toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
    registerHttpTransportPlugin(registrar);
    return *services.httpTransport;
}

TEST(HttpTransportPlugin, SendsTheVerbBodyAndHeadersAsGiven) {
    ScriptedHttpServer server;
    server.enqueue("POST", "/api/echo", ScriptedResponse::json(201, R"({"ok":true})"));
    server.enqueue("GET", "/api/page", ScriptedResponse::withContentType(200, "text/html", "<p>hi</p>"));
    toolkit::PlatformServices services;
    auto& factory = registerFactory(services);

    QNetworkRequest request(server.url("/api/echo?x=1"));
    request.setRawHeader("X-VELTORA-API-Version", "1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const Outcome posted =
        test::runTask(complete(factory.defaultTransport().send(request, "POST", R"({"a":1})")));
    const Outcome fetched = exchange(factory.defaultTransport(), server.url("/api/page"));

    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, R"({"ok":true})");
    EXPECT_EQ(fetched.body, "<p>hi</p>");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[0].header("x-veltora-api-version"), "1");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_TRUE(requests[1].body.isEmpty());
}

// Qt re-sends a request by itself when its connection closes before the answer; whether to try
// again is the caller's choice, so the transport writes every request exactly once.
TEST(HttpTransportPlugin, ARequestWhoseConnectionClosesUnansweredIsWrittenOnce) {
    struct Case {
        const char* verb;
        QByteArray body;
    };
    const Case cases[] = {
        {"POST", R"({"refresh_token":"r"})"},
        {"POST", {}},
        {"GET", {}},
        {"DELETE", {}},
    };
    for (const Case& c : cases) {
        test::RawHttpServer server(&test::RawHttpServer::closeAfterRequest);
        toolkit::PlatformServices services;
        auto& factory = registerFactory(services);

        const Outcome outcome = exchange(factory.defaultTransport(), server.url("/api/once"), c.verb, c.body);

        EXPECT_NE(outcome.error, QNetworkReply::NoError) << c.verb;
        ASSERT_EQ(server.requests().size(), 1) << c.verb << " " << c.body.size();
        EXPECT_EQ(server.requests()[0].method, c.verb);
        EXPECT_EQ(server.requests()[0].body, c.body);
    }
}

// After an answered request the connection stays open for the next; when the server closes it
// as the next one is written, that one is still written once.
TEST(HttpTransportPlugin, AKeptAliveConnectionClosedUnderTheNextRequestDoesNotRepeatIt) {
    int answered = 0;
    test::RawHttpServer server([&answered](QTcpSocket& socket, const test::RawHttpServer::Request&) {
        if (answered++ == 0) {
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            return;
        }
        socket.disconnectFromHost();
    });
    toolkit::PlatformServices services;
    auto& factory = registerFactory(services);

    const Outcome first = exchange(factory.defaultTransport(), server.url("/api/a"), "POST", "{}");
    const Outcome second = exchange(factory.defaultTransport(), server.url("/api/b"), "POST", R"({"x":1})");

    EXPECT_EQ(first.status, 200);
    EXPECT_NE(second.error, QNetworkReply::NoError);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(HttpTransportPlugin, EachCreatedTransportKeepsItsOwnCookies) {
    ScriptedHttpServer server;
    ScriptedResponse login = ScriptedResponse::json(200, "{}");
    login.headers = {{"Set-Cookie", "sid=default-jar; Path=/"}};
    server.enqueue("GET", "/login", login);
    ScriptedResponse otherLogin = ScriptedResponse::json(200, "{}");
    otherLogin.headers = {{"Set-Cookie", "sid=own-jar; Path=/"}};
    server.enqueue("GET", "/login", otherLogin);
    server.respondAlways("GET", "/next", ScriptedResponse::json(200, "{}"));
    toolkit::PlatformServices services;
    auto& factory = registerFactory(services);
    const std::unique_ptr<toolkit::HttpTransport> fresh = factory.createTransport();
    const std::unique_ptr<toolkit::HttpTransport> second = factory.createTransport();

    exchange(factory.defaultTransport(), server.url("/login"));
    exchange(*fresh, server.url("/next"));
    exchange(*second, server.url("/login"));
    exchange(factory.defaultTransport(), server.url("/next"));
    exchange(*second, server.url("/next"));

    const auto next = server.requests("GET", "/next");
    ASSERT_EQ(next.size(), 3);
    EXPECT_FALSE(next[0].hasHeader("Cookie"));
    EXPECT_EQ(next[1].header("Cookie"), "sid=default-jar");
    EXPECT_EQ(next[2].header("Cookie"), "sid=own-jar");
}

TEST(HttpTransportPlugin, OnlyTheOfficialHostsAndTheHumanCheckAreSentToTheDevelopmentBackend) {
    const QString official = QString::fromLatin1(build::kOfficialHost);
    const QString alternative1 = QString::fromLatin1(build::kAlternativeDomain1);
    const QString alternative2 = QString::fromLatin1(build::kAlternativeDomain2);
    struct Case {
        QString host;
        bool mapped;
    };
    const Case cases[] = {
        {official, true},
        {"account." + official, true},
        {"a.b." + official, true},
        {alternative1, true},
        {"www." + alternative1, true},
        {alternative2, true},
        {"guide." + alternative2, true},
        {"challenges.cloudflare.com", true},
        {"cloudflare.com", false},
        {"other.cloudflare.com", false},
        {"not" + official, false},
        {official + ".example.org", false},
        {official + "work", false},
        {"localhost", false},
        {"127.0.0.1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDevelopmentBackendHost(c.host), c.mapped) << c.host.toStdString();
    }
}

// Points the development mapping at a local HTTPS server for the life of the fixture.
class DevelopmentMapping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!build::kIsDevelopment) {
            GTEST_SKIP() << "the development backend mapping exists only in development builds";
        }
    }
    void TearDown() override {
        qunsetenv("VELTORA_DEV_BACKEND");
        qunsetenv("VELTORA_DEV_CA");
    }

    toolkit::HttpTransportFactory& mappedTo(const ScriptedHttpServer& server) {
        qputenv("VELTORA_DEV_BACKEND", QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
        qputenv("VELTORA_DEV_CA", m_pki.caPath().toLocal8Bit());
        return registerFactory(m_services);
    }

    std::string officialNames() const {
        std::string names;
        for (const char* domain :
             {build::kOfficialHost, build::kAlternativeDomain1, build::kAlternativeDomain2}) {
            names += std::string("DNS:") + domain + ",DNS:*." + domain + ",";
        }
        return names + "DNS:challenges.cloudflare.com,DNS:localhost,IP:127.0.0.1";
    }

    test::TestPki m_pki;
    toolkit::PlatformServices m_services;
};

// The HTTP transport and the web view read the backend through this one rule: both variables, an
// IPv4 loopback address with a port (it also reaches Chromium's command line), and a readable PEM
// authority. Anything else leaves the mapping off and says why.
TEST_F(DevelopmentMapping, OneRuleDecidesWhetherTheBackendIsUsed) {
    QTemporaryDir dir;
    const QString noCertificate = dir.filePath("empty.pem");
    QFile empty(noCertificate);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("not a certificate\n");
    empty.close();
    const QByteArray ca = m_pki.caPath().toLocal8Bit();
    struct Case {
        const char* name;
        QByteArray backend;
        QByteArray caPath;
        bool used;
        bool warned;
    };
    const Case cases[] = {
        {"neither variable", {}, {}, false, false},
        {"an address without its authority", "127.0.0.1:8443", {}, false, true},
        {"an authority without an address", {}, ca, false, true},
        {"the loopback address and a port", "127.0.0.1:8443", ca, true, false},
        {"another loopback address", "127.8.9.10:9000", ca, true, false},
        {"no port", "127.0.0.1", ca, false, true},
        {"port zero", "127.0.0.1:0", ca, false, true},
        {"a port out of range", "127.0.0.1:70000", ca, false, true},
        {"an address off this machine", "10.0.0.1:8443", ca, false, true},
        {"a host name", "localhost:8443", ca, false, true},
        {"IPv6 loopback", "[::1]:8443", ca, false, true},
        {"something after the port", "127.0.0.1:8443 --no-sandbox", ca, false, true},
        {"an authority file that is missing", "127.0.0.1:8443", dir.filePath("missing.pem").toLocal8Bit(),
         false, true},
        {"an authority file without a certificate", "127.0.0.1:8443", noCertificate.toLocal8Bit(), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.backend.isEmpty() ? qunsetenv(kDevBackendVariable) : qputenv(kDevBackendVariable, c.backend);
        c.caPath.isEmpty() ? qunsetenv(kDevCaVariable) : qputenv(kDevCaVariable, c.caPath);
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtWarningMsg) {
                    warnings << message;
                }
            });
        const std::optional<DevelopmentBackend> backend = developmentBackendFromEnvironment("test");
        qInstallMessageHandler(previous);
        EXPECT_EQ(backend.has_value(), c.used);
        EXPECT_EQ(!warnings.isEmpty(), c.warned) << warnings.join('\n').toStdString();
        if (backend) {
            EXPECT_EQ(backend->address(), QString::fromLatin1(c.backend));
            EXPECT_EQ(backend->authority, QSslCertificate::fromPath(m_pki.caPath()).value(0));
        }
    }
}

TEST_F(DevelopmentMapping, OfficialHostsReachTheBackendUnderTheirOwnNameAndCertificate) {
    const auto leaf = m_pki.issue("server", officialNames().c_str());
    ScriptedHttpServer backend(leaf.certificatePath, leaf.keyPath);
    const QString official = QString::fromLatin1(build::kOfficialHost);
    const QString urls[] = {
        "https://" + official + "/api/account/login",
        "https://account." + official + "/api/v1/security/device-state?public_key=a%2Bb",
        "https://" + QString::fromLatin1(build::kAlternativeDomain2) + "/guide/index",
        "https://www." + QString::fromLatin1(build::kAlternativeDomain1) + ":8443/page",
        "https://challenges.cloudflare.com/turnstile/v0/api.js",
    };
    for (const QString& url : urls) {
        backend.enqueue("GET", QUrl(url).path().toUtf8(), ScriptedResponse::json(200, R"({"ok":true})"));
    }
    backend.enqueue("POST", "/api/account/logout", ScriptedResponse::json(200, "{}"));
    auto& factory = mappedTo(backend);

    for (const QString& url : urls) {
        const Outcome outcome = exchange(factory.defaultTransport(), QUrl(url));
        EXPECT_EQ(outcome.error, QNetworkReply::NoError) << url.toStdString();
        EXPECT_EQ(outcome.body, R"({"ok":true})") << url.toStdString();
    }
    const Outcome posted =
        exchange(*factory.createTransport(), QUrl("https://" + official + "/api/account/logout"), "POST",
                 R"({"refresh_token":null})");
    EXPECT_EQ(posted.status, 200);

    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), std::size(urls) + 1);
    for (size_t i = 0; i < std::size(urls); ++i) {
        const QUrl url(urls[i]);
        EXPECT_EQ(requests[i].header("Host"), url.authority().toUtf8()) << urls[i].toStdString();
        EXPECT_EQ(requests[i].path, url.path().toUtf8());
        EXPECT_EQ(requests[i].query, url.query(QUrl::FullyEncoded).toUtf8());
    }
    EXPECT_EQ(requests.last().body, R"({"refresh_token":null})");
}

TEST_F(DevelopmentMapping, CookiesStayWithTheOriginalHost) {
    const auto leaf = m_pki.issue("server", officialNames().c_str());
    ScriptedHttpServer backend(leaf.certificatePath, leaf.keyPath);
    ScriptedResponse session = ScriptedResponse::json(200, "{}");
    session.headers = {{"Set-Cookie", "community_session=s1; Path=/; Secure; HttpOnly"}};
    backend.enqueue("POST", "/api/community/auth/exchange", session);
    backend.respondAlways("GET", "/api/community/session", ScriptedResponse::json(200, "{}"));
    auto& factory = mappedTo(backend);
    const auto transport = factory.createTransport();
    const QString official = QString::fromLatin1(build::kOfficialHost);

    exchange(*transport, QUrl("https://" + official + "/api/community/auth/exchange"), "POST", "{}");
    exchange(*transport, QUrl("https://" + official + "/api/community/session"));
    exchange(*transport,
             QUrl("https://" + QString::fromLatin1(build::kAlternativeDomain1) + "/api/community/session"));

    const auto checks = backend.requests("GET", "/api/community/session");
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].header("Cookie"), "community_session=s1");
    EXPECT_FALSE(checks[1].hasHeader("Cookie"));
}

TEST_F(DevelopmentMapping, ARequestThatKeepsItsOwnCookiesAndRedirectsIsObeyed) {
    const auto leaf = m_pki.issue("server", officialNames().c_str());
    ScriptedHttpServer backend(leaf.certificatePath, leaf.keyPath);
    ScriptedResponse session = ScriptedResponse::json(200, "{}");
    session.headers = {{"Set-Cookie", "jar_cookie=j1; Path=/"}};
    backend.enqueue("GET", "/api/community/a", session);
    backend.enqueue("GET", "/api/community/b", session);
    ScriptedResponse moved = ScriptedResponse::json(302, "{}");
    moved.headers = {{"Location", "/api/community/elsewhere"}};
    backend.enqueue("GET", "/api/community/moved", moved);
    backend.respondAlways("GET", "/api/community/elsewhere", ScriptedResponse::json(200, "{}"));
    backend.respondAlways("GET", "/api/community/next", ScriptedResponse::json(200, "{}"));
    auto& factory = mappedTo(backend);
    const auto transport = factory.createTransport();
    const QString official = "https://" + QString::fromLatin1(build::kOfficialHost);
    auto manual = [&](const QString& path) {
        QNetworkRequest request(QUrl(official + path));
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return test::runTask(complete(transport->send(request, "GET")));
    };

    manual("/api/community/a");
    exchange(*transport, QUrl(official + "/api/community/next"));
    exchange(*transport, QUrl(official + "/api/community/b"));
    manual("/api/community/next");
    const Outcome redirected = manual("/api/community/moved");

    const auto next = backend.requests("GET", "/api/community/next");
    ASSERT_EQ(next.size(), 2);
    // The manual answer left the jar empty; the automatic one filled it, and the manual request
    // after it still went without.
    EXPECT_FALSE(next[0].hasHeader("Cookie"));
    EXPECT_FALSE(next[1].hasHeader("Cookie"));
    EXPECT_EQ(redirected.status, 302);
    EXPECT_TRUE(backend.requests("GET", "/api/community/elsewhere").isEmpty());
}

TEST_F(DevelopmentMapping, TheCertificateMustNameTheOriginalHost) {
    const auto leaf = m_pki.issue("loopback-only", "DNS:localhost,IP:127.0.0.1");
    ScriptedHttpServer backend(leaf.certificatePath, leaf.keyPath);
    backend.respondAlways("GET", "/api/account/login", ScriptedResponse::json(200, "{}"));
    auto& factory = mappedTo(backend);

    const Outcome outcome =
        exchange(factory.defaultTransport(),
                 QUrl("https://" + QString::fromLatin1(build::kOfficialHost) + "/api/account/login"));

    EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(DevelopmentMapping, TheDevelopmentAuthorityIsTrustedForMappedRequestsOnly) {
    const auto leaf = m_pki.issue("server", officialNames().c_str());
    ScriptedHttpServer backend(leaf.certificatePath, leaf.keyPath);
    backend.respondAlways("GET", "/direct", ScriptedResponse::json(200, "{}"));
    auto& factory = mappedTo(backend);

    const Outcome outcome = exchange(factory.defaultTransport(), backend.url("/direct"));

    EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(backend.requests().isEmpty());
}

}  // namespace
}  // namespace veltora::host
