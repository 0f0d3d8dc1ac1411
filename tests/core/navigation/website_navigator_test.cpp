/*
 * Drives the opening of website addresses from a screen and checks where each one ends up: in an
 * in-app web view, in the system browser, or nowhere, with a notice or a dialog instead. For an
 * official page, a stored access token together with webSignOn leads to a ticket request first,
 * and the link in its answer is loaded in place of the address. Tests that expect a page or dialog
 * hold the task from open(), wait for the widget, close it, and then run the task to its end. The
 * fixture's storage, server, pages and launcher supply the input and record the outcome.
 */
#include "app/core/navigation/website_navigator.h"

#include "app/auth/auth_web_sign_on.h"
#include "app/core/navigation/veltora_web_view.h"
#include "tests/support/account_screens_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace veltora::test {
namespace {

constexpr char kTicket[] = "/api/account/sentrel/web-sso/ticket";
const QUrl kNews(QStringLiteral("https://veltora.net/en/news/?page=2"));

class WebsiteNavigatorTest : public AccountScreensFixture {
protected:
    // Null unless the top page is a web view, so waiting for a non-null result also waits for the
    // page to be put up.
    VeltoraWebView* browser() const { return qobject_cast<VeltoraWebView*>(pages.topPage()); }
    // A missing label and a hidden one both read as empty, so an empty result means the user sees
    // no notice.
    QString notice() const {
        auto* label = host.findChild<QLabel*>(QStringLiteral("notice"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // Owned by host, but a test may delete it early: a destroyed child leaves its parent's list
    // and is not deleted a second time.
    QWidget* screen{new QWidget(&host)};
};

TEST_F(WebsiteNavigatorTest, SignedOutTheOfficialPageOpensPlainInTheApp) {
    // The task is kept in hand while the page is inspected, and is run to its end once the page
    // has been closed.
    auto opening = website.open(screen, kNews, webSignOn(&auth));
    ASSERT_TRUE(waitFor([this] { return browser() != nullptr; }));
    EXPECT_EQ(webViews.last->loaded.first(), kNews);
    EXPECT_TRUE(requests("POST", kTicket).isEmpty());
    EXPECT_TRUE(notice().isEmpty());
    PageNavigator::close(browser());
    runTask(std::move(opening));
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(WebsiteNavigatorTest, SignedInItOpensTheServicesLinkNotTheAddress) {
    storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
    serve("POST", kTicket, 200, R"({"exchange_url":"https://veltora.net/sso/exchange?ticket=abc"})");
    auto opening = website.open(screen, kNews, webSignOn(&auth));
    ASSERT_TRUE(waitFor([this] { return browser() != nullptr; }));
    EXPECT_EQ(webViews.last->loaded.first().toString(),
              QStringLiteral("https://veltora.net/sso/exchange?ticket=abc"));
    // The target is the path with its query and without scheme or host, compared byte for byte.
    EXPECT_EQ(requests("POST", kTicket).first().body, QByteArray(R"({"target_path":"/en/news/?page=2"})"));
    PageNavigator::close(browser());
    runTask(std::move(opening));

    // Without the session repository no sign-on is asked for.
    auto plain = website.open(screen, kNews);
    ASSERT_TRUE(waitFor([this] { return browser() != nullptr; }));
    EXPECT_EQ(webViews.last->loaded.first(), kNews);
    // Still the one request from the signed-in opening above; the count covers both openings.
    EXPECT_EQ(requests("POST", kTicket).size(), 1);
    PageNavigator::close(browser());
    runTask(std::move(plain));
}

TEST_F(WebsiteNavigatorTest, AFailedSignOnShowsTheNoticeAndOpensNothing) {
    storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
    const QByteArray answers[] = {
        R"({"ok":false,"error":"ticket_unavailable"})",
        // A link off the official host is refused by the session repository.
        R"({"exchange_url":"https://sso.veltora.net/x"})",
    };
    for (const QByteArray& answer : answers) {
        // The refusal goes out as a 500 and the foreign link as a 200, so the second round fails
        // on the link itself and not on the status.
        serve("POST", kTicket, answer.contains("ok\":false") ? 500 : 200, answer);
        runTask(website.open(screen, kNews, webSignOn(&auth)));
        EXPECT_EQ(notice(), QStringLiteral("A secure website session could not be created. Try again later."))
            << answer.constData();
        EXPECT_EQ(pages.depth(), 0);
        EXPECT_TRUE(launcher.launched.isEmpty());
    }
}

TEST_F(WebsiteNavigatorTest, AScreenClosedDuringTheSignOnShowsAndOpensNothing) {
    storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
    auto slow =
        ScriptedResponse::json(200, R"({"exchange_url":"https://veltora.net/sso/exchange?ticket=abc"})");
    // Keeps the sign-on unanswered while the screen is deleted below.
    slow.delayBeforeHead = 150ms;
    server.enqueue("POST", kTicket, slow);
    auto opening = website.open(screen, kNews, webSignOn(&auth));
    delete screen;
    runTask(std::move(opening));
    // Lets work queued after the task's end run, so a page or notice that came late would still be
    // seen.
    spinEventLoop(50ms);
    EXPECT_EQ(pages.depth(), 0);
    EXPECT_TRUE(notice().isEmpty());

    // The same when the sign-on fails.
    screen = new QWidget(&host);
    auto failing = ScriptedResponse::json(500, R"({"ok":false,"error":"x"})");
    failing.delayBeforeHead = 150ms;
    server.enqueue("POST", kTicket, failing);
    auto failed = website.open(screen, kNews, webSignOn(&auth));
    delete screen;
    runTask(std::move(failed));
    EXPECT_TRUE(notice().isEmpty());
}

TEST_F(WebsiteNavigatorTest, OtherAddressesGoToTheSystemBrowser) {
    // The last address has the official host but plain http, so the host alone does not keep a
    // page in the app.
    for (const char* address :
         {"https://example.org/page", "https://www.veltora.com/", "http://veltora.net/"}) {
        runTask(website.open(screen, QUrl(QLatin1String(address)), webSignOn(&auth)));
        EXPECT_EQ(pages.depth(), 0) << address;
        // The launcher's list grows over the loop, so the newest entry belongs to this address.
        EXPECT_EQ(launcher.launched.last(), QUrl(QLatin1String(address)));
    }
    EXPECT_TRUE(requests("POST", kTicket).isEmpty());
}

TEST_F(WebsiteNavigatorTest, ARefusedAddressShowsItsHostInADialog) {
    // Makes the launcher turn the address down, which is what brings up the dialog.
    launcher.accepts = false;
    auto opening = website.open(screen, QUrl(QStringLiteral("https://help.example.org/a?b=c")));
    ASSERT_TRUE(waitFor([this] { return visibleDialog("websiteOpenFailedDialog") != nullptr; }));
    QDialog* dialog = visibleDialog("websiteOpenFailedDialog");
    auto* hostLabel = dialog->findChild<QLabel*>("websiteOpenFailedHost");
    EXPECT_EQ(hostLabel->text(), QStringLiteral("help.example.org"));
    EXPECT_TRUE(hostLabel->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("The webpage could not be opened"));
    // The dialog has to be dismissed before the task is run to its end.
    QTest::mouseClick(dialog->findChild<QPushButton*>("websiteOpenFailedCancel"), Qt::LeftButton);
    runTask(std::move(opening));

    // A screen gone before the refusal shows no dialog.
    auto* gone = new QWidget(&host);
    auto quiet = website.open(gone, QUrl(QStringLiteral("https://help.example.org/")));
    delete gone;
    runTask(std::move(quiet));
    EXPECT_EQ(visibleDialog("websiteOpenFailedDialog"), nullptr);
}

}  // namespace
}  // namespace veltora::test
