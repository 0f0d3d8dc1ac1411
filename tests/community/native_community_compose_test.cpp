/*
 * Opens the compose page as a reply, a report or a new topic against a scripted HTTP server, then
 * checks its widgets and the requests it sends. A test scripts its answers first, because opening
 * a new topic already loads the boards. open() pushes the page and keeps its pending result in
 * m_shown; publish() presses the button and consumes that result once the page has closed, so a
 * page that stays open can be published again. Where a press should be ignored or should open
 * another page, the tests click the button directly, since publish() would wait for or misread the
 * outcome.
 */
#include "app/community/screens/native_community_compose.h"

#include "app/community/native_community_client.h"
#include "app/design_system/busy_button.h"
#include "app/design_system/token_title_bar.h"
#include "app/localization/app_strings.h"
#include "tests/community/community_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;
using Target = NativeCommunityCompose::Target;

constexpr char kCategories[] = "/api/community/categories";
constexpr char kSession[] = "/api/community/session";
constexpr char kExchange[] = "/api/community/auth/exchange";

// Six entries, of which two reach the picker: adventure.general, whose flag is true, and
// pet.training, whose flag is the number 1. A false flag, an absent one, the string "true" and an
// entry that is no object are left out, which is why the tests wait for a count of 2.
const QByteArray kBoards = R"({"ok":true,"categories":[
    {"category_key":"official.announcements","allow_player_topics":false},
    {"category_key":"official.rules"},
    {"category_key":"adventure.general","allow_player_topics":true},
    {"category_key":"pet.training","allow_player_topics":1},
    {"category_key":"market.sell","allow_player_topics":"true"},
    "not an object"]})";
const QByteArray kProfile = R"({"ok":true,"profile":{"public_character_id":"pc_1","display_name":"Me"}})";

class NativeCommunityComposeTest : public CommunityFixture {
protected:
    // The reader asks the vault at the time it is called, so a token stored after the client, or
    // even the page, was created is still found.
    NativeCommunityComposeTest() {
        auto reader = [this] { return m_vault.readAccessToken(); };
        m_client = std::make_unique<NativeCommunityClient>(QUrl("https://veltora.net"), "veltora.net", reader,
                                                           m_transports.createTransport());
    }

    // Replaces the result task of the page opened before, so that page has to be done with by
    // then. The short spin lets the pushed page appear before a test touches its widgets.
    NativeCommunityCompose* open(Target target) {
        auto* page = new NativeCommunityCompose(services(), m_client.get(), std::move(target));
        m_shown = std::make_unique<QCoro::Task<std::any>>(m_pages.push(page));
        spinEventLoop(20ms);
        return page;
    }

    // Presses Publish and waits until the page settled or closed; true when it closed with true.
    bool publish(NativeCommunityCompose* page) {
        QPointer<NativeCommunityCompose> alive(page);
        bool settled = false;
        // Disconnected when this returns: a later settle must not write to this frame.
        QObject listening;
        QObject::connect(page, &NativeCommunityCompose::submitSettled, &listening,
                         [&settled] { settled = true; });
        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        // Three things end the wait: the page reports that it settled, it is deleted, or it is no
        // longer on top. A page opened above this one would also count as the last.
        EXPECT_TRUE(waitFor([&] { return settled || !alive || m_pages.topPage() != page; }));
        // Still on top means that the attempt ended without closing, and m_shown is left untouched
        // for the next press.
        if (alive && m_pages.topPage() == page) {
            return false;
        }
        const std::any result = runTask(std::move(*m_shown));
        // The pointer form of any_cast gives null where the page closed without a bool, and that
        // counts as false instead of throwing.
        const bool* closedWith = std::any_cast<bool>(&result);
        return closedWith && *closedWith;
    }

    // The boards must have loaded first: findData() gives -1 for a key that is not listed, and the
    // picker would then have no board chosen without any sign of it.
    void chooseBoard(NativeCommunityCompose* page, const QString& key) {
        page->boardPicker()->setCurrentIndex(page->boardPicker()->findData(key));
    }

    std::unique_ptr<NativeCommunityClient> m_client;
    std::unique_ptr<QCoro::Task<std::any>> m_shown;
};

TEST_F(NativeCommunityComposeTest, OnlyANewTopicHasABoardAndATitleAndLoadsTheBoards) {
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(200, kBoards));
    struct Case {
        Target target;
        NativeCommunityCompose::Mode mode;
        const char* title;
        bool fields;
    };
    // The new topic has to come last: the server keeps its request log across the loop, so its
    // board request would break the check that replies and reports ask for none.
    const Case cases[] = {
        {Target::reply("5"), NativeCommunityCompose::Mode::Reply, "Reply", false},
        {Target::report("5", "TOPIC"), NativeCommunityCompose::Mode::Report, "Report", false},
        {Target::newTopic(), NativeCommunityCompose::Mode::NewTopic, "New post", true},
    };
    for (const Case& c : cases) {
        NativeCommunityCompose* page = open(c.target);
        EXPECT_EQ(page->mode(), c.mode);
        EXPECT_EQ(page->titleBar()->title(), c.title);
        EXPECT_EQ(page->boardPicker() != nullptr, c.fields) << c.title;
        EXPECT_EQ(page->titleField() != nullptr, c.fields) << c.title;
        if (!c.fields) {
            // A request that must not happen cannot be waited for, so the page gets 100 ms in
            // which it could have sent one.
            spinEventLoop(100ms);
            EXPECT_TRUE(m_server.requests("GET", kCategories).isEmpty()) << c.title;
        }
        PageNavigator::close(page);
        spinEventLoop(20ms);
    }
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->boardPicker()->count() == 2; }));
    EXPECT_EQ(page->boardPicker()->itemText(0), "General Discussion");
    EXPECT_EQ(page->boardPicker()->itemData(1).toString(), "pet.training");
    EXPECT_EQ(page->boardPicker()->currentIndex(), -1);
    m_carrier.setLocale(AppLocale{QStringLiteral("ja"), {}, {}});
    EXPECT_EQ(page->boardPicker()->itemText(1), QString::fromUtf8("幻獣育成"));
    EXPECT_EQ(page->titleBar()->title(), AppStrings::text(AppLocale{"ja", {}, {}}, "plaza_new_topic"));
    // Rules out that the Japanese text merely falls back to English, which the comparison above
    // would let through.
    EXPECT_NE(page->titleBar()->title(), "New post");
}

// A reader on this desktop names a field by the label it is labelled by, and reads a menu's
// chosen board as the menu's name: every field of a new topic is labelled by its visible label.
TEST_F(NativeCommunityComposeTest, EveryFieldIsLabelledByItsVisibleLabelForReaders) {
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(200, kBoards));
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->boardPicker()->count() == 2; }));
    chooseBoard(page, QStringLiteral("pet.training"));
    const std::pair<QWidget*, const char*> fields[] = {
        {page->boardPicker(), "All boards"}, {page->titleField(), "Title"}, {page->bodyField(), "Message"}};
    for (const auto& [field, label] : fields) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(node, nullptr) << label;
        QStringList labelledBy;
        // The relation asks which objects label this field. Comparing the whole list demands
        // exactly one of them, so a second label fails as well as a missing one.
        for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
            labelledBy << other->text(QAccessible::Name);
        }
        EXPECT_EQ(labelledBy, QStringList{QString::fromLatin1(label)}) << label;
    }
}

TEST_F(NativeCommunityComposeTest, ANewTopicNeedsATitleAndABoardBeforeAnythingIsSent) {
    m_server.respondAlways(
        "GET", kCategories,
        ScriptedResponse::json(
            200,
            R"({"ok":true,"categories":[{"category_key":"official.rules","allow_player_topics":false}]})"));
    signIn();
    NativeCommunityCompose* page = open(Target::newTopic());
    // The picker is empty before the answer and after it, so its count cannot show that loading is
    // done; the test waits for the request and then gives the answer 50 ms to be applied.
    ASSERT_TRUE(waitFor([this] { return !m_server.requests("GET", kCategories).isEmpty(); }));
    spinEventLoop(50ms);
    EXPECT_EQ(page->boardPicker()->count(), 0);
    page->bodyField()->setPlainText(QStringLiteral("A message"));
    page->titleField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(publish(page));
    EXPECT_EQ(page->errorKey(), "plaza_choose_category");
    EXPECT_TRUE(page->errorLine()->isVisible());
    EXPECT_EQ(page->errorLine()->text(), "Choose a board first.");
    page->titleField()->setText(QStringLiteral("A title"));
    EXPECT_FALSE(publish(page));
    EXPECT_EQ(page->errorLine()->text(), "Choose a board first.");
    EXPECT_TRUE(m_server.requests("POST", kExchange).isEmpty());
    EXPECT_TRUE(m_server.requests("GET", kSession).isEmpty());
}

TEST_F(NativeCommunityComposeTest, AMessageOfExactlyTwentyThousandCodeUnitsIsSentOneMoreIsIgnored) {
    signIn();
    m_server.enqueue("POST", kExchange, exchangeAnswer());
    m_server.respondAlways("GET", kSession, ScriptedResponse::json(200, kProfile));
    m_server.respondAlways("POST", "/api/community/topics/5/replies",
                           ScriptedResponse::json(200, R"({"ok":true})"));
    // Half of the message is astral characters: two code units each.
    const QString exact = QString(10000, QLatin1Char('a')) + QString::fromUtf8("😀").repeated(5000);
    ASSERT_EQ(exact.size(), 20000);

    NativeCommunityCompose* tooLong = open(Target::reply("5"));
    tooLong->bodyField()->setPlainText(exact + QLatin1Char('b'));
    EXPECT_EQ(tooLong->bodyCounter()->text(), "20001 / 20000");
    // Clicked directly because an ignored press neither settles nor closes the page, which is what
    // publish() waits for.
    QTest::mouseClick(tooLong->publishButton(), Qt::LeftButton);
    spinEventLoop(150ms);
    EXPECT_EQ(m_pages.topPage(), tooLong);
    EXPECT_FALSE(tooLong->errorKey().has_value()) << "an ignored press shows nothing";
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(tooLong->bodyField()->toPlainText().size(), 20001) << "nothing of the pasted text is lost";

    tooLong->bodyField()->setPlainText(exact);
    EXPECT_TRUE(publish(tooLong));
    const auto replies = m_server.requests("POST", "/api/community/topics/5/replies");
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(bodyOf(replies[0]).value("body").toString(), exact);
    // Parsing would hide the order of the keys, so raw bytes are compared: the first nine show
    // that the body leads, and the end shows an empty attachment list after it.
    EXPECT_EQ(replies[0].body.left(9), R"({"body":")");
    EXPECT_TRUE(replies[0].body.endsWith(R"(","attachment_ids":[]})"));
}

TEST_F(NativeCommunityComposeTest, SignedOutPublishOpensTheSignInAndLeavesThePageAsItWas) {
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(200, kBoards));
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->boardPicker()->count() == 2; }));
    chooseBoard(page, "pet.training");
    page->titleField()->setText(QStringLiteral("Title"));
    page->bodyField()->setPlainText(QStringLiteral("Body"));

    // publish() would take the sign-in page on top for a closed compose page and then wait for a
    // result that is not there yet.
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 2; }));
    EXPECT_EQ(m_pages.topPage()->objectName(), "standInLoginPage");
    // Signing in before that page closes gives the compose page what it needs to send by itself,
    // so the absent exchange below really shows that it does not.
    signIn();
    PageNavigator::close(m_pages.topPage(), true);
    spinEventLoop(150ms);

    EXPECT_EQ(m_pages.topPage(), page);
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(page->titleField()->text(), "Title");
    EXPECT_EQ(page->bodyField()->toPlainText(), "Body");
    EXPECT_EQ(page->categoryKey(), "pet.training");
    EXPECT_FALSE(page->errorKey().has_value());
    EXPECT_TRUE(m_server.requests("POST", kExchange).isEmpty()) << "Publish must be pressed again";
}

TEST_F(NativeCommunityComposeTest, ANewTopicChecksTheCharacterThenSendsItsFieldsInOrder) {
    signIn();
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(200, kBoards));
    m_server.enqueue("POST", kExchange, exchangeAnswer());
    // The queued answer is used up by the first press, and the standing one below serves the later
    // presses. Of the two topic answers, the second press gets the failure and the third the
    // success; the first press stops at the missing character and takes neither.
    m_server.enqueue("GET", kSession, ScriptedResponse::json(200, R"({"ok":true,"profile":null})"));
    m_server.respondAlways("GET", kSession, ScriptedResponse::json(200, kProfile));
    m_server.enqueue("POST", "/api/community/topics",
                     ScriptedResponse::json(500, R"({"ok":false,"error":"boom"})"));
    m_server.enqueue("POST", "/api/community/topics",
                     ScriptedResponse::json(200, R"({"ok":true,"topic_id":9})"));
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->boardPicker()->count() == 2; }));
    chooseBoard(page, "adventure.general");
    // The spaces around title and body stay in the fields after a failure but are trimmed from
    // what is sent.
    page->titleField()->setText(QStringLiteral("  Hello board  "));
    page->bodyField()->setPlainText(QStringLiteral("  First post  "));

    // No character yet: nothing is posted.
    EXPECT_FALSE(publish(page));
    EXPECT_EQ(page->errorLine()->text(), "Create a game character first.");
    EXPECT_TRUE(m_server.requests("POST", "/api/community/topics").isEmpty());

    // The board fails: every field stays, the general message shows.
    EXPECT_FALSE(publish(page));
    EXPECT_EQ(page->errorLine()->text(), "The account service is temporarily unavailable. Try again later.");
    EXPECT_EQ(page->titleField()->text(), "  Hello board  ");
    EXPECT_EQ(page->bodyField()->toPlainText(), "  First post  ");
    EXPECT_EQ(page->categoryKey(), "adventure.general");
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(page->publishButton()->isEnabled());

    // A second press retries in full, the character check included.
    EXPECT_TRUE(publish(page));
    // Three presses made three character checks, while a single token exchange served them all.
    EXPECT_EQ(m_server.requests("GET", kSession).size(), 3);
    const auto posts = m_server.requests("POST", "/api/community/topics");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(
        posts[1].body,
        R"({"category_key":"adventure.general","title":"Hello board","body":"First post","tags":[],"attachment_ids":[]})");
    EXPECT_EQ(posts[1].header("X-CSRF-Token"), "t1");
    EXPECT_EQ(m_server.requests("POST", kExchange).size(), 1);
}

TEST_F(NativeCommunityComposeTest, WhileSendingThePageIsBusyAndBackStillCloses) {
    signIn();
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(200, kBoards));
    m_server.enqueue("POST", kExchange, exchangeAnswer());
    m_server.respondAlways("GET", kSession, ScriptedResponse::json(200, kProfile));
    ScriptedResponse slow = ScriptedResponse::json(200, R"({"ok":true})");
    slow.delayBeforeHead = 800ms;
    m_server.enqueue("POST", "/api/community/topics", slow);
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->boardPicker()->count() == 2; }));
    chooseBoard(page, "pet.training");
    page->titleField()->setText(QStringLiteral("Title"));
    page->bodyField()->setPlainText(QStringLiteral("Body"));

    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([page] { return page->isBusy(); }));
    EXPECT_FALSE(page->publishButton()->isEnabled());
    EXPECT_FALSE(page->boardPicker()->isEnabled());
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    PageNavigator::close(page);
    // Going back completes the result task while the request is still running, with an empty any
    // instead of a bool.
    const std::any result = runTask(std::move(*m_shown));
    EXPECT_FALSE(result.has_value()) << "back closes without a result";
    // The post already under way still reaches the board, once.
    ASSERT_TRUE(waitFor([this] { return !m_server.requests("POST", "/api/community/topics").isEmpty(); }));
    // Longer than the 800 ms delay, so the late answer arrives after the page has closed and a
    // duplicate post would be seen.
    spinEventLoop(900ms);
    EXPECT_EQ(m_server.requests("POST", "/api/community/topics").size(), 1);
}

TEST_F(NativeCommunityComposeTest, AReportSendsItsFieldsWithoutACharacterCheck) {
    signIn();
    m_server.enqueue("POST", kExchange, exchangeAnswer());
    m_server.enqueue("POST", "/api/community/reports", ScriptedResponse::json(200, R"({"ok":true})"));
    NativeCommunityCompose* page = open(Target::report("1001", "TOPIC"));
    page->bodyField()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    spinEventLoop(100ms);
    EXPECT_TRUE(m_server.requests().isEmpty()) << "empty details are ignored";

    page->bodyField()->setPlainText(QStringLiteral(" spam \n"));
    EXPECT_TRUE(publish(page));
    EXPECT_TRUE(m_server.requests("GET", kSession).isEmpty());
    const auto reports = m_server.requests("POST", "/api/community/reports");
    ASSERT_EQ(reports.size(), 1);
    // The surrounding space and line break are trimmed, and OTHER is sent although the test
    // chooses no reason.
    EXPECT_EQ(reports[0].body,
              R"({"target_kind":"TOPIC","target_id":"1001","reason_code":"OTHER","details":"spam"})");
}

TEST_F(NativeCommunityComposeTest, FailedBoardsShowTheGeneralMessageAndTheBodyKeepsItsLineRange) {
    m_server.respondAlways("GET", kCategories, ScriptedResponse::json(503, R"({"ok":false})"));
    NativeCommunityCompose* page = open(Target::newTopic());
    ASSERT_TRUE(waitFor([page] { return page->errorKey().has_value(); }));
    EXPECT_EQ(page->errorLine()->text(), "The account service is temporarily unavailable. Try again later.");
    EXPECT_EQ(page->boardPicker()->count(), 0);
    EXPECT_EQ(page->titleField()->maxLength(), 200);

    const int lineHeight = QFontMetrics(page->bodyField()->font()).lineSpacing();
    const int empty = page->bodyField()->height();
    page->bodyField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    const int ten = page->bodyField()->height();
    page->bodyField()->setPlainText(QString(QStringLiteral("line\n")).repeated(40));
    const int forty = page->bodyField()->height();
    // The field is about six lines high when empty and grows with its text up to fourteen: ten
    // lines add four, and forty add eight, not thirty-four. The tolerances leave room for margins
    // and rounding.
    EXPECT_GE(empty, 6 * lineHeight);
    EXPECT_LT(empty, 7 * lineHeight + 20);
    EXPECT_NEAR(ten - empty, 4 * lineHeight, 2);
    EXPECT_NEAR(forty - empty, 8 * lineHeight, 2);
}

}  // namespace
}  // namespace veltora::test
