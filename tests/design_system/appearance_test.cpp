/*
 * Checks the appearance setting, the page frames, the cross-fade and the notice on live widgets,
 * reading back geometry, focus, text and signals. Mode and locale travel along the parent chain: a
 * TokenAppleAppearance hangs under a widget, and screens below that widget find it by climbing up.
 * Navigation cases push a page and spin the event loop before looking, since layout, focus and the
 * end of a push may settle there. Geometry and focus are read only after the window is shown.
 */
#include "app/design_system/appearance_cross_fade.h"
#include "app/design_system/appearance_mode.h"
#include "app/design_system/notice.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/token_duo_frame.h"
#include "app/design_system/token_duo_scaffold.h"
#include "app/design_system/token_title_bar.h"
#include "toolkit/object_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace veltora;

namespace {

TEST(AppearanceMode, TextFormIsTheExactName) {
    EXPECT_EQ(appearanceModeName(AppearanceMode::System), "system");
    EXPECT_EQ(appearanceModeFromName("light"), AppearanceMode::Light);
    EXPECT_EQ(appearanceModeFromName("dark"), AppearanceMode::Dark);
    // The match is case-sensitive, and an unknown or empty name gives nullopt instead of a default
    // mode, so the caller has to choose the fallback.
    EXPECT_EQ(appearanceModeFromName("Dark"), std::nullopt);
    EXPECT_EQ(appearanceModeFromName(""), std::nullopt);
}

TEST(TokenAppleAppearance, ReadersHearOnlyRealModeChanges) {
    QWidget root;
    auto* carrier = new TokenAppleAppearance(&root);
    QSignalSpy changed(carrier, &TokenAppleAppearance::modeChanged);
    // A new carrier already stands at System, so this call changes nothing and the count stays 0.
    carrier->setMode(AppearanceMode::System);
    EXPECT_EQ(changed.count(), 0);
    carrier->setMode(AppearanceMode::Dark);
    EXPECT_EQ(changed.count(), 1);

    // A new callback with the same mode is no change.
    std::vector<AppearanceMode> asked;
    carrier->setOnChanged([&](AppearanceMode m) { asked.push_back(m); });
    carrier->setMode(AppearanceMode::Dark);
    EXPECT_EQ(changed.count(), 1);
    // Light is the only entry in the end: neither installing the callback nor repeating the
    // current mode called it, only this request did.
    carrier->requestChange(AppearanceMode::Light);
    EXPECT_EQ(asked, std::vector<AppearanceMode>{AppearanceMode::Light});
}

TEST(TokenAppleAppearance, TheNearestCarrierAboveAScreen) {
    QWidget root;
    auto* outer = new TokenAppleAppearance(&root);
    auto* middle = new QWidget(&root);
    auto* screen = new QLabel(middle);
    EXPECT_EQ(TokenAppleAppearance::of(screen), outer);
    // The search runs anew on each call: the same screen that found outer a moment ago now finds
    // inner, because middle is passed before root on the way up.
    auto* inner = new TokenAppleAppearance(middle);
    EXPECT_EQ(TokenAppleAppearance::of(screen), inner);
    QWidget alone;
    EXPECT_EQ(TokenAppleAppearance::of(&alone), nullptr);
}

TEST(TokenAppearanceText, RowsByLanguageAndScript) {
    struct Case {
        AppLocale locale;
        AppearanceWord which;
        const char* text;
    };
    // Spanish expects the English words, while French with region CA still gets the French ones:
    // the region does not change the language of a row here.
    const Case cases[] = {
        {{"zh", "", "CN"}, AppearanceWord::Title, "外观"},
        {{"zh", "", "TW"}, AppearanceWord::System, "跟随系统"},  // only the script selects zh-Hant
        {{"zh", "Hant", ""}, AppearanceWord::Light, "淺色"},
        {{"zh", "Hant", "TW"}, AppearanceWord::System, "跟隨系統"},
        {{"es", "", "ES"}, AppearanceWord::Dark, "Dark"},
        {{"es", "", ""}, AppearanceWord::Title, "Appearance"},
        {{"ja", "", "JP"}, AppearanceWord::System, "システムに合わせる"},
        {{"th", "", ""}, AppearanceWord::Dark, "มืด"},
        {{"de", "", "DE"}, AppearanceWord::Light, "Hell"},
        {{"fr", "", "CA"}, AppearanceWord::System, "Système"},
        {{"ko", "", ""}, AppearanceWord::Title, "모양"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenAppearanceText(c.locale, c.which), QString::fromUtf8(c.text))
            << qPrintable(c.locale.languageCode);
    }
    // Through a screen: the carrier's locale.
    QWidget root;
    auto* carrier = new TokenAppleAppearance(&root);
    auto* screen = new QWidget(&root);
    carrier->setLocale({"de", "", ""});
    EXPECT_EQ(tokenAppearanceText(screen, appearanceWordFor(AppearanceMode::Dark)), "Dunkel");
}

TEST(PageFrames, ScaffoldBackButtonClosesThePage) {
    QWidget root;
    auto* carrier = new TokenAppleAppearance(&root);
    // The bar is given no locale of its own, so 戻る has to come from this carrier, which the page
    // reaches through root.
    carrier->setLocale({"ja", "", ""});
    auto* bar = new TokenTitleBar("Sign in");
    auto* body = new QLabel("body");
    auto* page = new TokenDuoScaffold(bar, body, &root);
    root.show();
    ASSERT_TRUE(page->isVisible());
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_EQ(bar->backButton()->accessibleName(), "戻る");
    EXPECT_EQ(body->parentWidget(), page);
    // QRect::bottom() is the last row inside, top + height - 1: a bar 56 high at row 0 ends at 55,
    // and a body starting at 56 passes.
    EXPECT_LT(bar->geometry().bottom(), body->geometry().top() + 1);

    // This page sits on root without a navigator, so there is no push to end: the click is
    // reported once and the page itself disappears.
    QSignalSpy back(page, &TokenDuoScaffold::backRequested);
    bar->backButton()->click();
    EXPECT_EQ(back.count(), 1);
    EXPECT_FALSE(page->isVisible());

    TokenTitleBar noBack("Title", BackButton::Hidden);
    EXPECT_EQ(noBack.backButton(), nullptr);
}

// A title wider than the window (a topic's own title, a German word) is cut with an ellipsis inside
// the bar, never at the window's edge, and never widens the page; readers still get it whole.
TEST(PageFrames, ALongTitleEndsInAnEllipsisInsideTheBarAndIsReadWhole) {
    // Four times 48 letters and a space, less the last space, make 195 characters, far more than
    // 360 pixels can show.
    const QString title =
        QStringLiteral("Gemeinschaftsveranstaltungsankündigungsübersicht ").repeated(4).trimmed();
    QWidget root;
    auto* bar = new TokenTitleBar(title);
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(bar);
    root.resize(360, 120);
    root.show();
    // Where the title is cut depends on the width the layout gives the label, so the layout has to
    // run before anything is measured.
    test::spinEventLoop(std::chrono::milliseconds(5));
    auto* label = bar->findChild<QLabel*>(QStringLiteral("titleBarTitle"));
    ASSERT_NE(label, nullptr);
    // If the minimum width followed the full title, the layout would force the window wider than
    // 360 and nothing would be cut.
    EXPECT_LE(bar->minimumSizeHint().width(), 360);
    EXPECT_LE(label->geometry().right(), bar->width() - 1);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(bar->title(), title);
    EXPECT_EQ(label->accessibleName(), title);
    EXPECT_EQ(label->toolTip(), title);

    bar->setTitle(QStringLiteral("Reply"));
    EXPECT_EQ(label->text(), QStringLiteral("Reply"));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Reply"));
    // The tooltip belongs to a cut title only; a short one that follows must clear the old text,
    // or hovering would show the previous title.
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST(PageFrames, BackOnAPushedScaffoldEndsThePushWithoutAResult) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    PageNavigator navigator(&host);
    auto* bar = new TokenTitleBar("Account");
    auto* page = new TokenDuoScaffold(bar, new QLabel("body"));
    // The pointer turns null when the page is deleted. The check at the end shows that ending the
    // push deletes the page too, so neither page nor bar may be used after that.
    QPointer<TokenDuoScaffold> watched(page);
    // Everything comes in as a parameter because a coroutine keeps its parameters in its own
    // frame, while captures would stay in the lambda object. The flags are references, so they are
    // declared before the task and outlive it.
    auto pushed = [](PageNavigator& nav, QWidget* page, bool& ended, bool& empty) -> QCoro::Task<void> {
        std::any result = co_await nav.push(page);
        ended = true;
        empty = !result.has_value();
    };
    bool ended = false;
    bool empty = false;
    auto running = pushed(navigator, page, ended, empty);
    test::spinEventLoop(std::chrono::milliseconds(5));
    ASSERT_FALSE(ended);
    bar->backButton()->click();
    test::spinEventLoop(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(watched.isNull());
}

// The window going away takes its navigator and the pages over it: every push still ends (its
// caller learns that the navigator went) instead of leaving its caller suspended for good.
TEST(PageFrames, APushEndsWhenTheHostGoesWithItsNavigator) {
    auto host = std::make_unique<QWidget>();
    host->resize(400, 300);
    host->show();
    auto* navigator = new PageNavigator(host.get());
    // Each ending adds its own amount: 100 for a result, 10 for an empty one, 1 for a cancelled
    // push. Two cancelled pushes give 2, while one cancelled and one empty would give 11.
    auto pushed = [](PageNavigator* nav, QWidget* page, int& ended) -> QCoro::Task<void> {
        try {
            auto pushing = nav->push(page);
            std::any result = co_await std::move(pushing);
            ended += result.has_value() ? 100 : 10;
        } catch (const toolkit::TaskCancelled&) {
            ended += 1;
        }
    };
    int ended = 0;
    auto first = pushed(navigator, new QLabel("first"), ended);
    auto second = pushed(navigator, new QLabel("second"), ended);
    test::spinEventLoop(std::chrono::milliseconds(5));
    ASSERT_EQ(ended, 0);

    // No event loop runs between this line and the checks, so both callers must be resumed while
    // the host is being destroyed. The raw navigator pointer dangles from here on.
    host.reset();

    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
}

// A page that puts the keyboard on `target` as soon as it is shown.
class ShowChoosesFocus final : public QObject {
public:
    explicit ShowChoosesFocus(QWidget* target) : m_target(target) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            m_target->setFocus();
        }
        // Returning false lets the Show event go on to the page, which still has to handle it.
        return false;
    }

private:
    // Not owned; it must be alive whenever the watched widget is shown.
    QWidget* m_target;
};

// A pushed page that chose nothing starts the keyboard in its first field, or, without one, on its
// first control after the way back; one that chose keeps its choice.
TEST(PageFrames, APushedPageStartsTheKeyboardWhereAUserWouldType) {
    struct Case {
        const char* what;
        bool withField;
        bool pageChooses;
        const char* expected;
    };
    const Case cases[] = {
        {"a form", true, false, "field"},
        {"a page without a field", false, false, "action"},
        {"a page that chose", true, true, "action"},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(400, 300);
        host.show();
        // QApplication::focusWidget() reports only focus in the active window, so without this it
        // could be null for every case.
        QApplication::setActiveWindow(&host);
        PageNavigator navigator(&host);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // The button goes in above the field, so a form that starts in its field proves a
        // preference for fields, not just for the first control. The page that chose has a field
        // as well, so "action" there can only be its own choice.
        auto* action = new QPushButton("Go", body);
        action->setObjectName("action");
        column->addWidget(action);
        if (c.withField) {
            auto* field = new QLineEdit(body);
            field->setObjectName("field");
            column->addWidget(field);
        }
        auto* page = new TokenDuoScaffold(new TokenTitleBar("Account"), body);
        ShowChoosesFocus chooser(action);
        if (c.pageChooses) {
            body->installEventFilter(&chooser);
        }
        auto pushing = navigator.push(page);
        test::spinEventLoop(std::chrono::milliseconds(5));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << c.what;
        EXPECT_EQ(focus->objectName().toStdString(), c.expected) << c.what;
        // The push is ended within this round, before the chooser, the navigator and the host go
        // out of scope.
        PageNavigator::close(page);
        test::spinEventLoop(std::chrono::milliseconds(5));
    }
}

TEST(PageFrames, DuoFrameShowsWhatItsBuilderBuilds) {
    int builds = 0;
    TokenDuoFrame frame([&](QWidget* parent) {
        ++builds;
        return new QLabel(QString::number(builds), parent);
    });
    auto* first = qobject_cast<QLabel*>(frame.page());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "1");
    EXPECT_FALSE(frame.autoFillBackground());  // the backdrop shows through
    // The builder ran once for the constructor, giving "1", and runs again here. The page is
    // fetched anew because first no longer stands for the current one.
    frame.rebuild();
    EXPECT_EQ(qobject_cast<QLabel*>(frame.page())->text(), "2");
}

TEST(AppearanceCrossFade, FadesOverTheGivenTimeOrNotAtAll) {
    QWidget target;
    target.resize(120, 80);
    target.show();
    // With reduced motion nothing is created, so callers must expect a null pointer.
    EXPECT_EQ(AppearanceCrossFade::start(&target, Motion::Reduced), nullptr);
    EXPECT_EQ(target.findChild<AppearanceCrossFade*>(), nullptr);

    AppearanceCrossFade* fade = AppearanceCrossFade::start(&target, Motion::Allowed);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->geometry(), target.rect());
    EXPECT_EQ(fade->animation()->duration(), 200);
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A second change while fading replaces the overlay rather than stacking another.
    AppearanceCrossFade* again = AppearanceCrossFade::start(&target, Motion::Allowed);
    // Deferred deletions wait for an event loop, and none runs here. They are delivered by hand so
    // that a replaced overlay is gone before the count; fade must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(target.findChildren<AppearanceCrossFade*>().size(), 1);

    QPointer<AppearanceCrossFade> watched(again);
    // Jumping to the full duration of 200 finishes the animation without waiting for it.
    again->animation()->setCurrentTime(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

}  // namespace

namespace {

// A notice raised by a screen beside the sidebar centres on that screen, not on the window.
TEST(Notice, CentresOnTheScreenThatRaisedIt) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new QWidget(&window);
    sidebar->setFixedWidth(200);
    auto* content = new QWidget(&window);
    auto* button = new QPushButton(QStringLiteral("Copy"), content);
    row->addWidget(sidebar);
    row->addWidget(content, 1);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(content->geometry(), QRect(200, 0, 600, 600));

    QWidget* notice = veltora::showNotice(button, QStringLiteral("Code copied."));
    ASSERT_NE(notice, nullptr);
    // The content spans 200 to 799, so its centre is near 500 while the window's is near 400. At a
    // width of 1000 the two are 600 and 500, so the tolerance of 2 cannot confuse them.
    EXPECT_NEAR(notice->geometry().center().x(), 500, 2);
    EXPECT_GE(notice->geometry().left(), 200);

    window.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_NEAR(notice->geometry().center().x(), 600, 2) << "it follows the window's size";
}

}  // namespace
