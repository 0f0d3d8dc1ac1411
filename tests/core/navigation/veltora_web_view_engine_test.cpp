/*
 * Drives the browser page on a running web engine, with mouse clicks and page scripts that try to
 * leave the official hosts. The fixture shows a window, pushes the page, loads two links under an
 * official address and waits for them before a test starts. A click is expected to raise the
 * confirmation dialog and a script is not; either way the title stays on veltora.net and the
 * recording launcher stays empty. Teardown closes the page first and then runs the pushed task to
 * its end.
 */
#include "app/core/navigation/veltora_web_view.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "tests/support/needs_service.h"
#include "tests/support/qt_printers.h"
#include "tests/support/real_web_views.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_web_view.h"
#include "tests/support/wait_for.h"
#include "toolkit/platform/web_view.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace veltora::test {
namespace {

// The browser page on the real engine, with a page of its own under an official address: what the
// user and the page's scripts do reaches the page as the engine reports it.
class VeltoraWebViewEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            VELTORA_NEEDS_SERVICE("QtWebEngine needs an X server (run under xvfb-run)");
        }
        ASSERT_NE(test::realWebViews(), nullptr);
        host.resize(800, 600);
        host.show();
        // The clicks are aimed at pixel positions, so the window has to be on screen before the
        // page is laid out in it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        page = new VeltoraWebView(QUrl(QStringLiteral("https://veltora.net/en/")), test::realWebViews(),
                                  &launcher, AppStrings::fromTag(QStringLiteral("en")));
        pushed = navigator.push(page);
        bool finished = false;
        // Tied to a listener of this frame: a later load's signal must not write to it.
        QObject listening;
        // Connected before the HTML is loaded, so that its finish signal cannot be missed.
        QObject::connect(page->controller(), &toolkit::WebView::loadFinished, &listening,
                         [&finished](bool) { finished = true; });
        // Two links a row high each: one off the official hosts, one of a scheme of its own.
        page->controller()->loadHtml(
            QStringLiteral(
                "<html><body style=\"margin:0\">"
                "<a href=\"https://outside.example/shop\" style=\"display:block;height:100px\">a</a>"
                "<a href=\"x-custom:open\" style=\"display:block;height:100px\">b</a>"
                "</body></html>"),
            QUrl(QStringLiteral("https://veltora.net/en/")));
        ASSERT_TRUE(waitFor([&] { return finished; }));
        // A finished load does not promise a painted page, so the engine gets a little longer
        // before clicks are sent.
        spinEventLoop(300ms);
        // Qt WebEngine takes input in an inner widget that the view names as its focus proxy.
        // Mouse events sent to the view itself would not reach the links.
        surface = page->controller()->widget()->focusProxy();
        ASSERT_NE(surface, nullptr);
    }

    // GoogleTest calls this even when SetUp failed or skipped, when page and pushed may still be
    // empty; hence both checks.
    void TearDown() override {
        if (page) {
            PageNavigator::close(page);
        }
        if (pushed) {
            runTask(std::move(*pushed));
        }
    }

    // Filters by visibility, so nullptr means that no question is on screen, even if a closed
    // dialog is still a child of the host.
    QDialog* dialog() {
        for (auto* candidate : host.findChildren<QDialog*>(QStringLiteral("externalWebsiteDialog"))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    QString shownHost() const {
        return page->findChild<QLabel*>(QStringLiteral("webViewHost"))->accessibleName();
    }

    // Declared before the navigator, which takes its address, and therefore destroyed after it.
    QWidget host;
    PageNavigator navigator{&host};
    RecordingUrlLauncher launcher;
    QPointer<VeltoraWebView> page;
    std::optional<toolkit::ObjectTask<std::any>> pushed;
    QWidget* surface{nullptr};
};

TEST_F(VeltoraWebViewEngineTest, ARefusedLinkAsksWhileTheTitleNamesThePageShown) {
    // The links are 100 pixels high and start at the top edge, so 50 and 150 are their middles.
    // The second address has no host, so the dialog names its scheme.
    const struct {
        int y;
        const char* destination;
    } links[] = {{50, "outside.example"}, {150, "x-custom"}};
    for (const auto& link : links) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, link.y));
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; })) << link.destination;
        EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("externalWebsiteDestination"))->text(),
                  QStringLiteral("Destination domain:\n") + QLatin1String(link.destination));
        EXPECT_EQ(shownHost(), QStringLiteral("veltora.net")) << link.destination;
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("externalWebsiteCancel")),
                          Qt::LeftButton);
        // Leaves time for late engine reports about the refused load, so the checks below would
        // catch a title that changes after the dialog is gone.
        spinEventLoop(300ms);
        EXPECT_EQ(shownHost(), QStringLiteral("veltora.net")) << link.destination;
        EXPECT_EQ(page->currentUri(), QUrl(QStringLiteral("https://veltora.net/en/"))) << link.destination;
    }
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(VeltoraWebViewEngineTest, APagesScriptThatLeavesIsStoppedWithoutAQuestion) {
    QList<QUrl> started;
    QObject::connect(page->controller(), &toolkit::WebView::loadStarted,
                     [&](const QUrl& url) { started << url; });
    // The attempts share one page without a reload. The second one needs the original link still
    // in the document, so it also relies on the first having been stopped.
    const char* scripts[] = {
        "location.href = 'https://outside.example/scripted'",
        "document.querySelector('a').click()",
        "window.open('https://outside.example/opened')",
        "var f = document.createElement('form'); f.action = 'https://outside.example/sent';"
        "document.body.appendChild(f); f.submit()",
        "setTimeout(function () { location.href = 'x-custom:later'; }, 100)",
    };
    for (const char* script : scripts) {
        page->controller()->runJavaScript(QLatin1String(script));
        // Longer than the 100 ms timer in the last script, so its delayed redirect happens within
        // its own wait.
        spinEventLoop(400ms);
        EXPECT_EQ(dialog(), nullptr) << script;
        EXPECT_EQ(shownHost(), QStringLiteral("veltora.net")) << script;
    }
    EXPECT_EQ(page->controller()->url().host(), QStringLiteral("veltora.net"));
    // The user's own click still asks.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    // Shows that the refused scripts have not switched the question off for real clicks.
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("externalWebsiteDestination"))->text(),
              QStringLiteral("Destination domain:\noutside.example"));
    dialog()->reject();
    EXPECT_TRUE(launcher.launched.isEmpty());
}

}  // namespace
}  // namespace veltora::test
