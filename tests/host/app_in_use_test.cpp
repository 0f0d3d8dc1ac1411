#include "tests/host/app_in_use_fixture.h"
#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QPushButton>
#include <QSet>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

// At the window's least size, in the languages with the longest words (German) and the
// tallest script (Thai), no screen or pushed page is cut at the side.
TEST_F(AppInUse, NothingOverflowsSidewaysAtTheLeastSize) {
    window.resize(window.minimumSize());
    settle();
    ASSERT_EQ(window.size(), QSize(720, 600));
    for (int language : {7, 6}) {
        chooseLanguage(language);
        for (int tab : {0, 1, 4}) {
            selectTab(tab);
            EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", tab " << tab;
        }
        selectTab(0);
        ASSERT_TRUE(press("accountHeroPrimary"));
        EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", sign-in";
        ASSERT_TRUE(press("loginRegister"));
        settle(800ms);
        EXPECT_EQ(horizontalOverflow(), QStringList()) << "language " << language << ", registration";
        back();
        back();
    }
}

// A widget's pixels with and without the keyboard focus: a focus a user cannot see is no focus.
QImage focusedLook(QWidget* widget, bool focused) {
    if (focused) {
        widget->setFocus(Qt::TabFocusReason);
    } else if (widget->hasFocus()) {
        widget->clearFocus();
    }
    spinEventLoop(50ms);
    return widget->grab().toImage();
}

// Keyboard only: Enter opens the sign-in page from Home, Tab walks the page and never leaves it,
// the covered Home is out of the focus chain and of the accessibility tree, Escape and Alt+Left
// leave a page, and leaving returns the keyboard to where it was.
TEST_F(AppInUse, TheKeyboardStaysOnAPushedPageAndComesBackAfterIt) {
    auto* signIn = await<QPushButton>("accountHeroPrimary");
    ASSERT_NE(signIn, nullptr);
    activate();
    signIn->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    auto* login = await<QWidget>("loginScreen");
    ASSERT_NE(login, nullptr) << "Enter did not press the focused button";
    settle();
    auto* home = window.findChild<QWidget*>(QStringLiteral("homeScreen"));
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->isVisible());
    QAccessibleInterface* homeNode = QAccessible::queryAccessibleInterface(home);
    ASSERT_NE(homeNode, nullptr);
    EXPECT_TRUE(homeNode->state().invisible);

    QSet<QString> reached;
    for (int step = 0; step < 30; ++step) {
        key(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(login->isAncestorOf(focus)) << "Tab left the page for " << describe(focus).toStdString();
        reached << focus->objectName();
    }
    for (const char* name : {"loginUsername", "loginPassword", "loginSignIn", "loginForgotPassword",
                             "loginForgotAccount", "loginRegister", "titleBarBack"}) {
        EXPECT_TRUE(reached.contains(QLatin1String(name))) << name << " is not reached by Tab";
    }

    // The text buttons show their focus.
    auto* forgot = visible<QPushButton>("loginForgotPassword");
    ASSERT_NE(forgot, nullptr);
    EXPECT_NE(focusedLook(forgot, true), focusedLook(forgot, false));

    // Escape leaves only the page on top; the system's back key (Alt+Left) the next one.
    ASSERT_TRUE(press("loginRegister"));
    ASSERT_NE(await<QWidget>("registerScreen"), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return visible<QWidget>("registerScreen") == nullptr; }));
    settle();
    EXPECT_TRUE(login->isVisible()) << "Escape closed more than the page on top";
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return home->isVisible(); }));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(home)->state().invisible);
    EXPECT_EQ(QApplication::focusWidget(), signIn);
}

// The sidebar is one Tab stop: the arrows move along it, Enter opens the tab, the tab shown is
// read as selected, the tooltips name the shortcuts, and the focus shows.
TEST_F(AppInUse, TheSidebarMovesWithTheArrowsAndOpensWithEnter) {
    auto* first = await<QAbstractButton>("navigationButton0");
    auto* second = await<QAbstractButton>("navigationButton1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(focusedLook(second, true), focusedLook(second, false));
    activate();
    first->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second);
    int stops = 0;
    for (int i = 0; i < 5; ++i) {
        auto* button =
            visible<QAbstractButton>(QStringLiteral("navigationButton%1").arg(i).toLatin1().constData());
        ASSERT_NE(button, nullptr);
        stops += (button->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Ctrl+%1").arg(i + 1)))
            << button->toolTip().toStdString();
    }
    EXPECT_EQ(stops, 1);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("navigationButton4"));
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_NE(await<QWidget>("tokenScreen"), nullptr);
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(second);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_TRUE(tab->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(first)->state().selected);
}

// Every control a reader can reach in the subtree of `root`, with no name: what a screen reader
// would announce as an unnamed button or field.
QStringList unnamedControls(QAccessibleInterface* root) {
    QStringList found;
    if (!root || root->state().invisible) {
        return found;
    }
    if (root->state().focusable && root->text(QAccessible::Name).trimmed().isEmpty()) {
        found << QStringLiteral("%1 (role %2)")
                     .arg(root->object() ? root->object()->objectName() : QString())
                     .arg(int(root->role()));
    }
    for (int i = 0; i < root->childCount(); ++i) {
        found << unnamedControls(root->child(i));
    }
    return found;
}

// What a screen reader reads, through Qt's accessibility interfaces in this process (the same
// tree Qt's AT-SPI bridge hands out, without a reader or an accessibility bus on the machine):
// every reachable control is named, and the token tab stays quiet while nothing changes.
TEST_F(AppInUse, ScreenReadersFindEveryControlNamedAndHearNoFlood) {
    selectTab(1);
    ASSERT_NE(await<QWidget>("tokenScreen"), nullptr);
    EXPECT_EQ(unnamedControls(QAccessible::queryAccessibleInterface(&window)), QStringList());
    selectTab(0);
    ASSERT_TRUE(press("accountHeroPrimary"));
    ASSERT_NE(await<QWidget>("loginScreen"), nullptr);
    EXPECT_EQ(unnamedControls(QAccessible::queryAccessibleInterface(&window)), QStringList());
    back();

    // Events reach a listener only while Qt's bridge is on, which needs an accessibility bus.
    if (!waitFor([] { return QAccessible::isActive(); }, 3s)) {
        GTEST_SKIP() << "no accessibility bus here: the spoken-change count is not measured";
    }
    selectTab(1);

    static int heard = 0;
    static QStringList what;
    heard = 0;
    what.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        const auto type = event->type();
        if (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged ||
            type == QAccessible::ValueChanged || type == QAccessible::TextUpdated) {
            ++heard;
            if (what.size() < 5 && event->object()) {
                what << event->object()->objectName();
            }
        }
    });
    settle(10s);
    QAccessible::installUpdateHandler(nullptr);
    EXPECT_LE(heard, 2) << "changes spoken over 10 s, e.g. " << what.join(", ").toStdString();
}

// Not run by CI: the screens a reviewer looks at, written to $VELTORA_SCREENSHOT_DIR
// (run with --gtest_also_run_disabled_tests).
TEST_F(AppInUse, DISABLED_Tour) {
    struct Language {
        int index;
        const char* tag;
    };
    const Language languages[] = {{2, "en"}, {7, "de"}, {6, "th"}, {3, "ja"}, {0, "zh"}};
    const QSize sizes[] = {{1280, 800}, {720, 600}};
    for (int appearance : {1, 2}) {
        chooseAppearance(appearance);
        for (const Language& language : languages) {
            chooseLanguage(language.index);
            for (const QSize& size : sizes) {
                window.resize(size);
                settle();
                const QString stem = QStringLiteral("%1-%2-%3x%4-")
                                         .arg(appearance == 1 ? "light" : "dark", language.tag)
                                         .arg(size.width())
                                         .arg(size.height());
                for (int tab : {0, 1, 4}) {
                    selectTab(tab);
                    save(stem + QStringLiteral("tab%1").arg(tab));
                }
                selectTab(0);
                auto* signIn = visible<QPushButton>("accountHeroPrimary");
                ASSERT_NE(signIn, nullptr);
                activate();
                signIn->setFocus(Qt::TabFocusReason);
                settle();
                save(stem + QStringLiteral("home-focus"));
                QTest::mouseClick(signIn, Qt::LeftButton);
                settle();
                save(stem + QStringLiteral("login"));
                if (auto* create = visible<QPushButton>("loginRegister")) {
                    QTest::mouseClick(create, Qt::LeftButton);
                    settle(800ms);
                    save(stem + QStringLiteral("register"));
                    back();
                }
                back();
            }
        }
    }
}

}  // namespace
}  // namespace veltora::test

static const bool kBackendRegistered = [] {
    veltora::test::AppInUse::backend = new veltora::test::AppBackend;
    ::testing::AddGlobalTestEnvironment(veltora::test::AppInUse::backend);
    return true;
}();
