#include "app/public_content/museum_page_loader.h"
#include "app/public_content/museum_format_error.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QUnhandledException>
#include <optional>

namespace veltora {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedResponse;
using namespace std::chrono_literals;

const QByteArray kPage = "<!doctype html><main><h1>Guide</h1><p>Welcome.</p></main>";

ScriptedResponse html(int status, QByteArray body) {
    return ScriptedResponse::withContentType(status, "text/html; charset=utf-8", std::move(body));
}

// The content, or the message of what the load failed with.
struct Outcome {
    std::optional<MuseumContent> content;
    std::optional<std::string> failure;
};

Outcome settle(QFuture<MuseumContent> future) {
    QFutureWatcher<MuseumContent> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        loop.exec();
    }
    Outcome outcome;
    try {
        outcome.content = future.result();
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

class MuseumPageLoaderTest : public testing::Test {
protected:
    MuseumPageLoader::Options options() const {
        // The full limit: a loaded machine reads a 6 MB page in a debug build slowly, and only the
        // time-limit case is about time.
        return MuseumPageLoader::Options{};
    }
    Outcome load(const QString& path, MuseumPageLoader::Options o) {
        MuseumPageLoader loader(test::platformHttpTransports().defaultTransport(),
                                QStringLiteral("127.0.0.1"), o);
        return settle(loader.load(m_server.url(path)));
    }
    Outcome load(const QString& path) { return load(path, options()); }

    ScriptedHttpServer m_server;
};

TEST_F(MuseumPageLoaderTest, ReadsAPageAskingForHtmlAndFollowsRedirects) {
    m_server.enqueue("GET", "/en/guide",
                     ScriptedResponse{302, "text/html", {{"Location", "/en/guide/"}}, ""});
    m_server.enqueue("GET", "/en/guide/", html(200, kPage));
    const Outcome outcome = load("/en/guide");
    ASSERT_TRUE(outcome.content) << outcome.failure.value_or("?");
    ASSERT_EQ(outcome.content->size(), 2);
    EXPECT_EQ(outcome.content->text(0), "Guide");
    EXPECT_EQ(outcome.content->kind(0), MuseumContent::Kind::Heading);
    const QList<test::RecordedRequest> asked = m_server.requests("GET", "/en/guide/");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].header("Accept"), "text/html");
}

TEST_F(MuseumPageLoaderTest, PagesThatCannotBeShownFail) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        // Null: any failure.
        const char* failure;
    };
    const Case cases[] = {
        {"not found", html(404, kPage), MuseumFormatError::kUnavailable},
        {"no content", html(204, ""), MuseumFormatError::kUnavailable},
        {"server error", html(500, "<main><p>oops</p></main>"), MuseumFormatError::kUnavailable},
        {"one byte over the cap", html(200, "<main>" + QByteArray(6'000'001 - 13, 'a') + "</main>"),
         MuseumFormatError::kUnavailable},
        {"not UTF-8", html(200, "<main><p>caf\xe9</p></main>"), MuseumFormatError::kUnavailable},
        {"no main", html(200, "<body><p>furniture only</p></body>"),
         MuseumFormatError::kMainContentUnavailable},
        {"dropped connection", ScriptedResponse{200, "text/html", {}, kPage, 0ms, 0ms, false, true}, nullptr},
    };
    for (const Case& c : cases) {
        m_server.enqueue("GET", "/page", c.response);
        const Outcome outcome = load("/page");
        EXPECT_FALSE(outcome.content) << c.name;
        ASSERT_TRUE(outcome.failure) << c.name;
        if (c.failure) {
            EXPECT_EQ(*outcome.failure, c.failure) << c.name;
        }
    }
}

TEST_F(MuseumPageLoaderTest, APageAtTheCapIsRead) {
    const QByteArray body = "<main><p>" + QByteArray(6'000'000 - 20, 'a') + "</p></main>";
    ASSERT_EQ(body.size(), 6'000'000);
    m_server.enqueue("GET", "/page", html(200, body));
    const Outcome outcome = load("/page");
    ASSERT_TRUE(outcome.content) << outcome.failure.value_or("?");
    EXPECT_EQ(outcome.content->size(), 1);
}

TEST_F(MuseumPageLoaderTest, TheTimeLimitCoversTheWholeFetch) {
    // The head comes at once, the body only after the limit.
    m_server.enqueue("GET", "/slow-body", ScriptedResponse{200, "text/html", {}, kPage, 0ms, 5s});
    m_server.enqueue("GET", "/slow-head", ScriptedResponse{200, "text/html", {}, kPage, 5s, 0ms});
    MuseumPageLoader::Options o = options();
    o.timeLimit = 400ms;
    for (const char* path : {"/slow-body", "/slow-head"}) {
        const Outcome outcome = load(QString::fromLatin1(path), o);
        EXPECT_FALSE(outcome.content) << path;
        // The loader's own limit ended it, long before the server would have answered.
        EXPECT_EQ(outcome.failure, MuseumPageLoader::kTooSlow) << path;
    }
}

TEST_F(MuseumPageLoaderTest, ARedirectOffTheOfficialSiteFails) {
    // Every target serves a page: only the rule keeps it from being read as the guide.
    ScriptedHttpServer other;
    other.respondAlways("GET", "/en/guide/", html(200, kPage));
    m_server.respondAlways("GET", "/en/guide/", html(200, kPage));
    const QString port = QString::number(m_server.url("/").port());
    const struct {
        const char* name;
        QString location;
    } cases[] = {
        {"another host", QStringLiteral("http://localhost:%1/en/guide/").arg(port)},
        {"another port", other.url("/en/guide/").toString()},
        {"user info", QStringLiteral("http://user:secret@127.0.0.1:%1/en/guide/").arg(port)},
        {"another scheme", QStringLiteral("https://127.0.0.1:%1/en/guide/").arg(port)},
    };
    for (const auto& c : cases) {
        m_server.enqueue("GET", "/moved",
                         ScriptedResponse{302, "text/html", {{"Location", c.location.toUtf8()}}, ""});
        const Outcome outcome = load("/moved");
        EXPECT_FALSE(outcome.content) << c.name;
        EXPECT_EQ(outcome.failure, MuseumFormatError::kUnavailable) << c.name;
    }
    EXPECT_TRUE(other.requests("GET", "/en/guide/").isEmpty());
    EXPECT_TRUE(m_server.requests("GET", "/en/guide/").isEmpty());
}

TEST_F(MuseumPageLoaderTest, ARedirectLoopFails) {
    m_server.respondAlways("GET", "/loop", ScriptedResponse{302, "text/html", {{"Location", "/loop"}}, ""});
    const Outcome outcome = load("/loop");
    EXPECT_FALSE(outcome.content);
    EXPECT_TRUE(outcome.failure);
}

TEST_F(MuseumPageLoaderTest, ANewLoadOrTheLoadersEndCancelsTheOneBefore) {
    m_server.enqueue("GET", "/first", ScriptedResponse{200, "text/html", {}, kPage, 2s, 0ms});
    m_server.enqueue("GET", "/second", html(200, kPage));
    MuseumPageLoader loader(test::platformHttpTransports().defaultTransport(), QStringLiteral("127.0.0.1"),
                            options());
    QFuture<MuseumContent> first = loader.load(m_server.url("/first"));
    const Outcome second = settle(loader.load(m_server.url("/second")));
    EXPECT_TRUE(second.content);
    EXPECT_TRUE(first.isCanceled());

    QFuture<MuseumContent> orphan;
    {
        MuseumPageLoader gone(test::platformHttpTransports().defaultTransport(), QStringLiteral("127.0.0.1"),
                              options());
        m_server.enqueue("GET", "/third", ScriptedResponse{200, "text/html", {}, kPage, 2s, 0ms});
        orphan = gone.load(m_server.url("/third"));
    }
    EXPECT_TRUE(orphan.isCanceled());
}

}  // namespace
}  // namespace veltora
