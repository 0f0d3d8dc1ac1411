/*
 * Tests the browser page against a scripted web view, without an engine. The fixture pushes the
 * page through a navigator and keeps the view that the factory made; tests then emit load signals
 * on it or ask it for navigation decisions, and read the result from the toolbar, title and
 * dialog. The event loop is spun between a trigger and its check where the page reacts later. A
 * recording launcher shows which addresses were handed out. The closing tests end the pushed task
 * and expect an empty result.
 */
#include "app/core/navigation/veltora_web_view.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_web_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace veltora;
using toolkit::NavigationDecision;

namespace {

struct OfficialCase {
    const char* address;
    bool official;
};

TEST(IsOfficialUri, FollowsTheOfficialHostRule) {
    const OfficialCase cases[] = {
        {"https://veltora.net/", true},
        {"https://veltora.net", true},
        {"https://www.veltora.net/en/news/", true},
        {"https://a.b.veltora.net/deep", true},
        {"https://VELTORA.NET/en/", true},
        {"HTTPS://Account.Veltora.Net/", true},
        {"https://veltora.com/", true},
        {"https://veltora.games/x", true},
        {"https://www.veltora.com/", false},
        {"https://shop.veltora.games/", false},
        {"http://veltora.net/", false},
        {"http://a.b.veltora.net/", false},
        {"https://notveltora.net/", false},
        {"https://veltora.net.example.org/", false},
        {"https://example.org/?veltora.net", false},
        {"mailto:help@veltora.net", false},
        {"wss://veltora.net/", false},
        {"", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(VeltoraWebView::isOfficialUri(QUrl(QLatin1String(row.address))), row.official)
            << row.address;
    }
}

class VeltoraWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(800, 600);
        host.show();
        page = new VeltoraWebView(QUrl(QStringLiteral("https://veltora.net/en/news/")), &webViews, &launcher,
                                  AppStrings::fromTag(QStringLiteral("en")));
        pushed = navigator.push(page);
        test::spinEventLoop();
        // The page asks the factory for its view, so the last one made is the one under test. The
        // check stops the test here instead of at a null pointer later.
        view = webViews.last;
        ASSERT_NE(view, nullptr);
    }

    // Looks up a widget by object name anywhere under the host, including inside dialogs. The
    // names are therefore a contract with the page: after a rename this returns nullptr.
    template <typename T>
    T* find(const char* name) {
        return host.findChild<T*>(QLatin1String(name));
    }

    // The confirmation on screen; a dismissed one may linger until its deferred deletion.
    QDialog* dialog() {
        for (auto* candidate : host.findChildren<QDialog*>(QStringLiteral("externalWebsiteDialog"))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // The navigator below takes this widget's address, so the host has to be declared first; it is
    // then also destroyed after the navigator.
    QWidget host;
    PageNavigator navigator{&host};
    test::ScriptedWebViewFactory webViews;
    test::RecordingUrlLauncher launcher;
    QPointer<VeltoraWebView> page;
    test::ScriptedWebView* view{nullptr};
    // Optional because the task exists only after the push, and because the closing tests move it
    // out to run it.
    std::optional<toolkit::ObjectTask<std::any>> pushed;
};

TEST_F(VeltoraWebViewTest, OpensTheAddressOnADarkNavyBackground) {
    // Comparing the whole list also proves that the address is loaded once and not repeated.
    EXPECT_EQ(view->loaded, QList<QUrl>{QUrl(QStringLiteral("https://veltora.net/en/news/"))});
    // The value is read as alpha, red, green, blue: opaque, with red 0x07 = 7, green 0x15 = 21 and
    // blue 0x2F = 47.
    EXPECT_EQ(view->background, QColor::fromRgba(0xFF07152F));
    EXPECT_EQ(find<QLabel>("webViewTitle")->text(), QStringLiteral("Official VELTORA Browser"));
    EXPECT_EQ(find<QLabel>("webViewHost")->accessibleName(), QStringLiteral("veltora.net"));
    // While the first page loads: no history, the progress line shows.
    EXPECT_FALSE(find<QToolButton>("webViewBack")->isEnabled());
    EXPECT_FALSE(find<QToolButton>("webViewForward")->isEnabled());
    EXPECT_TRUE(find<QToolButton>("webViewReload")->isEnabled());
    EXPECT_TRUE(find<QProgressBar>("webViewProgress")->isVisible());
    EXPECT_EQ(find<QToolButton>("webViewBack")->toolTip(), QStringLiteral("Back"));
}

// The inked box of a button's icon: back and forward are one pair and must read as one.
QRect inkedBox(const QToolButton* button) {
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The threshold, about a quarter of full opacity, leaves out faint antialiased edges
            // that could make one box a pixel larger than the other.
            if (image.pixelColor(x, y).alpha() > 64) {
                // Uniting with a null rectangle yields the other one, so the first inked pixel
                // starts the box. An icon without ink returns an empty box.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

TEST_F(VeltoraWebViewTest, BackAndForwardAreMirroredChevronsOfOneSize) {
    const QRect back = inkedBox(find<QToolButton>("webViewBack"));
    const QRect forward = inkedBox(find<QToolButton>("webViewForward"));
    // Two blank icons would have equal boxes and pass the comparisons below, so an empty one is
    // ruled out first.
    ASSERT_FALSE(back.isEmpty());
    EXPECT_EQ(back.size(), forward.size());
    // The left edges are not compared, since mirrored shapes may sit at different horizontal
    // offsets.
    EXPECT_EQ(back.top(), forward.top());
}

TEST_F(VeltoraWebViewTest, ProgressLineShowsUpToNinetyNineAndGoesAtAHundred) {
    auto* line = find<QProgressBar>("webViewProgress");
    emit view->loadProgress(99);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->value(), 99);
    emit view->loadProgress(100);
    EXPECT_FALSE(line->isVisible());
    // A lower value after 100 stands for a new load, so hiding the line must not be final.
    emit view->loadProgress(10);
    EXPECT_TRUE(line->isVisible());
}

TEST_F(VeltoraWebViewTest, HistoryAndAddressFollowTheEngine) {
    emit view->loadStarted(QUrl(QStringLiteral("https://support.veltora.net/en/faq/")));
    EXPECT_EQ(page->currentUri().host(), QStringLiteral("support.veltora.net"));
    // Setting the flag sends no signal. It has to be in place before loadFinished, the event after
    // which the buttons are expected to show the new history state.
    view->historyBack = true;
    emit view->loadFinished(true);
    test::spinEventLoop();
    EXPECT_TRUE(find<QToolButton>("webViewBack")->isEnabled());
    EXPECT_FALSE(find<QToolButton>("webViewForward")->isEnabled());
    QTest::mouseClick(find<QToolButton>("webViewBack"), Qt::LeftButton);
    QTest::mouseClick(find<QToolButton>("webViewReload"), Qt::LeftButton);
    EXPECT_EQ(view->backs, 1);
    EXPECT_EQ(view->reloads, 1);
}

TEST_F(VeltoraWebViewTest, NavigationRuleForEveryFrame) {
    const struct {
        const char* address;
        bool mainFrame;
        bool userStarted;
        NavigationDecision decision;
        bool offered;
    } cases[] = {
        {"https://veltora.net/en/game/", true, true, NavigationDecision::Navigate, false},
        {"https://cdn.veltora.net/frame", false, false, NavigationDecision::Navigate, false},
        {"https://veltora.games/", true, false, NavigationDecision::Navigate, false},
        // A foreign frame, or a page that sends itself elsewhere, never asks the user.
        {"https://ads.example.org/frame", false, false, NavigationDecision::Prevent, false},
        {"https://ads.example.org/redirect", true, false, NavigationDecision::Prevent, false},
        {"https://ads.example.org/clicked", false, true, NavigationDecision::Prevent, false},
        {"https://shop.veltora.com/", true, true, NavigationDecision::Prevent, true},
        {"http://veltora.net/", true, true, NavigationDecision::Prevent, true},
        {"file:///etc/passwd", true, true, NavigationDecision::Prevent, true},
        {"data:text/html,<b>x</b>", true, true, NavigationDecision::Prevent, true},
        {"file:///etc/passwd", true, false, NavigationDecision::Prevent, false},
        {"javascript:alert(1)", true, true, NavigationDecision::Prevent, false},
        {"JavaScript:alert(1)", false, true, NavigationDecision::Prevent, false},
        {"", true, true, NavigationDecision::Prevent, false},
        {"//no-scheme", false, true, NavigationDecision::Prevent, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(view->navigate(QUrl(QLatin1String(row.address)), row.mainFrame, row.userStarted),
                  row.decision)
            << row.address;
        // The decision is returned at once, but the dialog appears only when the event loop runs,
        // so looking for it earlier would miss it.
        test::spinEventLoop();
        QDialog* asked = dialog();
        EXPECT_EQ(asked != nullptr, row.offered) << row.address;
        if (asked) {
            // A dialog left open would be found again in the next row and counted as that row's
            // question.
            asked->reject();
            test::spinEventLoop();
        }
    }
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(VeltoraWebViewTest, AMailLinkNamesItsSchemeAndOpensOnlyAfterConsent) {
    const QUrl mail(QStringLiteral("mailto:help@example.org"));
    EXPECT_EQ(view->navigate(mail), NavigationDecision::Prevent);
    test::spinEventLoop();
    ASSERT_NE(dialog(), nullptr);
    // A mailto address has no host, so the scheme stands in for the domain.
    EXPECT_EQ(find<QLabel>("externalWebsiteDestination")->text(),
              QStringLiteral("Destination domain:\nmailto"));
    // Checked while the dialog is still open: the address must not go out before the answer.
    EXPECT_TRUE(launcher.launched.isEmpty());
    QTest::mouseClick(find<QPushButton>("externalWebsiteOpen"), Qt::LeftButton);
    test::spinEventLoop();
    EXPECT_EQ(launcher.launched, QList<QUrl>{mail});
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(VeltoraWebViewTest, AForeignHostIsNamedAndCancelOpensNothing) {
    view->navigate(QUrl(QStringLiteral("https://www.veltora.com/shop")));
    test::spinEventLoop();
    ASSERT_NE(dialog(), nullptr);
    // The host is shown in full, with its www label, so the user sees the exact destination.
    EXPECT_EQ(find<QLabel>("externalWebsiteDestination")->text(),
              QStringLiteral("Destination domain:\nwww.veltora.com"));
    QTest::mouseClick(find<QPushButton>("externalWebsiteCancel"), Qt::LeftButton);
    test::spinEventLoop();
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(VeltoraWebViewTest, OpenExternallyAsksAsALinkDoesAndHandsOverTheShownPage) {
    // Moves to another official page first, so the address handed over at the end can be told
    // apart from the one the browser was opened with.
    emit view->loadStarted(QUrl(QStringLiteral("https://support.veltora.net/en/faq/")));
    for (const char* answer : {"externalWebsiteCancel", "externalWebsiteOpen"}) {
        QTest::mouseClick(find<QToolButton>("webViewOpenExternal"), Qt::LeftButton);
        test::spinEventLoop();
        ASSERT_NE(dialog(), nullptr) << answer;
        EXPECT_EQ(find<QLabel>("externalWebsiteDestination")->text(),
                  QStringLiteral("Destination domain:\nsupport.veltora.net"));
        EXPECT_TRUE(launcher.launched.isEmpty());
        // Searched inside the visible dialog and not from the host, because the cancelled dialog
        // of the first round may still exist with a button of the same name.
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QLatin1String(answer)), Qt::LeftButton);
        test::spinEventLoop();
    }
    // Two rounds but one entry: cancelling added nothing and opening added the shown page once.
    EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl(QStringLiteral("https://support.veltora.net/en/faq/"))});
}

// The engine announces a refused navigation as a load that starts; the title keeps naming the page
// that stays on screen.
TEST_F(VeltoraWebViewTest, TheTitleNeverNamesARefusedAddress) {
    // The list includes an official host over plain http, so the title has to follow the full
    // official rule and not just the host name.
    for (const char* refused : {"https://outside.example/shop", "x-custom:open", "http://veltora.net/",
                                "mailto:help@example.org", "data:text/html,x"}) {
        emit view->loadStarted(QUrl(QLatin1String(refused)));
        EXPECT_EQ(find<QLabel>("webViewHost")->accessibleName(), QStringLiteral("veltora.net")) << refused;
        EXPECT_EQ(page->currentUri(), QUrl(QStringLiteral("https://veltora.net/en/news/"))) << refused;
    }
}

// Typing starts in the page, not on the bar, and Escape leaves the browser as the close button does.
TEST_F(VeltoraWebViewTest, TheKeyboardStartsInThePageAndEscapeCloses) {
    // QApplication reports no focus widget while none of its windows is active, so the host is
    // activated before focus is read.
    QApplication::setActiveWindow(&host);
    test::spinEventLoop();
    QWidget* content = find<QWidget>("webViewContent");
    ASSERT_NE(content, nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Focus may rest on the content widget or on a child of it. Both tests are needed because
    // isAncestorOf is false for the widget itself.
    EXPECT_TRUE(focus == content || content->isAncestorOf(focus)) << focus->objectName().toStdString();
    // Sent to the focused widget and not to the page, so the key has to work from where the user
    // is typing.
    QTest::keyClick(focus, Qt::Key_Escape);
    const std::any result = test::runTask(std::move(*pushed));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(navigator.depth(), 0);
}

TEST_F(VeltoraWebViewTest, CloseEndsThePageAndLaterEventsChangeNothing) {
    // Raises a question and leaves it unanswered, so the page is closed while its dialog is still
    // pending.
    view->navigate(QUrl(QStringLiteral("https://outside.example/")));
    test::spinEventLoop();
    QTest::mouseClick(find<QToolButton>("webViewClose"), Qt::LeftButton);
    const std::any result = test::runTask(std::move(*pushed));
    EXPECT_FALSE(result.has_value());
    // Gives deferred deletion a chance to run; the QPointer below becomes null only once the page
    // object is really destroyed.
    test::spinEventLoop();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(navigator.depth(), 0);
    // Closing the browser over an open question must count as a refusal, so the foreign address is
    // not launched.
    EXPECT_TRUE(launcher.launched.isEmpty());
}

}  // namespace
