// The Museum tab inside the real root, reading the reference backend's guide as the development
// build reaches the official site.
#include "app/app_shell.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/localization/app_strings.h"
#include "app/public_content/apple_native_museum.h"
#include "app/public_content/museum_block_delegate.h"
#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_block_view.h"
#include "app/veltora_token_bootstrap.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/in_memory_preference_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/needs_service.h"
#include "tests/support/run_task.h"
#include "tests/support/screen_reader.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace veltora {
namespace {

using RowKind = MuseumBlockModel::RowKind;
using State = AppleNativeMuseum::State;

// Longer than the common limit: a debug build on a loaded machine reads the fifty-thousand-block
// page slowly.
bool waitFor(const std::function<bool()>& done) {
    // Gives false when the time runs out, so callers wrap it in an expectation. A condition that
    // already holds costs little, and the long limit is only used up on failure.
    return test::waitFor(done, std::chrono::seconds(60));
}

// Reads the model and not the view, so rows that are scrolled out of sight are included.
QStringList texts(const AppleNativeMuseum* page) {
    QStringList shown;
    for (int row = 0; row < page->model()->rowCount(); ++row) {
        shown << page->model()->index(row).data().toString();
    }
    return shown;
}

// Finds the first row with both this text and this kind, or -1. The kind is needed because tests
// also ask whether a text is absent as one kind and present as another, as with "The world".
int rowOf(const AppleNativeMuseum* page, const QString& text, RowKind kind) {
    for (int row = 0; row < page->model()->rowCount(); ++row) {
        const QModelIndex index = page->model()->index(row);
        if (index.data().toString() == text &&
            index.data(MuseumBlockModel::KindRole).value<RowKind>() == kind) {
            return row;
        }
    }
    return -1;
}

// The backend is shared by the whole suite, while the engine, the stores and the root are new for
// each test. Members are destroyed in reverse order, so root stays declared last: it goes before
// the engine and the stores it works with.
class MuseumInAppTest : public ::testing::Test {
protected:
    // A failed start is not reported here. SetUp sees that the server is not running and fails
    // each test with the server's own error.
    static void SetUpTestSuite() {
        server = new test::DevServerFixture;
        if (server->start()) {
            server->exportEnvironment();
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!server->isRunning()) {
            GTEST_FAIL() << "the reference backend did not start: " << server->error().toStdString();
        }
        // Faults live in the shared server, so one left over from an earlier test could otherwise
        // hit this test's reads.
        server->clearFaults();
        engine.settings()->setLocale(QLocale("en_US"));
        // The services take plain pointers to members of this fixture, which keeps ownership of
        // both stores.
        engine.services().secureStorage = &storage;
        engine.services().preferenceStore = &preferences;
        engine.plugins().registerPlugin("HttpTransportPlugin", host::registerHttpTransportPlugin);
    }

    // The root on screen with the Museum tab chosen; its first page read.
    AppleNativeMuseum* start(const char* tag = "en") {
        // The language is stored before the root is built, so that the root finds it when it
        // starts. The wait below confirms that it was taken up.
        storage.set("preferences.locale", QString::fromLatin1(tag));
        const QUrl origin(QStringLiteral("https://veltora.net"));
        VeltoraTokenBootstrap::Options options;
        options.environment = VeltoraEnvironmentConfig(AppEnvironment::development, origin, origin, origin);
        root = std::make_unique<VeltoraTokenBootstrap>(engine, options);
        root->resize(1100, 760);
        root->show();
        EXPECT_TRUE(
            waitFor([this, tag] { return root->shell() && AppStrings::localeTag(root->locale()) == tag; }));
        // Tab 3 is the Museum. The shell does not exist until the root has got that far, which is
        // why the wait above comes first.
        root->shell()->select(3);
        auto* museum = qobject_cast<AppleNativeMuseum*>(root->shell()->screen(3));
        EXPECT_NE(museum, nullptr);
        if (museum) {
            // Any state but Loading ends the wait, Failed included, so callers check the state
            // themselves. They also check for null, which is returned when screen 3 is not a
            // museum page.
            EXPECT_TRUE(waitFor([museum] { return museum->state() != State::Loading; }));
        }
        return museum;
    }

    // The depth of this navigator counts only the nested pages: it is 0 while the tab's own page
    // shows and 2 after two links have been followed.
    PageNavigator* pages() const { return PageNavigator::of(root->frame()); }

    // Clicks the link row and yields the nested page once it has read its page.
    AppleNativeMuseum* follow(AppleNativeMuseum* page, const QString& text) {
        const int row = rowOf(page, text, RowKind::Link);
        EXPECT_GE(row, 0) << text.toStdString();
        if (row < 0) {
            return nullptr;
        }
        AppleNativeMuseum* opened = nullptr;
        QObject::connect(page, &AppleNativeMuseum::pageOpened, page,
                         [&opened](AppleNativeMuseum* nested) { opened = nested; });
        MuseumBlockView* list = page->blockList();
        // The click point is in viewport coordinates, so the row has to be scrolled into view
        // before its rectangle is taken. On a long page the click would otherwise land outside the
        // viewport.
        list->scrollTo(page->model()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(page->model()->index(row)).center());
        EXPECT_TRUE(waitFor([&opened] { return opened && opened->state() != State::Loading; }));
        return opened;
    }

    static test::DevServerFixture* server;
    toolkit::Engine engine;
    test::InMemorySecureStorage storage;
    test::InMemoryPreferenceStore preferences;
    std::unique_ptr<VeltoraTokenBootstrap> root;
};

test::DevServerFixture* MuseumInAppTest::server = nullptr;

TEST_F(MuseumInAppTest, TheTabReadsTheIndexInTheAppsLanguageWithoutItsFurniture) {
    struct Case {
        const char* tag;
        const char* uri;
        const char* title;
    };
    // The last two rows show the fallbacks: Traditional Chinese reads the zh guide, and Korean,
    // for which the English guide is expected, reads the en one.
    const Case cases[] = {
        {"ja", "https://veltora.net/ja/guide/", "ゲームガイド"},
        {"zh-Hant", "https://veltora.net/zh/guide/", "游戏百科"},
        {"ko", "https://veltora.net/en/guide/", "Game guide"},
    };
    for (const Case& c : cases) {
        AppleNativeMuseum* museum = start(c.tag);
        ASSERT_NE(museum, nullptr);
        EXPECT_EQ(museum->uri().toString(), QLatin1String(c.uri)) << c.tag;
        ASSERT_EQ(museum->state(), State::Blocks) << c.tag;
        const QStringList shown = texts(museum);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), QString::fromUtf8(c.title)) << c.tag;
        EXPECT_EQ(museum->model()->index(0).data(MuseumBlockModel::KindRole).value<RowKind>(),
                  RowKind::Heading);
        // The hidden words are searched for inside each text, while short ones such as "http" and
        // "port" must match a whole row, since they could well occur within an ordinary sentence.
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains("Hidden") || text.contains("隐藏") || text.contains("非表示") ||
                         text.contains("VELTORA\n") || text == "elsewhere" || text == "http" ||
                         text == "port")
                << text.toStdString();
        }
        // Takes the old root down before the next start(), so that two roots never exist side by
        // side.
        root.reset();
    }
}

TEST_F(MuseumInAppTest, LinksOpenNestedPagesTwoLevelsDeepAndBackReturns) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    ASSERT_GE(rowOf(index, "Phantom beasts", RowKind::Link), 0);
    EXPECT_LT(rowOf(index, "The world", RowKind::Link), 0) << "a link inside a list item is text";
    EXPECT_GE(rowOf(index, "The world", RowKind::Text), 0);
    EXPECT_LT(rowOf(index, "Latest news", RowKind::Link), 0);

    AppleNativeMuseum* beasts = follow(index, "Phantom beasts");
    ASSERT_NE(beasts, nullptr);
    EXPECT_EQ(beasts->uri().toString(), "https://veltora.net/en/guide/beasts/");
    EXPECT_EQ(beasts->state(), State::Blocks);
    EXPECT_EQ(beasts->titleBar()->title(), "Museum");
    EXPECT_EQ(pages()->depth(), 1);
    EXPECT_EQ(texts(beasts).first(), "Phantom beasts");

    // The next link carries a fragment: the page shows just that section.
    AppleNativeMuseum* fist = follow(beasts, "Fist Adept");
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(fist->uri().toString(), "https://veltora.net/en/guide/classes/#fist");
    EXPECT_EQ(pages()->depth(), 2);
    EXPECT_EQ(texts(fist).first(), "Fist Adept");
    EXPECT_FALSE(texts(fist).contains("Elementalist"));

    // Back must destroy the nested page, not merely hide it. The guarded pointer turns null at
    // that moment, which may come after click() has returned, hence the wait.
    QPointer<AppleNativeMuseum> gone(fist);
    fist->titleBar()->backButton()->click();
    ASSERT_TRUE(waitFor([&gone] { return gone.isNull(); }));
    EXPECT_EQ(pages()->depth(), 1);
    EXPECT_EQ(pages()->topPage(), beasts);
    beasts->titleBar()->backButton()->click();
    ASSERT_TRUE(waitFor([this] { return pages()->depth() == 0; }));
    EXPECT_EQ(index->state(), State::Blocks);
}

TEST_F(MuseumInAppTest, TheFilterNarrowsAsTheUserTypesWithoutAFetch) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    // The unfiltered count is the baseline: clearing the field at the end must bring back exactly
    // this many rows.
    const int all = index->model()->rowCount();
    ASSERT_GE(rowOf(index, "Guide banner", RowKind::Image), 0);

    // Keys arrive one at a time, so the filter runs on every partial text too. The results are
    // checked without a wait, which requires the filter to act at once.
    QTest::keyClicks(index->searchField(), "  BEASTS ");
    EXPECT_EQ(index->query(), "beasts");
    EXPECT_LT(index->model()->rowCount(), all);
    for (const QString& text : texts(index)) {
        EXPECT_TRUE(text.toLower().contains("beasts")) << text.toStdString();
    }
    index->searchField()->setText("banner");
    // While filtering, the picture is found by its alt text and its row changes kind from Image to
    // ImageAlt.
    EXPECT_EQ(texts(index), QStringList{"Guide banner"});
    EXPECT_EQ(index->model()->index(0).data(MuseumBlockModel::KindRole).value<RowKind>(), RowKind::ImageAlt);

    // A filter without matches gives Empty and not Failed. The content is kept, so clearing the
    // field returns to Blocks straight away.
    index->searchField()->setText("no such thing");
    EXPECT_EQ(index->state(), State::Empty);
    index->searchField()->clear();
    EXPECT_EQ(index->state(), State::Blocks);
    EXPECT_EQ(index->model()->rowCount(), all);
}

TEST_F(MuseumInAppTest, AClickedTextBecomesSelectableAndCopyTakesTheWholeBlock) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    const int row = rowOf(index, "Daily errands give steady experience.", RowKind::Text);
    ASSERT_GE(row, 0);
    MuseumBlockView* list = index->blockList();
    const QModelIndex block = index->model()->index(row);
    // The row must be in view for its rectangle to give a point that the viewport can be clicked
    // at.
    list->scrollTo(block);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(block).center());
    // The label is found by its object name among the viewport's children, so renaming it breaks
    // this lookup.
    auto* selectable = list->viewport()->findChild<QLabel*>("museumSelectableText");
    ASSERT_NE(selectable, nullptr);
    EXPECT_EQ(selectable->text(), "Daily errands give steady experience.");
    // Plain text makes any markup characters in a guide's text show as they are instead of being
    // interpreted.
    EXPECT_EQ(selectable->textFormat(), Qt::PlainText);
    EXPECT_TRUE(selectable->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Copy is sent to the list and not to the label, so it takes the current block's full text
    // although nothing is selected in the label.
    list->setCurrentIndex(block);
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Daily errands give steady experience.");
}

TEST_F(MuseumInAppTest, ALanguageChangeReadsTheOtherIndexAndKeepsTheFilterShown) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    // The filter is set before the language changes, and the English result is kept for comparison
    // with what the Japanese index gives under the same filter.
    index->searchField()->setText("guide");
    const QStringList english = texts(index);

    test::runTask(root->changeLocale(AppLocale{"ja", {}, {}}));
    ASSERT_TRUE(waitFor([index] { return index->state() != State::Loading; }));
    EXPECT_EQ(index->uri().toString(), "https://veltora.net/ja/guide/");
    // The visible field and the query in force are checked separately, because one could survive
    // the change without the other.
    EXPECT_EQ(index->searchField()->text(), "guide");
    EXPECT_EQ(index->query(), "guide");
    // A different list shows that the rows come from the new index and are not the old ones left
    // standing.
    EXPECT_NE(texts(index), english);
    for (const QString& text : texts(index)) {
        EXPECT_TRUE(text.toLower().contains("guide")) << text.toStdString();
    }
}

TEST_F(MuseumInAppTest, ALanguageChangeWhileHiddenMeasuresTheNewTextsAgain) {
    // The English texts are the longer: measured for Japanese, they would be cut.
    AppleNativeMuseum* index = start("ja");
    ASSERT_NE(index, nullptr);
    // A narrow window makes the texts wrap, so that row height depends on text length. Running the
    // events lets the Japanese rows be laid out at this width before the page is hidden.
    root->resize(420, 760);
    QCoreApplication::processEvents();
    root->shell()->select(0);
    ASSERT_FALSE(index->isVisible());
    test::runTask(root->changeLocale(AppLocale{"en", {}, {}}));
    // The page must read the new index while it is hidden. It is shown again only after that, so
    // heights kept from the Japanese texts would come to light.
    ASSERT_TRUE(waitFor([index] { return index->state() == State::Blocks; }));
    root->shell()->select(3);
    ASSERT_TRUE(waitFor([index] { return index->blockList()->isVisible(); }));
    QCoreApplication::processEvents();

    MuseumBlockView* list = index->blockList();
    // The column is the viewport less both side margins, held between 40 and the maximum column
    // width. Text measured at another width would wrap differently, and the comparison of heights
    // would mean nothing.
    const int width = std::clamp(list->viewport()->width() - 2 * MuseumBlockDelegate::kSideMargin, 40,
                                 MuseumBlockDelegate::kMaxColumnWidth);
    int checked = 0;
    for (int row = 0; row < index->model()->rowCount(); ++row) {
        const QModelIndex block = index->model()->index(row);
        if (block.data(MuseumBlockModel::KindRole).value<RowKind>() != RowKind::Text) {
            continue;
        }
        const QRect shown = list->visualRect(block);
        if (!shown.isValid()) {
            continue;
        }
        // The height of 1 << 20 is only ample room, so that the width alone decides how the text
        // wraps.
        const int needed =
            QFontMetrics(list->font())
                .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, block.data().toString())
                .height();
        // A row may be taller than its text, since it can hold padding, but never shorter, or
        // lines would be cut off.
        EXPECT_GE(shown.height(), needed) << block.data().toString().toStdString();
        ++checked;
    }
    // Rows of other kinds and rows without a valid rectangle are skipped, so this makes sure that
    // at least three texts were really measured.
    EXPECT_GT(checked, 2);
}

// The index with its broken picture settled: it takes no space and no reader hears it.
AppleNativeMuseum* settledIndex(AppleNativeMuseum* index) {
    const int broken = rowOf(index, "broken", RowKind::Image);
    EXPECT_GE(broken, 0);
    MuseumBlockView* list = index->blockList();
    // The picture is brought into view so that its load is asked for. Once that has failed, the
    // row stays in the model and can still be found by rowOf, but its height drops to 0.
    list->scrollTo(index->model()->index(broken));
    EXPECT_TRUE(waitFor([&] { return list->visualRect(index->model()->index(broken)).height() == 0; }));
    return index;
}

TEST_F(MuseumInAppTest, TheKeyboardMovesBlockToBlockAndEnterOpensALinkCard) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    // Until the broken picture has settled its row still has a height, and Down could stop on it.
    settledIndex(index);
    // The application reports a focus widget only for its active window, so the focus checks below
    // depend on this.
    QApplication::setActiveWindow(index->window());
    MuseumBlockView* list = index->blockList();
    index->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(index->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list) << "Tab goes from the search field to the blocks";
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Down reaches every block but the picture that takes no space, and the keyboard stays with
    // the list, on texts too.
    const int broken = rowOf(index, "broken", RowKind::Image);
    // Row 0 counts as reached from the start, because it is current as soon as Tab enters the
    // list.
    QSet<int> reached{0};
    // More presses than there are rows to reach: the surplus ones happen on the last row and must
    // not push the focus out of the list.
    for (int step = 0; step < index->model()->rowCount() + 2; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), list) << "after " << step + 1 << " steps down";
        reached.insert(list->currentIndex().row());
    }
    EXPECT_FALSE(reached.contains(broken));
    EXPECT_EQ(reached.size(), index->model()->rowCount() - 1);

    QTest::keyClick(list, Qt::Key_Home);
    const int beasts = rowOf(index, "Phantom beasts", RowKind::Link);
    // Stops at the link or just past it, and the check that follows tells the two apart.
    while (list->currentIndex().row() < beasts) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    ASSERT_EQ(list->currentIndex().row(), beasts);
    AppleNativeMuseum* opened = nullptr;
    QObject::connect(index, &AppleNativeMuseum::pageOpened, index,
                     [&opened](AppleNativeMuseum* nested) { opened = nested; });
    QTest::keyClick(list, Qt::Key_Return);
    // There is no wait here, so the signal has to come during the key press. The page may still be
    // loading, but its address is already known.
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->uri().toString(), "https://veltora.net/en/guide/beasts/");
}

TEST_F(MuseumInAppTest, AScreenReaderHearsHeadingsLinksAndPicturesAsWhatTheyAre) {
    // Without active accessibility there is no tree to read. The wait gives the bridge time to
    // come up, and can last the full minute where there is none.
    if (!waitFor([] { return QAccessible::isActive(); })) {
        VELTORA_NEEDS_SERVICE("Qt's AT-SPI bridge is off: no accessibility bus with a screen reader on it");
    }
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    settledIndex(index);
    QApplication::setActiveWindow(index->window());
    MuseumBlockView* list = index->blockList();
    const int banner = rowOf(index, "Guide banner", RowKind::Image);
    // Nodes are looked up among those that are showing, so the banner is scrolled into view before
    // the tree is read.
    list->scrollTo(index->model()->index(banner), QAbstractItemView::PositionAtTop);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(index->model()->index(rowOf(index, "Phantom beasts", RowKind::Link)));

    // Returns a copy of the first node with this name, or nothing. Being copies, the nodes stay
    // usable after reading is filled a second time below.
    const auto nodeNamed = [](const test::ScreenReader::Reading& reading, const QString& name) {
        const auto found = std::find_if(reading.showing.begin(), reading.showing.end(),
                                        [&](const test::AccessibleNode& node) { return node.name == name; });
        return found == reading.showing.end() ? std::optional<test::AccessibleNode>() : *found;
    };
    test::ScreenReader::Reading reading = test::ScreenReader::read();
    ASSERT_EQ(reading.error, QString());
    const std::optional<test::AccessibleNode> picture = nodeNamed(reading, "Guide banner");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->role, "image");
    EXPECT_FALSE(nodeNamed(reading, "broken")) << "a picture that takes no space is not read";
    const std::optional<test::AccessibleNode> card = nodeNamed(reading, "Phantom beasts");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role, "link");
    // The card is named by its text, and its target address is given as the description.
    EXPECT_EQ(card->description, "https://veltora.net/en/guide/beasts/");
    EXPECT_TRUE(card->has("focused"));
    // List item is the usual role for rows of a list view. Every block has to replace it with the
    // role of what it shows.
    for (const test::AccessibleNode& node : reading.showing) {
        EXPECT_NE(node.role, "list item") << node.describe().toStdString();
    }

    // The second reading needs the title and the introduction on view, and the focus outside the
    // list, so that a block still marked as focused can be noticed.
    list->scrollToTop();
    index->searchField()->setFocus(Qt::TabFocusReason);
    reading = test::ScreenReader::read();
    ASSERT_EQ(reading.error, QString());
    const std::optional<test::AccessibleNode> title = nodeNamed(reading, "Game guide");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->role, "heading");
    EXPECT_EQ(title->description, "Heading level 1");
    const std::optional<test::AccessibleNode> intro =
        nodeNamed(reading,
                  "Welcome to the VELTORA guide. Read about phantom beasts, classes and the world. start "
                  "with the beasts.");
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->role, "paragraph");
    for (const test::AccessibleNode& node : reading.showing) {
        // The path names the node's ancestors, so this picks out the list and whatever lies
        // beneath it.
        if (node.path.join(' ').contains("list")) {
            EXPECT_FALSE(node.has("focused"))
                << node.describe().toStdString() << " keeps focus after it left";
        }
    }
}

TEST_F(MuseumInAppTest, AGuidePageOfFiftyThousandBlocksOpensAndFilters) {
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    AppleNativeMuseum* bestiary = follow(index, "The complete bestiary");
    ASSERT_NE(bestiary, nullptr);
    ASSERT_EQ(bestiary->state(), State::Blocks);
    EXPECT_GT(bestiary->model()->rowCount(), 50'000);
    // One view over the model: no widget per block.
    EXPECT_LT(bestiary->blockList()->viewport()->findChildren<QWidget*>().size(), 3);
    // The trailing space is trimmed and the case ignored, so the query "beast 12345" matches both
    // the link to that beast and its own entry. They are expected in page order.
    bestiary->searchField()->setText("Beast 12345 ");
    EXPECT_EQ(texts(bestiary), (QStringList{"Next: beast 12345", "Beast 12345"}));
}

TEST_F(MuseumInAppTest, AFailedReadOffersRetryAndABrokenPictureTakesNoSpace) {
    // The fault is set before start() so that it hits the very first read. It applies once, which
    // lets the retry succeed.
    server->addFault(QJsonObject{{"path", "/en/guide/"}, {"status", 503}, {"times", 1}});
    AppleNativeMuseum* index = start();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->state(), State::Failed);
    ASSERT_TRUE(index->retryButton()->isVisible());

    index->retryButton()->click();
    ASSERT_TRUE(waitFor([index] { return index->state() == State::Blocks; }));
    // Both pictures have rows at first, because a picture's row exists before its bytes have
    // arrived or failed.
    const int banner = rowOf(index, "Guide banner", RowKind::Image);
    const int broken = rowOf(index, "broken", RowKind::Image);
    ASSERT_GE(banner, 0);
    ASSERT_GE(broken, 0);
    MuseumBlockView* list = index->blockList();
    list->scrollTo(index->model()->index(broken));
    ASSERT_TRUE(waitFor([&] { return list->visualRect(index->model()->index(broken)).height() == 0; }))
        << "a picture that fails to decode gives its space back";
    // The good picture is the contrast: its row keeps its full height of 256 while the broken one
    // has dropped to 0.
    list->scrollTo(index->model()->index(banner));
    EXPECT_EQ(list->visualRect(index->model()->index(banner)).height(), 240 + 16);
}

}  // namespace
}  // namespace veltora
