// The community board in the real host: the App library loaded by the main window, every
// platform plug-in registered, the reference backend reached as the development build reaches
// the official host, the session in the real Secret Service and the blocks in the real
// preference store.
#include "host/main_window.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/needs_service.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_service.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"
#include "toolkit/platform/platform_services.h"
#include "toolkit/platform/secure_storage.h"
#include "toolkit/plugin_registry.h"
#include "toolkit/view_controller.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

// Both the environment and each test's SetUp ask this: the first to decide whether to start the
// server, the second to tell a missing keyring from a server that failed to start.
bool servicesPresent() {
    return test::secretServiceRunning();
}

// One instance serves all the tests: its SetUp runs before the first of them and TearDown after
// the last. SetUp can return early, which leaves `running` false, and each test reads that flag
// before touching the server or the storage.
class Backend final : public ::testing::Environment {
public:
    void SetUp() override {
        // The order matters: without a Secret Service the server is not started at all, so
        // `server.error()` tells something only when the service is there.
        if (!servicesPresent() || !server.start()) {
            return;
        }
        // Done before any test builds a window, so every MainWindow is created in a process whose
        // environment is already set.
        server.exportEnvironment();
        // The registrar is a local, but it fills `services`, a member that outlives it. This gives
        // the tests their own handle on the keyring, used by signOut without going through a
        // window.
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        host::registerSecureStoragePlugin(registrar);
        running = services.secureStorage != nullptr;
    }
    // GoogleTest calls this even when SetUp returned early, so stop() is also reached for a server
    // that was never started.
    void TearDown() override { server.stop(); }

    DevServerFixture server;
    toolkit::PlatformServices services;
    bool running{false};
};

// Null until the initializer at the end of the file sets it. GoogleTest owns the object once it is
// registered, so nothing here may delete it.
Backend* backend = nullptr;

class CommunityEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!backend->running) {
            const std::string why =
                servicesPresent()
                    ? "the reference backend did not start: " + backend->server.error().toStdString()
                    : std::string("needs a Secret Service on the session bus");
            VELTORA_NEEDS_SERVICE(why << ": run under scripts/test");
        }
        // All tests share one server, and several count topics. A topic published by one test
        // would otherwise shift the numbers another one expects.
        backend->server.reset();
        // A store of this suite's own, so the blocks start empty and stay out of other suites.
        QCoreApplication::setOrganizationName(QStringLiteral("VELTORA-test"));
        // QSettings built without arguments picks its store from these two names, so they must be
        // set before a window exists. SetUp runs for each test, so each gets a new name; a second
        // start() within a test keeps it and therefore finds the same blocks.
        QCoreApplication::setApplicationName(QStringLiteral("community-") +
                                             QUuid::createUuid().toString(QUuid::Id128));
        // The session is kept in the Secret Service and not in QSettings, so it is removed
        // separately. Tokens left by a run that was cut short would make the sign-in steps fail.
        signOut();
    }

    void TearDown() override {
        // The window goes out of sight before its settings and tokens are removed.
        park();
        // TearDown also runs when SetUp stopped early. `secureStorage` can be null then, and
        // signOut would dereference it.
        if (backend->running) {
            QSettings().clear();
            signOut();
        }
    }

    void signOut() {
        // The outcome of each removal is not looked at, so a test that never signed in passes
        // through here as well.
        for (const char* key : {"auth.access_token", "auth.refresh_token"}) {
            runTask(backend->services.secureStorage->remove(QString::fromLatin1(key)));
        }
    }

    // The root's services live as long as the program, and calls to the keyring may still be
    // under way: a window that is done with is hidden and kept, never torn down mid-call.
    void park() {
        // Empty on a test's first start() and in a test that never opened a window.
        if (m_window) {
            m_window->hide();
            // release() leaves m_window empty, so neither the next start() nor the fixture's
            // destructor deletes the window. The list holds plain pointers and does not delete
            // them either.
            parkedWindows().append(m_window.release());
        }
    }
    // Static because a new fixture object is made for each test, while the parked windows have to
    // outlast it.
    static QList<host::MainWindow*>& parkedWindows() {
        static QList<host::MainWindow*> windows;
        return windows;
    }

    // A fresh start of the program's window, on the board.
    void start() {
        // A second call within one test acts as a restart of the program: the old window is parked
        // and a new one built, while settings, session and server data stay as they were.
        park();
        m_window = std::make_unique<host::MainWindow>();
        m_window->awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
        m_window->resize(1100, 760);
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        toolkit::Engine* engine = m_window->viewController()->engine();
        // The root widget appears some time after awakeFromNib, hence the polling. ASSERT_*
        // returns from the function it stands in, so helpers that use it, like this one, have to
        // return void.
        ASSERT_TRUE(waitFor([engine] { return engine->rootWidget() != nullptr; }))
            << qPrintable(engine->lastError());
        ASSERT_TRUE(waitFor([this] { return find<QWidget>("appShell") != nullptr; }));
        // As a user goes there from Home: its card for the board.
        ASSERT_TRUE(waitFor([this] { return find<QWidget>("featureCard_community") != nullptr; }));
        QTest::mouseClick(find<QWidget>("featureCard_community"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return board() != nullptr; }));
        ASSERT_TRUE(waitForList());
    }

    template <typename T>
    T* find(const char* name) const {
        // Searches the whole tree below the window by object name and type, and gives null when
        // nothing matches. Widgets come and go with their pages, so polling lambdas look them up
        // anew each time.
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QWidget* board() const { return find<QWidget>("appleNativeCommunity"); }
    QWidget* topPage(const char* name) const {
        for (QWidget* page : m_window->findChildren<QWidget*>(QLatin1String(name))) {
            // Several pages of one name can be in the tree at once. A widget counts as visible
            // only when its ancestors are shown too, so hidden pages are passed over; null means
            // no such page is on screen.
            if (page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }

    QList<QAbstractButton*> cards() const {
        QList<QAbstractButton*> shown;
        // The cards come in the order of the widget tree, which the tests take as the order on the
        // board when they check titles().first(). The board must exist before this is called.
        for (QAbstractButton* card : board()->findChildren<QAbstractButton*>("communityTopicCard")) {
            shown.append(card);
        }
        return shown;
    }
    QStringList titles() const {
        QStringList list;
        for (QAbstractButton* card : cards()) {
            // The tooltip holds the topic's title, and card() matches on the same text.
            list.append(card->toolTip());
        }
        return list;
    }
    bool waitForList() const {
        // Either outcome ends the wait, so a failed load is reported at once instead of after the
        // full timeout; the check after it then accepts only the list. Both widgets are
        // dereferenced, so callers first wait until the board is there.
        return waitFor([this] {
                   return find<QWidget>("communityList")->isVisible() ||
                          find<QPushButton>("communityRetry")->isVisible();
               }) &&
               find<QWidget>("communityList")->isVisible();
    }
    // Runs `action` and waits for the list it starts to be drawn.
    bool reloadAfter(const std::function<void()>& action) {
        action();
        // Without this the old list, still visible just after the action, would pass for the new
        // one. The result is ignored on purpose: a fast load can show and hide the indicator
        // between two polls, and then this merely costs the two seconds.
        waitFor([this] { return find<QWidget>("communityLoading")->isVisible(); }, 2s);
        return waitForList();
    }
    bool search(const QString& text) {
        return reloadAfter([&] {
            // Replaces the earlier search text, so searches in a row do not add up.
            find<QLineEdit>("communitySearch")->setText(text);
            QTest::keyClick(find<QLineEdit>("communitySearch"), Qt::Key_Return);
        });
    }
    QAbstractButton* card(const QString& title) const {
        for (QAbstractButton* c : cards()) {
            // The whole title has to match, including case. Null when there is none, which press()
            // turns into false, so the calling assertion fails instead of the test crashing.
            if (c->toolTip() == title) {
                return c;
            }
        }
        return nullptr;
    }
    bool press(QAbstractButton* button) {
        if (!button) {
            return false;
        }
        // True means only that there was a button to click. A disabled button ignores the click,
        // so callers wait for the effect they expect.
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // Through the sign-in page the board opens when a signed-out user asks to write.
    void signInAs(const QString& username, const QString& password, const QString& mail) {
        // Expects the board on screen and no session, since only then does this button lead to the
        // sign-in page.
        ASSERT_TRUE(press(find<QPushButton>("communityNewPost")));
        ASSERT_TRUE(waitFor([this] { return topPage("loginScreen") != nullptr; }));
        QWidget* login = topPage("loginScreen");
        login->findChild<QLineEdit*>("loginUsername")->setText(username);
        login->findChild<QLineEdit*>("loginPassword")->setText(password);
        QTest::mouseClick(login->findChild<QPushButton*>("loginSignIn"), Qt::LeftButton);
        // The password is only the first step. The code is read from the server after the second
        // stage shows, so that it is the one belonging to this sign-in.
        ASSERT_TRUE(waitFor([login] { return login->findChild<QWidget*>("loginCodeStage")->isVisible(); }));
        login->findChild<QLineEdit*>("loginCode")->setText(backend->server.latestCode(mail));
        QTest::mouseClick(login->findChild<QPushButton*>("loginComplete"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return topPage("loginScreen") == nullptr; }));
        // The asking action does not resume by itself.
        waitFor([] { return false; }, 200ms);
        // The predicate above is never true, so that call simply lets events run for 200 ms, time
        // enough for a compose page to open if the action did resume. Callers press the button
        // again themselves.
        EXPECT_EQ(topPage("nativeCommunityCompose"), nullptr);
    }

    // Fills the compose page that is open and presses Publish; true when it closed.
    bool publish(const QString& message, const QString& board = {}, const QString& title = {}) {
        QWidget* compose = topPage("nativeCommunityCompose");
        if (!compose) {
            return false;
        }
        // Only a new topic has a board and a title. Replies and reports leave both arguments empty
        // and fill in the message alone.
        if (!board.isEmpty()) {
            auto* picker = compose->findChild<QComboBox*>("composeBoard");
            // The picker may not have its entries yet; findData gives -1 until the board's id is
            // among them.
            if (!waitFor([picker, &board] { return picker->findData(board) >= 0; })) {
                return false;
            }
            picker->setCurrentIndex(picker->findData(board));
            compose->findChild<QLineEdit*>("composeTitle")->setText(title);
        }
        compose->findChild<QPlainTextEdit*>("composeBody")->setPlainText(message);
        QTest::mouseClick(compose->findChild<QPushButton*>("composePublish"), Qt::LeftButton);
        return waitFor([this, compose] {
                   // The comparison comes first so that `compose` is dereferenced only while it is
                   // still the page on screen. An error ends the wait too, but leaves the page
                   // open, and the result is then false.
                   return topPage("nativeCommunityCompose") != compose ||
                          compose->findChild<QLabel*>("composeError")->isVisible();
               }) &&
               topPage("nativeCommunityCompose") != compose;
    }

    QJsonObject topicOnBackend(const QString& id) const {
        // Asks the server directly, so the tests compare what was stored and not what the app
        // displays.
        return backend->server.api("GET", ("/api/community/topics/" + id).toStdString()).json();
    }

    std::unique_ptr<host::MainWindow> m_window;
};

TEST_F(CommunityEndToEndTest, AGuestReadsSearchesAndPagesTheBoardAndSeesATopicsImage) {
    start();
    // The server starts with 45 topics at 20 a page: 20, 20 and 5, which makes page 3 the last one
    // and disables the Next button there.
    EXPECT_EQ(cards().size(), 20);
    auto* next = find<QAbstractButton>("communityNextPage");
    ASSERT_TRUE(reloadAfter([&] { press(next); }));
    EXPECT_EQ(cards().size(), 20);
    ASSERT_TRUE(reloadAfter([&] { press(next); }));
    EXPECT_EQ(find<QLabel>("communityPageNumber")->text(), "3");
    EXPECT_EQ(cards().size(), 5);
    EXPECT_FALSE(next->isEnabled());

    // Searched from page 3 and with spaces around the word: the results have to start at page 1
    // again, and the spaces must not spoil the match.
    ASSERT_TRUE(search(QStringLiteral("  lantern ")));
    EXPECT_EQ(find<QLabel>("communityPageNumber")->text(), "1");
    ASSERT_FALSE(cards().isEmpty());
    for (const QString& title : titles()) {
        // Leaving out the first letter accepts both "Lantern" and "lantern".
        EXPECT_TRUE(title.contains(QStringLiteral("antern"))) << title.toStdString();
    }

    ASSERT_TRUE(search(QStringLiteral("Welcome to Tessari Plaza")));
    ASSERT_TRUE(press(card(QStringLiteral("Welcome to Tessari Plaza"))));
    ASSERT_TRUE(waitFor([this] { return topPage("nativeTopic") != nullptr; }));
    QWidget* topic = topPage("nativeTopic");
    ASSERT_TRUE(waitFor([topic] {
        const auto* posts = topic->findChild<QTextEdit*>("communityPostList");
        // Each picture in the document becomes one `<img` in its HTML, so exactly one means that
        // one image was placed and the other left out.
        return posts && posts->isVisible() && posts->document()->toHtml().count("<img") == 1;
    })) << "the https image shows; the http one is not even asked for";
    QTest::mouseClick(topic->findChild<QAbstractButton*>("titleBarBack"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return topPage("nativeTopic") == nullptr; }));
}

TEST_F(CommunityEndToEndTest, ASignedInPlayerPublishesRepliesAndReports) {
    start();
    // The random part keeps the title from matching an older topic, so finding it first on the
    // board proves that this post arrived.
    const QString title =
        QStringLiteral("End-to-end topic ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    signInAs(QStringLiteral("demo"), QStringLiteral("demo-pass-2024"),
             QStringLiteral("demo@mail.veltora.test"));

    ASSERT_TRUE(press(find<QPushButton>("communityNewPost")));
    ASSERT_TRUE(waitFor([this] { return topPage("nativeCommunityCompose") != nullptr; }));
    ASSERT_TRUE(
        publish(QStringLiteral("Posted through the whole app."), QStringLiteral("adventure.general"), title));
    ASSERT_TRUE(waitForList());
    // waitForList() can be satisfied by the list drawn before the post, so the new title is waited
    // for as well.
    ASSERT_TRUE(waitFor([this, &title] { return !titles().isEmpty() && titles().first() == title; }))
        << "the board refreshes after the compose page closes";

    ASSERT_TRUE(press(card(title)));
    ASSERT_TRUE(waitFor([this] { return topPage("nativeTopic") != nullptr; }));
    QWidget* topic = topPage("nativeTopic");
    ASSERT_TRUE(waitFor([topic] { return topic->findChild<QPushButton*>("topicReply")->isVisible(); }));
    QTest::mouseClick(topic->findChild<QPushButton*>("topicReply"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return topPage("nativeCommunityCompose") != nullptr; }));
    // What is typed reaches the board as it is: no-break spaces stay, line breaks of either kind
    // (Enter, Shift+Enter) become newlines.
    const QString reply = QStringLiteral("A reply\u00a0from the app,\u202fnot\u00a0split.\nNext\u2028line");
    ASSERT_TRUE(publish(reply));
    // The reply shows in the topic that is still open, without reopening it.
    ASSERT_EQ(topPage("nativeTopic"), topic);
    auto* shown = topic->findChild<QTextEdit*>("communityPostList");
    ASSERT_TRUE(waitFor([shown] { return shown->toPlainText().contains("split."); }));
    QTest::mouseClick(topic->findChild<QPushButton*>("topicReport"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return topPage("nativeCommunityCompose") != nullptr; }));
    QWidget* reporting = topPage("nativeCommunityCompose");
    // Reporting uses the same compose page as writing, told apart here only by its labels, which
    // is why publish() serves for both.
    EXPECT_EQ(reporting->findChild<QLabel*>("composeBodyLabel")->text(), "Reason");
    EXPECT_EQ(reporting->findChild<QPushButton*>("composePublish")->accessibleName(), "Report");
    ASSERT_TRUE(publish(QStringLiteral("Testing the report.")));
    // The report is confirmed where the user is, on the topic.
    ASSERT_EQ(topPage("nativeTopic"), topic);
    ASSERT_TRUE(waitFor([this] {
        auto* notice = find<QLabel>("notice");
        return notice && notice->isVisible() && notice->text() == "Report submitted.";
    }));

    // The newest topic comes first, so a page of one holds the topic just published.
    const QJsonObject list = backend->server.api("GET", "/api/community/topics?page=1&page_size=1").json();
    // Going through QVariant gives the id as text whether the JSON has a number or a string.
    const QString id =
        list.value("topics").toArray().first().toObject().value("topic_id").toVariant().toString();
    const QJsonArray posts = topicOnBackend(id).value("posts").toArray();
    // The opening post and the reply; the report must not be stored as a post.
    ASSERT_EQ(posts.size(), 2);
    // QTextDocument::toPlainText() turns U+00A0 into an ordinary space, so text taken that way
    // would fail here. The typed U+2028 is expected back as a newline.
    EXPECT_EQ(posts[1].toObject().value("body").toString().toStdString(),
              "A reply\u00a0from the app,\u202fnot\u00a0split.\nNext\nline");
}

// The board's service does not answer: the tab says so, and showing the tab again after the
// service came back loads the list without a press on Retry.
TEST_F(CommunityEndToEndTest, AnUnreachableBoardSaysSoAndLoadsWhenItsTabIsShownAgain) {
    // Set before the window is built, so that the board's very first load fails. start() cannot be
    // used here because it asserts that the list appears.
    backend->server.addFault(QJsonObject{{"path", "/api/community/topics"}, {"close", true}});
    park();
    m_window = std::make_unique<host::MainWindow>();
    m_window->awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
    m_window->resize(1100, 760);
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_TRUE(waitFor([this] { return find<QWidget>("featureCard_community") != nullptr; }));
    QTest::mouseClick(find<QWidget>("featureCard_community"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return board() && find<QPushButton>("communityRetry")->isVisible(); }));
    auto* failure = find<QLabel>("communityFailure");
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), "Tessari Plaza could not be reached. Check your connection and try again.");
    // A third of the one-line width leaves room for wrapping: a sentence 600 pixels long needs a
    // label at least 200 wide. A label squeezed to the button's width would fall below that.
    EXPECT_GE(failure->width(), failure->fontMetrics().horizontalAdvance(failure->text()) / 3)
        << "the sentence has the width of the page, not of the button";

    backend->server.clearFaults();
    QWidget* shell = find<QWidget>("appShell");
    QTest::keyClick(shell, Qt::Key_1, Qt::ControlModifier);
    // The board must really be hidden before the next shortcut, since it is being shown again that
    // has to start the load.
    ASSERT_TRUE(waitFor([this] { return !board()->isVisible(); }));
    QTest::keyClick(shell, Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(cards().size(), 20);
}

TEST_F(CommunityEndToEndTest, AnAccountWithoutACharacterIsToldToCreateOne) {
    start();
    signInAs(QStringLiteral("newcomer"), QStringLiteral("newcomer-pass-2024"),
             QStringLiteral("newcomer@mail.veltora.test"));
    ASSERT_TRUE(press(find<QPushButton>("communityNewPost")));
    ASSERT_TRUE(waitFor([this] { return topPage("nativeCommunityCompose") != nullptr; }));
    // The server's refusal keeps the compose page open with an error, which publish() reports as
    // false; the page is then read for the message.
    EXPECT_FALSE(
        publish(QStringLiteral("Hello"), QStringLiteral("adventure.newcomers"), QStringLiteral("Hi")));
    QWidget* compose = topPage("nativeCommunityCompose");
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->findChild<QLabel*>("composeError")->text(), "Create a game character first.");
}

TEST_F(CommunityEndToEndTest, ABlockedAuthorStaysHiddenAfterARestartUntilTheBlocksAreCleared) {
    start();
    ASSERT_TRUE(search(QStringLiteral("Welcome to Tessari Plaza")));
    // Two topics match the search, and the blocked author's must drop out while the rest stays.
    // The count of 2 is checked again once the blocks are cleared.
    ASSERT_EQ(cards().size(), 2);
    ASSERT_TRUE(press(card(QStringLiteral("Welcome to Tessari Plaza"))));
    ASSERT_TRUE(waitFor([this] { return topPage("nativeTopic") != nullptr; }));
    QWidget* topic = topPage("nativeTopic");
    ASSERT_TRUE(waitFor([topic] { return topic->findChild<QPushButton*>("topicBlock")->isVisible(); }));
    QTest::mouseClick(topic->findChild<QPushButton*>("topicBlock"), Qt::LeftButton);
    // Blocking closes the topic by itself, without a press on Back.
    ASSERT_TRUE(waitFor([this] { return topPage("nativeTopic") == nullptr; }));
    const QStringList left = titles();
    EXPECT_FALSE(left.contains(QStringLiteral("Welcome to Tessari Plaza")));
    EXPECT_TRUE(find<QPushButton>("communityClearBlocks")->isVisible());

    // The application name has not changed, so the new window reads the same preference store and
    // must hide the same topics.
    start();
    ASSERT_TRUE(search(QStringLiteral("Welcome to Tessari Plaza")));
    EXPECT_EQ(titles(), left);
    ASSERT_TRUE(find<QPushButton>("communityClearBlocks")->isVisible());
    press(find<QPushButton>("communityClearBlocks"));
    // Nothing waits between the click and this check, so clearing the blocks has to redraw the
    // cards within the click itself.
    EXPECT_EQ(cards().size(), 2);
    EXPECT_FALSE(find<QPushButton>("communityClearBlocks")->isVisible());

    // A further restart shows that the cleared state was stored too, and not only applied to the
    // open window.
    start();
    ASSERT_TRUE(search(QStringLiteral("Welcome to Tessari Plaza")));
    EXPECT_EQ(cards().size(), 2);
}

}  // namespace
}  // namespace veltora::test

// The backend starts once for the suite, before the first HTTP transport exists.
static const bool kBackendRegistered = [] {
    // Runs during static initialization, ahead of RUN_ALL_TESTS, which is when GoogleTest requires
    // environments to be registered. The returned bool exists only to give the initializer a
    // variable to belong to.
    veltora::test::backend = new veltora::test::Backend;
    ::testing::AddGlobalTestEnvironment(veltora::test::backend);
    return true;
}();
