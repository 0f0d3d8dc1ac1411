/*
 * Exercises AppShell's tab handling: when screens are created, what they are told, and the ways a
 * tab can be selected. Selections come from direct calls, intents, the keyboard and the glass
 * sidebar, and they meet in the shell's selected index. Recording screens from the fixture keep
 * the inputs they were given, so a test can read what a screen last heard. Sidebar traffic crosses
 * a message channel, so those tests run the event loop before they check the result.
 */
#include "app/localization/app_strings.h"
#include "tests/shell/shell_fixture.h"
#include "veltora_apple_ui/plugin/glass_button.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace veltora;
using test::RecordingScreen;
using test::ShellFixture;
using test::spinEventLoop;

namespace {

TEST(AppShell, ScreensAreMadeOnFirstVisitAndKeepTheirState) {
    ShellFixture f;
    auto shell = f.makeShell();
    // The fixture logs each creation by tab index. Only the first tab has been made so far, and
    // screen() gives null for a tab that was not visited.
    EXPECT_EQ(f.created, std::vector<int>{0});
    EXPECT_EQ(shell->visitedTabs(), QSet<int>{0});
    EXPECT_EQ(shell->screen(1), nullptr);

    shell->select(2);
    RecordingScreen* community = ShellFixture::recording(*shell, 2);
    ASSERT_NE(community, nullptr);
    community->field->setText("loaded list");
    shell->select(0);
    shell->select(2);
    // The same pointer and the typed text both survive leaving the tab, so the screen was hidden
    // and not rebuilt. The creation log confirms it with a single entry for tab 2.
    EXPECT_EQ(ShellFixture::recording(*shell, 2), community);
    EXPECT_EQ(community->field->text(), "loaded list");
    EXPECT_EQ(f.created, (std::vector<int>{0, 2}));
    // Only the selected slot is shown.
    auto* content = shell->findChild<QStackedWidget*>("shellContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->currentIndex(), 2);
    EXPECT_TRUE(community->isVisible());
    EXPECT_FALSE(ShellFixture::recording(*shell, 0)->isVisible());
}

TEST(AppShell, TheActiveFlagFollowsTheSelection) {
    ShellFixture f;
    auto shell = f.makeShell();
    shell->select(1);
    RecordingScreen* token = ShellFixture::recording(*shell, 1);
    ASSERT_NE(token, nullptr);
    EXPECT_TRUE(token->inputs.back().active);
    // The screen that was left must get a new input as well. The last entry in inputs is the
    // current state, and for tab 0 it has to say inactive.
    EXPECT_FALSE(ShellFixture::recording(*shell, 0)->inputs.back().active);
    shell->select(3);
    EXPECT_FALSE(token->inputs.back().active);
    shell->select(1);
    EXPECT_TRUE(token->inputs.back().active);
}

TEST(AppShell, IndexesOutsideTheTabsChangeNothing) {
    ShellFixture f;
    auto shell = f.makeShell();
    shell->select(3);
    // The spy starts after the valid selection of tab 3, so its count covers only the bad indexes.
    // Valid ones run from 0 to 4, which makes 5 the first past the end. The loop tries each bad
    // index by direct call, by intent and by selector.
    QSignalSpy changed(shell.get(), &AppShell::selectedIndexChanged);
    for (const int index : {5, -1, 42}) {
        shell->select(index);
        shell->handle(SelectTokenTabIntent{index});
        shell->selector()(index);
    }
    // From the sidebar too.
    toolkit::MethodChannel hostSide(
        f.engine.hostMessenger(), host::GlassControls::channelName(shell->sidebar()->glassView()->viewId()));
    hostSide.sendMethod(glass::kSelected, toolkit::EncodableValue(int32_t(5)));
    hostSide.sendMethod(glass::kSelected, toolkit::EncodableValue(int32_t(-1)));
    // The messages are delivered by the event loop. Without this spin the checks could pass before
    // the shell had seen them.
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(shell->selectedIndex(), 3);
    EXPECT_EQ(shell->visitedTabs(), (QSet<int>{0, 3}));
    EXPECT_EQ(changed.count(), 0);
}

TEST(AppShell, ControlDigitSelectsATab) {
    ShellFixture f;
    auto shell = f.makeShell();
    QApplication::setActiveWindow(shell.get());
    // The key press goes to a focused text field, so this also shows that typing focus does not
    // swallow the shortcut. Digits count from one and indexes from zero: Control+2 selects index 1
    // and Control+5 index 4.
    ShellFixture::recording(*shell, 0)->field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    QTest::keyClick(ShellFixture::recording(*shell, 0)->field, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell->selectedIndex(), 1);
    ASSERT_NE(shell->screen(1), nullptr);
    QTest::keyClick(shell->screen(1), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(shell->selectedIndex(), 4);
}

TEST(AppShell, SidebarShowsTheTabsAndSelects) {
    ShellFixture f;
    auto shell = f.makeShell();
    host::GlassControls* native = ShellFixture::sidebarNative(*shell);
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(native->navigation().size(), 5);
    const QStringList symbols{"house", "shield", "bubble.left.and.bubble.right", "books.vertical",
                              "ellipsis.circle"};
    // The buttons stand in tab order, so position i must carry the symbol of tab i.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(native->navigation()[i]->symbol(), symbols[i]);
        EXPECT_TRUE(native->navigation()[i]->hasImage());
    }
    EXPECT_EQ(native->navigation()[0]->text(), "Home");
    EXPECT_EQ(native->navigation()[0]->accessibleValue(), "1");
    EXPECT_EQ(shell->sidebar()->width(), 184);

    // The click travels from the native button over the channel to the shell, and the new
    // selection travels back to the buttons. An accessible value of "1" marks the selected button
    // and "0" the others.
    native->navigation()[3]->click();
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(shell->selectedIndex(), 3);
    EXPECT_EQ(native->navigation()[3]->accessibleValue(), "1");
    EXPECT_EQ(native->navigation()[0]->accessibleValue(), "0");
}

TEST(AppShell, AMouseClickOnTheSidebarReachesItsButton) {
    ShellFixture f;
    auto shell = f.makeShell();
    shell->resize(900, 640);
    shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    host::GlassControls* native = ShellFixture::sidebarNative(*shell);
    ASSERT_NE(native, nullptr);
    QWidget* button = native->navigation()[2];
    const QPoint centre = button->mapTo(shell.get(), button->rect().center());
    // Calling click() on a button would work even if something covered it. Here childAt finds the
    // widget that really lies under the button's centre, which may be the button or one of its
    // children, and the mouse event goes to that widget in its own coordinates.
    QWidget* hit = shell->childAt(centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << qPrintable(hit->metaObject()->className());
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(shell.get(), centre));
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(shell->selectedIndex(), 2);
}

TEST(AppShell, ALocaleChangeRelabelsTheSidebarAndReachesLiveScreens) {
    ShellFixture f;
    auto shell = f.makeShell();
    shell->select(1);
    RecordingScreen* token = ShellFixture::recording(*shell, 1);
    const AppLocale chinese{"zh", "", "CN"};
    shell->setLocale(chinese);
    spinEventLoop(std::chrono::milliseconds(10));
    host::GlassControls* native = ShellFixture::sidebarNative(*shell);
    // These text keys are in tab order, to match the buttons by index.
    const char* keys[] = {"home", "home_security", "community", "museum", "home_more"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(native->navigation()[i]->text(), AppStrings::text(chinese, keys[i]));
    }
    // Guards against both sides of the comparison above having fallen back to English.
    EXPECT_NE(native->navigation()[0]->text(), "Home");
    // The live screen is kept and only told of the new locale. Tab 0 is hidden at this point and
    // must hear of it too.
    EXPECT_EQ(ShellFixture::recording(*shell, 1), token);
    EXPECT_EQ(token->inputs.back().locale, chinese);
    EXPECT_EQ(ShellFixture::recording(*shell, 0)->inputs.back().locale, chinese);
}

TEST(AppShell, ATabWithoutAScreenKeepsAnEmptySlot) {
    // Tab 2 has no screen factory here. Selecting it still counts as a visit, but no screen is
    // made, so code that calls screen() must expect null even for a visited tab.
    ShellFixture f({true, true, false, true, true});
    auto shell = f.makeShell();
    shell->select(2);
    EXPECT_EQ(shell->selectedIndex(), 2);
    EXPECT_TRUE(shell->visitedTabs().contains(2));
    EXPECT_EQ(shell->screen(2), nullptr);
    EXPECT_EQ(f.created, std::vector<int>{0});
}

}  // namespace
