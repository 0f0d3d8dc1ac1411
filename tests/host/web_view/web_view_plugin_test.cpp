#include "tests/support/needs_service.h"
#include "tests/support/real_web_views.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_for.h"
#include "toolkit/platform/web_view.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <optional>
#include <stdexcept>

using namespace veltora;
using test::waitFor;
using toolkit::NavigationDecision;
using toolkit::NavigationRequest;

namespace {

class WebViewPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            VELTORA_NEEDS_SERVICE("QtWebEngine needs an X server (run under xvfb-run)");
        }
        ASSERT_NE(test::realWebViews(), nullptr);
        window.resize(400, 300);
        window.show();
        view = test::realWebViews()->create(&window);
        view->widget()->resize(400, 300);
        view->widget()->show();
    }

    // Every navigation is asked of the delegate and recorded; only the official host opens.
    void askOnlyForTheOfficialHost() {
        view->setNavigationDelegate([this](const NavigationRequest& request) {
            asked << request;
            return request.url.host() == QLatin1String("veltora.net") ? NavigationDecision::Navigate
                                                                      : NavigationDecision::Prevent;
        });
    }
    // The page's own document under the official address, loaded to its end.
    void loadPage(const QString& html) {
        bool finished = false;
        QObject listening;
        QObject::connect(view.get(), &toolkit::WebView::loadFinished, &listening,
                         [&finished](bool) { finished = true; });
        view->loadHtml(html, QUrl(QStringLiteral("https://veltora.net/")));
        ASSERT_TRUE(waitFor([&] { return finished; }));
    }
    std::optional<NavigationRequest> requestFor(const char* path) const {
        for (const NavigationRequest& request : asked) {
            if (request.url.path() == QLatin1String(path)) {
                return request;
            }
        }
        return std::nullopt;
    }

    QWidget window;
    std::unique_ptr<toolkit::WebView> view;
    QList<NavigationRequest> asked;
};

TEST_F(WebViewPluginTest, EveryFrameAsksTheDelegateAndChannelsCarryPageMessages) {
    QList<NavigationRequest> asked;
    view->setNavigationDelegate([&](const NavigationRequest& request) {
        asked << request;
        return request.url.host().endsWith(QLatin1String("veltora.net")) ? NavigationDecision::Navigate
                                                                         : NavigationDecision::Prevent;
    });
    QStringList messages;
    view->addJavaScriptChannel(QStringLiteral("TokenBridge"), [&](const QString& text) { messages << text; });
    bool finished = false;
    QObject::connect(view.get(), &toolkit::WebView::loadFinished, [&](bool) { finished = true; });

    // The first message is posted before the channel's transport can be connected.
    view->loadHtml(QStringLiteral("<html><body><script>TokenBridge.postMessage('early');</script>"
                                  "<iframe src=\"https://outside.example/frame\"></iframe></body></html>"),
                   QUrl(QStringLiteral("https://veltora.net/")));
    ASSERT_TRUE(waitFor([&] { return finished && messages.contains(QStringLiteral("early")); }));

    ASSERT_FALSE(asked.isEmpty());
    // The app's own document is announced under its base address, not as a data: URL.
    EXPECT_EQ(asked.first().url, QUrl(QStringLiteral("https://veltora.net/")));
    EXPECT_TRUE(asked.first().isMainFrame);
    const auto frame = std::find_if(asked.begin(), asked.end(), [](const NavigationRequest& request) {
        return request.url.host() == QLatin1String("outside.example");
    });
    ASSERT_NE(frame, asked.end()) << "the sub-frame never reached the delegate";
    EXPECT_FALSE(frame->isMainFrame);

    view->runJavaScript(QStringLiteral("TokenBridge.postMessage('sum:' + (2 + 3));"));
    EXPECT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("sum:5")); }));
    EXPECT_EQ(view->url(), QUrl(QStringLiteral("https://veltora.net/")));
    EXPECT_FALSE(view->canGoBack());
}

// Frames and scripts load by themselves (a click of the user's is played end to end with the
// account pages). New windows are asked as main-frame navigations, never opened on their own.
TEST_F(WebViewPluginTest, TheDelegateLearnsWhoStartedANavigationAndOfNewWindows) {
    askOnlyForTheOfficialHost();
    ASSERT_NO_FATAL_FAILURE(
        loadPage(QStringLiteral("<html><body style=\"margin:0\">"
                                "<iframe src=\"https://outside.example/frame\"></iframe></body></html>")));
    ASSERT_TRUE(waitFor([&] { return requestFor("/frame").has_value(); }));
    EXPECT_FALSE(requestFor("/frame")->userStarted);

    // An allowed address of a new window opens in this view.
    view->runJavaScript(QStringLiteral("window.open('https://veltora.net/opened')"));
    ASSERT_TRUE(waitFor([&] { return requestFor("/opened").has_value(); }));
    EXPECT_FALSE(requestFor("/opened")->userStarted);
    EXPECT_TRUE(waitFor([&] { return view->url().path() == QLatin1String("/opened"); }));
}

// Chromium calls a script's navigation a link click as well: only a click of the user's in the
// page makes a main-frame navigation theirs, and one click makes one navigation theirs.
TEST_F(WebViewPluginTest, OnlyAClickOfTheUsersStartsANavigationForThem) {
    askOnlyForTheOfficialHost();
    ASSERT_NO_FATAL_FAILURE(
        loadPage(QStringLiteral("<html><body style=\"margin:0\">"
                                "<a href=\"https://outside.example/clicked\" "
                                "style=\"display:block;height:2000px\">x</a></body></html>")));

    view->runJavaScript(QStringLiteral("location.href = 'https://outside.example/scripted'"));
    ASSERT_TRUE(waitFor([&] { return requestFor("/scripted").has_value(); }));
    EXPECT_TRUE(requestFor("/scripted")->isMainFrame);
    EXPECT_FALSE(requestFor("/scripted")->userStarted);
    // A script's click on the link is no click of the user's either.
    view->runJavaScript(
        QStringLiteral("document.querySelector('a').href = 'https://outside.example/synthetic';"
                       "document.querySelector('a').click()"));
    ASSERT_TRUE(waitFor([&] { return requestFor("/synthetic").has_value(); }));
    EXPECT_FALSE(requestFor("/synthetic")->userStarted);

    view->runJavaScript(
        QStringLiteral("document.querySelector('a').href = 'https://outside.example/clicked'"));
    QWidget* surface = view->widget()->focusProxy();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return requestFor("/clicked").has_value(); }));
    EXPECT_TRUE(requestFor("/clicked")->userStarted);

    // The click is spent: the page cannot go on to send itself elsewhere in the user's name.
    view->runJavaScript(QStringLiteral("location.href = 'https://outside.example/after'"));
    ASSERT_TRUE(waitFor([&] { return requestFor("/after").has_value(); }));
    EXPECT_FALSE(requestFor("/after")->userStarted);
}

TEST_F(WebViewPluginTest, AChannelNeedsAFreshScriptIdentifier) {
    view->addJavaScriptChannel(QStringLiteral("Bridge"), [](const QString&) {});
    for (const QString& name : {QStringLiteral("Bridge"), QStringLiteral("two words"),
                                QStringLiteral("x');alert(1);//"), QString()}) {
        EXPECT_THROW(view->addJavaScriptChannel(name, [](const QString&) {}), std::invalid_argument)
            << name.toStdString();
    }
}

// Each page keeps its cookies to itself, so a closed browser page takes the website's session
// with it and the next page starts signed out.
TEST_F(WebViewPluginTest, EveryPageHasACookieJarOfItsOwn) {
    const QUrl base(QStringLiteral("https://veltora.net/"));
    const auto cookiesOf = [&](toolkit::WebView& page, const QString& script) {
        QStringList messages;
        page.addJavaScriptChannel(QStringLiteral("Report"), [&](const QString& text) { messages << text; });
        page.loadHtml(
            QStringLiteral("<html><body><script>%1 Report.postMessage('cookies:' + document.cookie);"
                           "</script></body></html>")
                .arg(script),
            base);
        EXPECT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
        return messages.value(0);
    };
    ASSERT_EQ(cookiesOf(*view, QStringLiteral("document.cookie = 'session=s1; path=/; Secure';")),
              QStringLiteral("cookies:session=s1"));

    auto other = test::realWebViews()->create(&window);
    EXPECT_EQ(cookiesOf(*other, QString()), QStringLiteral("cookies:")) << "a page open beside it";
    other.reset();
    view.reset();
    auto next = test::realWebViews()->create(&window);
    EXPECT_EQ(cookiesOf(*next, QString()), QStringLiteral("cookies:")) << "a page opened after it closed";
}

TEST_F(WebViewPluginTest, AViewOutlivedByItsHandleOrItsParentStaysSafe) {
    delete view->widget();
    // Every call on a handle whose widget went with its parent is a no-op, never a crash.
    view->loadUrl(QUrl(QStringLiteral("https://veltora.net/")));
    view->runJavaScript(QStringLiteral("1"));
    EXPECT_FALSE(view->canGoBack());
    EXPECT_EQ(view->widget(), nullptr);
}

}  // namespace
