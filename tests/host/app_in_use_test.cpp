#include "tests/host/app_in_use_fixture.h"

#include <QPushButton>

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
