/*
 * Exercises the community board as a whole widget: scripted answers go in through the topics
 * endpoint, and the tests read cards, paging, focus order, blocks and opened pages back out. A
 * typical test registers its answers, calls showBoard, which waits for the first list to load or
 * fail, and then wraps further actions in settleAfter so that the checks run after the new answer
 * was handled. Blocked authors are kept in the fixture's preferences, which outlive a single
 * board, so deleting one board and showing another stands for a restart.
 */
#include "app/community/screens/apple_native_community.h"

#include "app/community/screens/community_paging_row.h"
#include "app/community/screens/community_topic_card.h"
#include "app/community/screens/native_community_compose.h"
#include "app/community/screens/native_topic.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/design_system/token_title_bar.h"
#include "tests/community/community_fixture.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

constexpr char kTopics[] = "/api/community/topics";

// Builds a page of topics with consecutive ids and three authors in rotation. With count 6 and
// first 1, topics 1 to 6 belong to pc_0, pc_1, pc_2, pc_0, pc_1, pc_2, so blocking pc_1 removes
// topics 2 and 5. The total is independent of count, which lets one answer claim further pages.
QByteArray topicsAnswer(int count, qint64 total, const QString& authorPrefix = QStringLiteral("pc_"),
                        int first = 1) {
    QJsonArray topics;
    // The seed flag alternates between the number 1 and the boolean false, so a page of two or
    // more topics carries both JSON types.
    for (int i = 0; i < count; ++i) {
        topics.append(QJsonObject{{"topic_id", first + i},
                                  {"title", QStringLiteral("Topic %1").arg(first + i)},
                                  {"display_name", QStringLiteral("Author %1").arg(i % 3)},
                                  {"is_seed_content", i % 2 == 0 ? QJsonValue(1) : QJsonValue(false)},
                                  {"public_character_id", authorPrefix + QString::number(i % 3)}});
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"topics", topics}, {"total", total}})
        .toJson(QJsonDocument::Compact);
}

class AppleNativeCommunityTest : public CommunityFixture {
protected:
    // The board in the host, after its first list settled.
    AppleNativeCommunity* showBoard() {
        auto* board = new AppleNativeCommunity(services(), AppLocale{QStringLiteral("en"), {}, {}}, &m_host);
        board->resize(900, 700);
        board->show();
        // Failed counts as settled too, so tests of bad answers can use this helper. The check is
        // non-fatal because GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitFor([board] {
            return board->listState() == AppleNativeCommunity::ListState::Loaded ||
                   board->listState() == AppleNativeCommunity::ListState::Failed;
        }));
        return board;
    }

    // Runs an action and waits for the next listSettled signal, returning false if none comes in
    // time. The connection is made before the action so that a signal sent during it is not
    // missed.
    bool settleAfter(AppleNativeCommunity* board, const std::function<void()>& action) {
        bool settled = false;
        auto connection =
            QObject::connect(board, &AppleNativeCommunity::listSettled, [&settled] { settled = true; });
        action();
        const bool done = waitFor([&settled] { return settled; });
        // The connected lambda refers to a local variable, so it must be gone before this function
        // returns.
        QObject::disconnect(connection);
        return done;
    }

    // The queries of the list requests received so far, parsed for item lookups. Requests for a
    // single topic have another path and are not included.
    QList<QUrlQuery> listQueries() const {
        QList<QUrlQuery> queries;
        for (const RecordedRequest& request : m_server.requests("GET", kTopics)) {
            queries.append(QUrlQuery(QString::fromUtf8(request.query)));
        }
        return queries;
    }

    // Reads the cards and not the answer, so topics hidden by a block are absent.
    static QStringList titles(const AppleNativeCommunity* board) {
        QStringList shown;
        for (const CommunityTopicCard* card : board->cards()) {
            shown.append(card->title());
        }
        return shown;
    }
};

TEST_F(AppleNativeCommunityTest, SearchSendsQOnlyWithTextAndStartsAgainAtPageOne) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(20, 41)));
    AppleNativeCommunity* board = showBoard();
    // Moving to page 2 first gives the search below a page number to reset.
    ASSERT_TRUE(settleAfter(board, [board] { board->nextPage(); }));
    ASSERT_EQ(board->page(), 2);

    board->searchField()->setText(QStringLiteral("  Ember +/= Coast  "));
    ASSERT_TRUE(settleAfter(board, [board] { QTest::keyClick(board->searchField(), Qt::Key_Return); }));
    EXPECT_EQ(board->page(), 1);
    ASSERT_TRUE(settleAfter(board, [board] { board->nextPage(); }));
    board->searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(board->searchButton()->toolTip(), "Search posts");
    ASSERT_TRUE(settleAfter(board, [board] { QTest::mouseClick(board->searchButton(), Qt::LeftButton); }));

    // Five requests are expected: the first list, its second page, the search, the search's second
    // page, and the list without a search.
    const QList<QUrlQuery> queries = listQueries();
    ASSERT_EQ(queries.size(), 5);
    // The whole query is compared here, which also proves that no q parameter was sent, not even
    // an empty one.
    EXPECT_EQ(queries[0].query(QUrl::FullyEncoded), "page=1&page_size=20");
    EXPECT_EQ(queries[1].query(QUrl::FullyEncoded), "page=2&page_size=20");
    EXPECT_EQ(queries[2].queryItemValue("page"), "1");
    // Trimmed, and "+", "/" and "=" arrive as they were typed.
    EXPECT_EQ(queries[2].queryItemValue("q", QUrl::FullyDecoded), "Ember +/= Coast");
    EXPECT_EQ(queries[3].queryItemValue("page"), "2");
    EXPECT_EQ(queries[3].queryItemValue("q", QUrl::FullyDecoded), "Ember +/= Coast");
    // Spaces only are no search at all.
    EXPECT_EQ(queries[4].query(QUrl::FullyEncoded), "page=1&page_size=20");
    EXPECT_TRUE(board->query().isEmpty());
}

TEST_F(AppleNativeCommunityTest, NextFollowsTheTotalAndPreviousStartsOnPageTwo) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(20, 41)));
    AppleNativeCommunity* board = showBoard();
    CommunityPagingRow* paging = board->pagingRow();
    struct Step {
        int page;
        bool previous;
        bool next;
    };
    // At 20 topics a page, a total of 41 makes pages of 20, 20 and 1. The server repeats the same
    // 20 topics for page 3 as well, so Next is disabled there because of the total and not because
    // of a short page.
    const Step steps[] = {{1, false, true}, {2, true, true}, {3, true, false}};
    for (const Step& step : steps) {
        EXPECT_EQ(board->page(), step.page);
        EXPECT_EQ(paging->pageLabel()->text(), QString::number(step.page));
        EXPECT_EQ(paging->previousButton()->isEnabled(), step.previous) << "page " << step.page;
        EXPECT_EQ(paging->nextButton()->isEnabled(), step.next) << "page " << step.page;
        if (step.next) {
            QScrollBar* scroll = board->list()->verticalScrollBar();
            scroll->setValue(scroll->maximum());
            // Without a list that really scrolled, the check for 0 after the page change would
            // prove nothing.
            ASSERT_GT(scroll->value(), 0);
            ASSERT_TRUE(
                settleAfter(board, [paging] { QTest::mouseClick(paging->nextButton(), Qt::LeftButton); }));
            EXPECT_EQ(scroll->value(), 0) << "a new page starts at its top";
        }
    }
    EXPECT_EQ(paging->previousButton()->toolTip(), "Previous page");
    EXPECT_EQ(paging->nextButton()->toolTip(), "Next page");
    // The language changes on a living board, so the existing buttons must take new tooltips
    // without being built again.
    board->setShellInputs(ShellInputs{AppLocale{QStringLiteral("zh"), QStringLiteral("Hant"), {}}, true});
    EXPECT_EQ(paging->nextButton()->toolTip(), QString::fromUtf8("下一頁"));
    board->setShellInputs(ShellInputs{AppLocale{QStringLiteral("th"), {}, {}}, true});
    EXPECT_EQ(paging->previousButton()->toolTip(), QString::fromUtf8("หน้าก่อนหน้า"));
}

// Tab reads the board as it stands: the search, the topics in list order, then the paging row.
// The cards of every page are made after the paging row and would otherwise be reached after it.
TEST_F(AppleNativeCommunityTest, TabReachesTheTopicsInOrderBeforeThePagingRow) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(3, 41)));
    AppleNativeCommunity* board = showBoard();
    // The second round matters because the page change replaces the cards, and the new ones need
    // their place in the chain as well.
    for (int page = 1; page <= 2; ++page) {
        QList<QWidget*> expected;
        for (CommunityTopicCard* card : board->cards()) {
            expected.append(card);
        }
        expected << board->pagingRow()->previousButton() << board->pagingRow()->nextButton();
        QList<QWidget*> reached;
        // Walks the focus chain from the search button until enough widgets are found or the
        // circle closes. It looks at the focus policy and not at whether a widget is enabled,
        // which is why the Previous button is expected on page 1 although it is disabled there.
        for (QWidget* w = board->searchButton()->nextInFocusChain();
             w != board->searchButton() && reached.size() < expected.size(); w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus) {
                reached.append(w);
            }
        }
        EXPECT_EQ(reached, expected) << "page " << page;
        ASSERT_TRUE(settleAfter(board, [board] { board->nextPage(); }));
    }
}

TEST_F(AppleNativeCommunityTest, TotalsThatAreNoNumberLeaveNextDisabled) {
    // A string, a null and an array: even "41" in quotes must not be read as a number. The topic
    // in the same answer still has to appear.
    for (const char* total : {R"("total":"41")", R"("total":null)", R"("total":[41])"}) {
        ScriptedHttpServer server;
        // The text is joined by hand: the first part ends in a comma, then comes the total under
        // test and the closing brace.
        m_server.enqueue(
            "GET", kTopics,
            ScriptedResponse::json(
                200, QByteArray(R"({"ok":true,"topics":[{"topic_id":1,"title":"A"}],)") + total + "}"));
        AppleNativeCommunity* board = showBoard();
        EXPECT_EQ(board->listState(), AppleNativeCommunity::ListState::Loaded) << total;
        EXPECT_EQ(board->cards().size(), 1) << total;
        EXPECT_FALSE(board->pagingRow()->nextButton()->isEnabled()) << total;
        delete board;
    }
}

// Follows one block through its life: it hides cards on the open board, is restored by a second
// board, is cleared there, and stays cleared for a third.
TEST_F(AppleNativeCommunityTest, ABlockHidesTheAuthorAtOnceAndOutlivesTheScreen) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(6, 6)));
    AppleNativeCommunity* board = showBoard();
    ASSERT_EQ(board->cards().size(), 6);
    EXPECT_FALSE(board->clearBlocksButton()->isVisible());
    // Taken before the block, so that a reload caused by it would show up as a higher count.
    const int requestsBefore = int(m_server.requests("GET", kTopics).size());

    runTask(board->block(QStringLiteral("pc_1")));
    // An empty author id must change nothing. The saved list below still holds one entry.
    runTask(board->block(QString()));

    EXPECT_EQ(titles(board), (QStringList{"Topic 1", "Topic 3", "Topic 4", "Topic 6"}));
    EXPECT_TRUE(board->clearBlocksButton()->isVisible());
    EXPECT_EQ(m_server.requests("GET", kTopics).size(), requestsBefore) << "hidden without asking the board";
    EXPECT_EQ(m_preferences.list(QString::fromLatin1(preference_keys::kCommunityBlocked)),
              QStringList{"pc_1"});
    // With the first board gone, the next one can know the block only from the preferences.
    delete board;

    // The next start restores the list before the first answer is drawn.
    AppleNativeCommunity* again = showBoard();
    EXPECT_EQ(again->blockedAuthors(), QSet<QString>{"pc_1"});
    EXPECT_EQ(again->cards().size(), 4);
    EXPECT_TRUE(again->clearBlocksButton()->isVisible());

    QTest::mouseClick(again->clearBlocksButton(), Qt::LeftButton);
    // Clearing must remove the key itself; a stored empty list would not pass. The wait is needed
    // because the click does not hand back a task to run to its end.
    ASSERT_TRUE(waitFor(
        [this] { return !m_preferences.contains(QString::fromLatin1(preference_keys::kCommunityBlocked)); }));
    EXPECT_EQ(again->cards().size(), 6);
    EXPECT_FALSE(again->clearBlocksButton()->isVisible());
    delete again;
    // A third start shows that the clearing was saved and did not just empty the second board's
    // own set.
    AppleNativeCommunity* third = showBoard();
    EXPECT_TRUE(third->blockedAuthors().isEmpty());
    EXPECT_EQ(third->cards().size(), 6);
}

TEST_F(AppleNativeCommunityTest, AllTopicsBlockedShowsTheEmptyTextAndStillPages) {
    // With this prefix the authors are same0, same1 and same2, so the three blocks below cover all
    // 20 topics.
    m_server.respondAlways("GET", kTopics,
                           ScriptedResponse::json(200, topicsAnswer(20, 41, QStringLiteral("same"))));
    AppleNativeCommunity* board = showBoard();
    for (const char* id : {"same0", "same1", "same2"}) {
        runTask(board->block(QString::fromLatin1(id)));
    }
    EXPECT_TRUE(board->cards().isEmpty());
    EXPECT_TRUE(board->emptyText()->isVisible());
    EXPECT_EQ(board->emptyText()->text(), "No matching public content is available.");
    // Other pages may hold authors who are not blocked, so paging has to stay usable when this
    // page has nothing to show. The total of 41 keeps Next enabled.
    EXPECT_TRUE(board->pagingRow()->isVisible());
    EXPECT_TRUE(board->pagingRow()->nextButton()->isEnabled());
}

TEST_F(AppleNativeCommunityTest, AnAnswerToAReplacedRequestIsNeverShown) {
    // The two answers use ids from 100 and from 200, so the titles tell which request a card came
    // from.
    ScriptedResponse slow = ScriptedResponse::json(200, topicsAnswer(3, 3, "pc_", 100));
    slow.delayBeforeHead = 600ms;
    m_server.enqueue("GET", kTopics, slow);
    m_server.enqueue("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(2, 2, "pc_", 200)));
    // showBoard is not used here because it would wait for the slow first answer, and the search
    // has to start before that arrives.
    auto* board = new AppleNativeCommunity(services(), AppLocale{QStringLiteral("en"), {}, {}}, &m_host);
    board->show();
    // The first request must have reached the server before the search starts, or the search might
    // take the slow answer from the queue.
    ASSERT_TRUE(waitFor([this] { return m_server.requests("GET", kTopics).size() == 1; }));
    board->searchField()->setText(QStringLiteral("second"));
    ASSERT_TRUE(settleAfter(board, [board] { board->search(); }));
    EXPECT_EQ(titles(board), (QStringList{"Topic 200", "Topic 201"}));

    // The slow answer is held back for 600 ms, so after another 900 ms it has had its chance to
    // overwrite the list.
    spinEventLoop(900ms);
    EXPECT_EQ(titles(board), (QStringList{"Topic 200", "Topic 201"}));
}

// Separates two kinds of bad answer. A server error or a body that is not JSON ends in Failed with
// a Retry button, while valid JSON with wrong types counts as loaded and shows whatever can be
// used.
TEST_F(AppleNativeCommunityTest, BadAnswersEndInAClearState) {
    QJsonArray flood;
    for (int i = 0; i < 10'000; ++i) {
        flood.append(QJsonObject{{"topic_id", i}, {"title", "t"}});
    }
    const QByteArray floodBody =
        QJsonDocument(QJsonObject{{"ok", true}, {"topics", flood}, {"total", 10'000}})
            .toJson(QJsonDocument::Compact);
    struct Case {
        const char* name;
        ScriptedResponse answer;
        AppleNativeCommunity::ListState state;
        int cards;
        bool empty;
    };
    // Entries that are not objects give no card, but an object whose fields have the wrong types
    // still gives one. The flood of 10,000 topics is cut to kMaxRows.
    const Case cases[] = {
        {"a server error", ScriptedResponse::json(500, R"({"ok":false})"),
         AppleNativeCommunity::ListState::Failed, 0, false},
        {"not JSON", ScriptedResponse::withContentType(200, "text/html", "<h1>hi</h1>"),
         AppleNativeCommunity::ListState::Failed, 0, false},
        {"topics of the wrong type", ScriptedResponse::json(200, R"({"ok":true,"topics":"x","total":"y"})"),
         AppleNativeCommunity::ListState::Loaded, 0, true},
        {"entries of the wrong type", ScriptedResponse::json(200, R"({"ok":true,"topics":[1,"a",null,[]]})"),
         AppleNativeCommunity::ListState::Loaded, 0, true},
        {"fields of the wrong type",
         ScriptedResponse::json(
             200,
             R"({"ok":true,"topics":[{"topic_id":{"a":1},"title":7,"display_name":[1],"is_seed_content":"yes"}]})"),
         AppleNativeCommunity::ListState::Loaded, 1, false},
        {"ten thousand topics", ScriptedResponse::json(200, floodBody),
         AppleNativeCommunity::ListState::Loaded, CommunityTopicList::kMaxRows, false},
    };
    for (const Case& c : cases) {
        // The new answer has to take the place of the previous case's, since the path is the same
        // throughout the loop.
        m_server.respondAlways("GET", kTopics, c.answer);
        AppleNativeCommunity* board = showBoard();
        EXPECT_EQ(board->listState(), c.state) << c.name;
        EXPECT_EQ(board->cards().size(), c.cards) << c.name;
        EXPECT_EQ(board->emptyText()->isVisible(), c.empty) << c.name;
        if (c.state == AppleNativeCommunity::ListState::Failed) {
            EXPECT_TRUE(board->retryButton()->isVisible()) << c.name;
            EXPECT_EQ(board->retryButton()->text(), "Retry");
            EXPECT_FALSE(board->list()->isVisible()) << c.name;
        }
        // The board goes before the next case registers its answer, so the following checks
        // concern one board at a time.
        delete board;
    }
}

TEST_F(AppleNativeCommunityTest, RetryAndPullBothLoadAgain) {
    // The first load uses up both 503 answers, because a failed GET is sent a second time before
    // the board gives up. With a single 503 the board would load at once and never show Retry.
    m_server.enqueue("GET", kTopics, ScriptedResponse::json(503, R"({"ok":false})"));
    m_server.enqueue("GET", kTopics, ScriptedResponse::json(503, R"({"ok":false})"));
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(2, 2)));
    AppleNativeCommunity* board = showBoard();
    ASSERT_EQ(board->listState(), AppleNativeCommunity::ListState::Failed);

    ASSERT_TRUE(settleAfter(board, [board] { QTest::mouseClick(board->retryButton(), Qt::LeftButton); }));
    EXPECT_EQ(board->cards().size(), 2);

    // The checks inside the action run before settleAfter starts to wait, so they see the board
    // while the reload is still under way.
    ASSERT_TRUE(settleAfter(board, [board] {
        emit board->list()->refreshRequested();
        EXPECT_TRUE(board->list()->isRefreshing());
        // A pull keeps the list on screen while it reloads.
        EXPECT_EQ(board->cards().size(), 2);
    }));
    EXPECT_FALSE(board->list()->isRefreshing());
    // Two requests for the first load, one for Retry and one for the pull.
    EXPECT_EQ(m_server.requests("GET", kTopics).size(), 4);
}

TEST_F(AppleNativeCommunityTest, NewPostAsksForASignInAndDoesNotResumeAfterIt) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(1, 1)));
    AppleNativeCommunity* board = showBoard();

    // Nobody is signed in yet, so the press leads to the login page and not to the compose page.
    QTest::mouseClick(board->newPostButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return m_pages.topPage() != nullptr; }));
    EXPECT_EQ(m_pages.topPage()->objectName(), "standInLoginPage");
    signIn();
    // The login page closes with a positive result, the case in which resuming the interrupted
    // press would be most tempting.
    PageNavigator::close(m_pages.topPage(), true);
    // Gives a compose page that opened by itself time to appear before the depth is checked.
    spinEventLoop(100ms);
    EXPECT_EQ(m_pages.depth(), 0) << "the compose page waits for another press";
    EXPECT_EQ(m_loginPagesOpened, 1);

    QTest::mouseClick(board->newPostButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([this] { return qobject_cast<NativeCommunityCompose*>(m_pages.topPage()) != nullptr; }));
    // Counted before the page closes, so that the refresh is measured on its own. The page closes
    // without a result, which shows that the refresh does not depend on a post having been made.
    const qsizetype before = m_server.requests("GET", kTopics).size();
    PageNavigator::close(m_pages.topPage());
    ASSERT_TRUE(waitFor([&] { return m_server.requests("GET", kTopics).size() > before; }))
        << "the list refreshes whenever the compose page closes";
}

TEST_F(AppleNativeCommunityTest, ATopicOpensFromItsCardAndBlocksItsAuthor) {
    m_server.respondAlways("GET", kTopics, ScriptedResponse::json(200, topicsAnswer(3, 3)));
    m_server.enqueue(
        "GET", "/api/community/topics/2",
        ScriptedResponse::json(
            200, R"({"ok":true,"topic":{"public_character_id":"pc_1"},"posts":[{"body":"hi"}]})"));
    // The list names pc_2 as the author of topic 3, but this answer names nobody. The block must
    // rely on the topic's own answer, so pc_2 must not end up in the blocked set.
    m_server.enqueue("GET", "/api/community/topics/3",
                     ScriptedResponse::json(200, R"({"ok":true,"topic":{},"posts":[]})"));
    AppleNativeCommunity* board = showBoard();

    // Index 1 is topic 2, written by pc_1. After the block that card is gone and the same index
    // means topic 3.
    QTest::mouseClick(board->cards()[1], Qt::LeftButton);
    // qobject_cast gives null for a missing page or one of another type, so the wait simply goes
    // on until a topic page is on top and loaded.
    ASSERT_TRUE(waitFor([this] {
        auto* topic = qobject_cast<NativeTopic*>(m_pages.topPage());
        return topic && topic->state() == NativeTopic::State::Loaded;
    }));
    auto* topic = qobject_cast<NativeTopic*>(m_pages.topPage());
    EXPECT_EQ(topic->topicId(), "2");
    QTest::mouseClick(topic->blockButton(), Qt::LeftButton);
    // The topic page closes itself after the block, which brings the stack back to the board.
    ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 0; }));
    EXPECT_EQ(board->blockedAuthors(), QSet<QString>{"pc_1"});
    EXPECT_EQ(titles(board), (QStringList{"Topic 1", "Topic 3"}));

    // A topic without its author closes and blocks nobody.
    QTest::mouseClick(board->cards()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] {
        auto* page = qobject_cast<NativeTopic*>(m_pages.topPage());
        return page && page->state() == NativeTopic::State::Loaded;
    }));
    QTest::mouseClick(qobject_cast<NativeTopic*>(m_pages.topPage())->blockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 0; }));
    EXPECT_EQ(board->blockedAuthors(), QSet<QString>{"pc_1"});
}

// A card shows a title of any length on its one line, cut to fit; readers and the topic page get
// the whole title.
TEST_F(AppleNativeCommunityTest, ALongTitleIsCutOnItsCardAndReachesTheTopicWhole) {
    // 19 characters repeated 50,000 times make 950,000, far beyond what a line can show or a
    // layout should measure carelessly.
    const QString huge = QStringLiteral("Glass Desert route ").repeated(50'000);
    QJsonArray topics{QJsonObject{{"topic_id", 1}, {"title", huge}, {"display_name", "Cartographer"}},
                      QJsonObject{{"topic_id", 2}, {"title", "Short"}, {"display_name", "Pebble"}}};
    m_server.respondAlways(
        "GET", kTopics,
        ScriptedResponse::json(200, QJsonDocument(QJsonObject{{"ok", true}, {"topics", topics}, {"total", 2}})
                                        .toJson(QJsonDocument::Compact)));
    // The topic's answer carries no title, so the title seen on its page must have been handed
    // over from the card.
    m_server.respondAlways("GET", "/api/community/topics/1",
                           ScriptedResponse::json(200, R"({"ok":true,"topic":{},"posts":[]})"));
    AppleNativeCommunity* board = showBoard();
    ASSERT_EQ(board->cards().size(), 2);
    CommunityTopicCard* card = board->cards()[0];
    EXPECT_EQ(card->title(), huge);
    const QString shown = card->shownTitle();
    // U+2026 is the ellipsis. Once it is chopped off, the rest must be an unchanged beginning of
    // the title.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(huge.startsWith(shown.chopped(1)));
    // A loose limit of twice the card's width: it proves that the text was cut to the space
    // available without depending on exact font metrics.
    EXPECT_LT(QFontMetrics(card->font()).horizontalAdvance(shown), card->width() * 2);
    EXPECT_EQ(card->accessibleName(), huge + QStringLiteral(", Cartographer"));
    // The tooltip is bounded too, unlike the accessible name, which carries the whole title.
    EXPECT_LT(card->toolTip().size(), 1000);
    // A title that fits must stay as it is, without an ellipsis.
    EXPECT_EQ(board->cards()[1]->shownTitle(), "Short");

    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] {
        auto* topic = qobject_cast<NativeTopic*>(m_pages.topPage());
        return topic && topic->state() == NativeTopic::State::Loaded;
    }));
    TokenTitleBar* bar = qobject_cast<NativeTopic*>(m_pages.topPage())->titleBar();
    EXPECT_EQ(bar->title(), huge);
    // The bar's own title() returns the full text, so the label inside it has to be looked up by
    // object name to see what is drawn.
    auto* label = bar->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_LT(label->text().size(), 2000);
    EXPECT_EQ(label->accessibleName(), huge);
    EXPECT_LT(label->toolTip().size(), 1000);
    PageNavigator::close(m_pages.topPage());
}

TEST_F(AppleNativeCommunityTest, TextsFromTheBoardArePlainText) {
    m_server.respondAlways(
        "GET", kTopics,
        ScriptedResponse::json(
            200,
            R"({"ok":true,"topics":[{"topic_id":1,"title":"<b>bold</b><img src=x>","display_name":"<i>me</i>"}],"total":1})"));
    AppleNativeCommunity* board = showBoard();
    ASSERT_EQ(board->cards().size(), 1);
    // The markup must survive as typed. Stripping the tags would be as wrong as rendering them.
    EXPECT_EQ(board->cards()[0]->title(), "<b>bold</b><img src=x>");
    // findChildren searches the whole tree below the board. The format is checked because a QLabel
    // defaults to AutoText, which would treat a text with tags like these as rich text. Empty
    // labels are skipped, as they have nothing to render.
    for (const QLabel* label : board->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace veltora::test
