// The two tabs inside the real root: what the language and appearance menus change reaches the
// whole app, the stores and the account service.
#include "app/app_frame.h"
#include "app/app_shell.h"
#include "app/localization/app_strings.h"
#include "app/veltora_token_bootstrap.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/in_memory_preference_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace veltora {
namespace {

constexpr char kLocaleKey[] = "preferences.locale";
constexpr char kAppearanceKey[] = "token.apple_appearance";
constexpr char kLocalePath[] = "/api/account/locale";
// Only the language code is filled in, so the equality check against root->locale() also requires
// the two other fields to stay empty.
const AppLocale kJapanese{QStringLiteral("ja"), {}, {}};

using test::waitFor;

// Runs the real root against in-memory stores and a scripted server. The root is created in
// start(), not in the constructor, so a test can first put a session into the storage or queue a
// reply. It is declared after the engine, the stores and the server, and is therefore destroyed
// before them.
class HomeTabsInAppTest : public ::testing::Test {
protected:
    HomeTabsInAppTest() {
        // Fixed here so that the starting language, which the first test expects to be English,
        // does not depend on the machine.
        engine.settings()->setLocale(QLocale("en_US"));
        engine.services().secureStorage = &storage;
        engine.services().preferenceStore = &preferences;
        engine.plugins().registerPlugin("HttpTransportPlugin", host::registerHttpTransportPlugin);
    }

    // The root on screen with Home shown first and More visited next.
    void start() {
        const QUrl origin = server.url("/");
        VeltoraTokenBootstrap::Options options;
        // All three origins are the one scripted server, so whichever of them a request is meant
        // for, it can be found there.
        options.environment = VeltoraEnvironmentConfig(AppEnvironment::development, origin, origin, origin);
        options.requestTimeout = std::chrono::seconds(2);
        root = std::make_unique<VeltoraTokenBootstrap>(engine, options);
        root->resize(1100, 760);
        root->show();
        // The event loop has to run before the shell is asked for, as the check below expects it
        // to exist by then.
        test::spinEventLoop(std::chrono::milliseconds(100));
        ASSERT_NE(root->shell(), nullptr);
        root->shell()->select(4);
        more = root->shell()->screen(4);
        home = root->shell()->screen(0);
        ASSERT_NE(more, nullptr);
        ASSERT_NE(home, nullptr);
    }

    // Sends only the signal a user's choice would send. It does not move the menu's own index, so
    // a changed currentText() afterwards shows that the app itself updated the menu.
    void choose(const char* menuName, int index) {
        auto* menu = more->findChild<QComboBox*>(menuName);
        ASSERT_NE(menu, nullptr);
        emit menu->activated(index);
    }

    toolkit::Engine engine;
    test::InMemorySecureStorage storage;
    test::InMemoryPreferenceStore preferences;
    test::ScriptedHttpServer server;
    std::unique_ptr<VeltoraTokenBootstrap> root;
    // Both screens belong to the root's shell; these pointers are null until start() has run.
    QWidget* home{nullptr};
    QWidget* more{nullptr};
};

TEST_F(HomeTabsInAppTest, ALanguageChosenInMoreRetextsEveryTabAndIsStored) {
    start();
    const auto* languageMenu = more->findChild<QComboBox*>("moreLanguageMenu");
    ASSERT_EQ(languageMenu->currentText(), QStringLiteral("English"));

    // Indexes count from 0 in the menu's order: 2 is English, 3 is Japanese.
    choose("moreLanguageMenu", 3);

    // The choice is written asynchronously, so the test waits for the stored value before it looks
    // at anything else.
    ASSERT_TRUE(waitFor([this] { return storage.value(kLocaleKey).has_value(); }));
    EXPECT_EQ(storage.value(kLocaleKey), QStringLiteral("ja"));
    EXPECT_EQ(root->locale(), kJapanese);
    EXPECT_EQ(more->findChild<QLabel*>("moreHeading")->text(), AppStrings::text(kJapanese, "home_more"));
    EXPECT_EQ(languageMenu->currentText(), QStringLiteral("日本語"));
    EXPECT_EQ(home->findChild<QPushButton*>("accountHeroPrimary")->text(),
              AppStrings::text(kJapanese, "sign_in"));
    EXPECT_EQ(home->findChild<QLabel*>("homeExplore")->text(), AppStrings::text(kJapanese, "home_explore"));
    // Guards the check above: if both languages had the same text, it would pass without any
    // retexting.
    EXPECT_NE(AppStrings::text(kJapanese, "home_explore"), AppStrings::text({"en", {}, {}}, "home_explore"));
    // Gives a request that is still under way time to reach the server; without this the empty
    // list would prove little.
    test::spinEventLoop();
    EXPECT_TRUE(server.requests("POST", kLocalePath).isEmpty()) << "signed out, the service is not told";
}

TEST_F(HomeTabsInAppTest, SignedInTheChosenLanguageIsReportedToTheService) {
    // The token must be in the storage before start(), so that the root finds a session when it
    // comes up.
    storage.set("auth.access_token", "access-1");
    server.enqueue("POST", kLocalePath, test::ScriptedResponse::json(200, R"({"ok":true})"));
    start();

    choose("moreLanguageMenu", 6);

    ASSERT_TRUE(waitFor([this] { return !server.requests("POST", kLocalePath).isEmpty(); }));
    const auto sent = server.requests("POST", kLocalePath);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("locale").toString(),
              QStringLiteral("th"));
    // Has no wait of its own: the language must already be stored when the service hears of it.
    EXPECT_EQ(storage.value(kLocaleKey), QStringLiteral("th"));
}

TEST_F(HomeTabsInAppTest, DarkChosenInMoreChangesTheThemeAndIsStored) {
    start();
    auto* appearanceMenu = more->findChild<QComboBox*>("moreAppearanceMenu");
    ASSERT_TRUE(appearanceMenu->isEnabled());
    EXPECT_EQ(appearanceMenu->currentText(), QStringLiteral("System"));

    choose("moreAppearanceMenu", 2);

    // The appearance is kept in the preference store, unlike the language, which goes to the
    // secure storage.
    ASSERT_TRUE(waitFor([this] { return preferences.text(kAppearanceKey).has_value(); }));
    EXPECT_EQ(preferences.text(kAppearanceKey), QStringLiteral("dark"));
    EXPECT_EQ(root->appearance(), AppearanceMode::Dark);
    EXPECT_EQ(root->frame()->brightness(), Brightness::Dark);
    EXPECT_EQ(appearanceMenu->currentText(), QStringLiteral("Dark"));
    // Texts drawn before the change take the dark theme's colour too.
    const QColor text = buildVeltoraTheme(PlatformFamily::Apple, Brightness::Dark).onSurface;
    // One label from each tab: More is the selected one, while Home has to follow although it is
    // not in front.
    for (const auto& [screen, name] : {std::pair{more, "moreHeading"}, std::pair{home, "homeExplore"}}) {
        auto* label = screen->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        // name() gives the colour as #rrggbb, so the comparison leaves the alpha value out.
        EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), text.name()) << name;
    }
}

}  // namespace
}  // namespace veltora
