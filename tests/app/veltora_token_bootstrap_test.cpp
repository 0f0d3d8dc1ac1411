/*
 * Runs the application's root object against in-memory stores and a scripted local HTTP server,
 * then checks what it shows, saves and sends. A fixture wires the stores and the HTTP transport
 * into an engine, and each fixture test fills the stores first, builds a root, and in most cases
 * shows it and spins the event loop so that the stored language and look are restored before
 * anything is checked. Language changes are followed through their order: screen, storage, then
 * service. The last two tests do without the fixture, because they need an engine on which
 * start-up fails.
 */
#include "app/veltora_token_bootstrap.h"
#include "app/core/config/environment_config_error.h"
#include "app/core/storage/storage_keys.h"
#include "app/localization/app_strings.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/in_memory_preference_store.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "toolkit/engine.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <stdexcept>

// Declared by hand with C linkage, which has to match the definition or the test does not link.
// The last test calls it like a host would and reads its return value.
extern "C" int veltora_app_main(veltora::toolkit::Engine* engine);

using namespace veltora;
using test::runTask;

namespace {

// Has to be the key the root itself uses. With a different one, the check that nothing was stored
// would pass without proving anything.
constexpr char kLocaleKey[] = "preferences.locale";

// A root over in-memory stores and a real HTTP transport aimed at a scripted local backend.
class BootstrapTest : public ::testing::Test {
protected:
    // The engine is given the addresses of the fixture's stores, so both have to outlive any root
    // that uses them. Roots are locals of the test bodies and are gone before the fixture's
    // members are destroyed.
    BootstrapTest() {
        engine.services().secureStorage = &storage;
        engine.services().preferenceStore = &preferences;
        engine.plugins().registerPlugin("HttpTransportPlugin", host::registerHttpTransportPlugin);
    }

    // One local address serves as all three origins, so whichever the root picks, the request
    // lands on the scripted server. It is plain http, which the development environment accepts;
    // the production case further down shows it refused.
    std::unique_ptr<VeltoraTokenBootstrap> makeRoot() {
        const QUrl origin = server.url("/");
        VeltoraTokenBootstrap::Options options;
        options.environment = VeltoraEnvironmentConfig(AppEnvironment::development, origin, origin, origin);
        options.requestTimeout = std::chrono::seconds(2);
        return std::make_unique<VeltoraTokenBootstrap>(engine, options);
    }

    // Shows the root and lets both restores finish.
    void showAndSettle(VeltoraTokenBootstrap& root) {
        root.resize(900, 650);
        root.show();
        // A fixed wait, not a signal: a restore that took longer than these 100 ms would leave the
        // defaults in place and fail the tests that expect stored values.
        test::spinEventLoop(std::chrono::milliseconds(100));
    }

    toolkit::Engine engine;
    test::InMemorySecureStorage storage;
    test::InMemoryPreferenceStore preferences;
    test::ScriptedHttpServer server;
};

TEST_F(BootstrapTest, StartsInTheResolvedDeviceLocaleAndStoresNothing) {
    // Set before the root is built, since the root takes its first language from here: zh_TW
    // resolves to zh-Hant. The resolved tag is not written back, so a later change of the device
    // language can still take effect.
    engine.settings()->setLocale(QLocale("zh_TW"));
    auto root = makeRoot();
    showAndSettle(*root);
    EXPECT_EQ(AppStrings::localeTag(root->locale()), "zh-Hant");
    EXPECT_FALSE(storage.contains(kLocaleKey));
    EXPECT_EQ(root->appearance(), AppearanceMode::System);
}

TEST_F(BootstrapTest, RestoresStoredLocaleAndExactAppearanceName) {
    struct Case {
        QString storedTag;
        QString storedAppearance;
        QString expectedTag;
        AppearanceMode expectedAppearance;
    };
    // The first row maps a regional tag to its script, zh_HK to zh-Hant. The second has a language
    // the app does not offer, which becomes en, and a look whose capital letter makes it no match,
    // which becomes System. The third is taken over as it is.
    const Case cases[] = {
        {"zh_HK", "dark", "zh-Hant", AppearanceMode::Dark},
        {"pt-BR", "Dark", "en", AppearanceMode::System},
        {"ja", "light", "ja", AppearanceMode::Light},
    };
    for (const Case& c : cases) {
        // The stores live through the whole loop, so each round overwrites both keys before it
        // builds a fresh root.
        storage.set(kLocaleKey, c.storedTag);
        preferences.setText("token.apple_appearance", c.storedAppearance);
        auto root = makeRoot();
        showAndSettle(*root);
        EXPECT_EQ(AppStrings::localeTag(root->locale()), c.expectedTag) << qPrintable(c.storedTag);
        EXPECT_EQ(root->appearance(), c.expectedAppearance) << qPrintable(c.storedAppearance);
    }
}

TEST_F(BootstrapTest, UnreadableStoresLeaveTheDefaults) {
    // German makes the source of the fallback visible: a root that fell back to a fixed en, not to
    // the device language, would fail here.
    engine.settings()->setLocale(QLocale("de_DE"));
    storage.failAll();
    preferences.failAll();
    auto root = makeRoot();
    showAndSettle(*root);
    EXPECT_EQ(AppStrings::localeTag(root->locale()), "de");
    EXPECT_EQ(root->appearance(), AppearanceMode::System);
}

TEST_F(BootstrapTest, ChangingLanguageSignedOutSavesTheTagAndSendsNothing) {
    auto root = makeRoot();
    showAndSettle(*root);
    runTask(root->changeLocale(AppStrings::fromTag("fr-CA")));
    // The saved value is the resolved tag, not the requested one: fr-CA is stored as fr. With no
    // access token in storage, no request goes out, neither at start nor for the change.
    EXPECT_EQ(storage.value(kLocaleKey), QString("fr"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BootstrapTest, ChangingLanguageSignedInTellsTheServiceWithTheNewTag) {
    storage.set("auth.access_token", "access-1");
    server.enqueue("POST", "/api/account/locale", test::ScriptedResponse::json(200, R"({"ok":true})"));
    auto root = makeRoot();
    showAndSettle(*root);
    // Attached after the restores have settled, so that a rebuild caused by them is not counted as
    // one caused by the change.
    QSignalSpy rebuilt(root.get(), &VeltoraTokenBootstrap::rebuilt);
    runTask(root->changeLocale(AppStrings::fromTag("ko")));
    // The new language is on screen before anything is saved.
    EXPECT_GE(rebuilt.count(), 1);
    const auto requests = server.requests("POST", "/api/account/locale");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object().value("locale").toString(), "ko");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer access-1");
    // The header already carries the new language, so the switch has to come before the request is
    // made.
    EXPECT_EQ(requests[0].header("Accept-Language"), "ko");
}

TEST_F(BootstrapTest, UnreachableServiceKeepsTheNewLanguageWithoutError) {
    storage.set("auth.access_token", "access-1");
    // Answers every attempt with 503, so the outcome does not depend on how many times the client
    // tries.
    server.respondAlways("POST", "/api/account/locale", test::ScriptedResponse::json(503, R"({"ok":false})"));
    auto root = makeRoot();
    showAndSettle(*root);
    EXPECT_NO_THROW(runTask(root->changeLocale(AppStrings::fromTag("th"))));
    EXPECT_EQ(AppStrings::localeTag(root->locale()), "th");
    EXPECT_EQ(storage.value(kLocaleKey), QString("th"));
}

TEST_F(BootstrapTest, FailedSaveEndsTheChangeBeforeTheServiceIsTold) {
    storage.set("auth.access_token", "access-1");
    // Writing fails for this one key while reads still work, so the root starts signed in and the
    // failure falls on the save itself. The caller gets the exception and the screen stays in
    // Japanese, but the service is not told of a language that was not saved.
    storage.failOn(test::StorageOperation::Write, kLocaleKey);
    auto root = makeRoot();
    showAndSettle(*root);
    EXPECT_ANY_THROW(runTask(root->changeLocale(AppStrings::fromTag("ja"))));
    EXPECT_EQ(AppStrings::localeTag(root->locale()), "ja");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BootstrapTest, ChangingAppearanceStoresItsName) {
    auto root = makeRoot();
    showAndSettle(*root);
    runTask(root->changeAppearance(AppearanceMode::Dark));
    EXPECT_EQ(root->appearance(), AppearanceMode::Dark);
    // Lower case, exactly the spelling the restore test accepts; "Dark" would come back as System
    // at the next start.
    EXPECT_EQ(preferences.text("token.apple_appearance"), QString("dark"));
}

TEST_F(BootstrapTest, ALookThatCannotBeSavedSaysSoAndStaysForNow) {
    preferences.failOn(test::StorageOperation::Write, "token.apple_appearance", "preferences_not_saved");
    auto root = makeRoot();
    showAndSettle(*root);
    // Unlike a failed language save, this one does not throw: the failure is shown in the label
    // named "notice", in the current language.
    runTask(root->changeAppearance(AppearanceMode::Dark));
    EXPECT_EQ(root->appearance(), AppearanceMode::Dark);
    auto* notice = root->window()->findChild<QLabel*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), AppStrings::text(root->locale(), QStringLiteral("preference_not_saved")));
}

TEST_F(BootstrapTest, ServicesAreCreatedOnceAndKept) {
    auto root = makeRoot();
    // Compares addresses, so a second call that built a new object would be noticed even if it
    // behaved the same.
    EXPECT_EQ(&root->api(), &root->api());
    EXPECT_EQ(&root->auth(), &root->auth());
    EXPECT_EQ(&root->security(), &root->security());
}

// A root that cannot work fails while it is built, where the entry turns it into the start-up
// error view, never later from inside the first show.
TEST(BootstrapStart, AMissingTransportOrAnUntrustedOriginStopsTheRootBeingBuilt) {
    struct Case {
        const char* name;
        bool withTransport;
        AppEnvironment environment;
        const char* origin;
        bool expectConfigError;
    };
    const Case cases[] = {
        {"no HTTP transport", false, AppEnvironment::development, "http://127.0.0.1:9/", false},
        {"plain http in production", true, AppEnvironment::production, "http://veltora.net", true},
    };
    for (const Case& c : cases) {
        toolkit::Engine engine;
        test::InMemorySecureStorage storage;
        engine.services().secureStorage = &storage;
        if (c.withTransport) {
            engine.plugins().registerPlugin("HttpTransportPlugin", host::registerHttpTransportPlugin);
        }
        VeltoraTokenBootstrap::Options options;
        // Built outside the try block, so the refusal of plain http has to come from the root's
        // constructor; an exception thrown here would escape the test.
        options.environment =
            VeltoraEnvironmentConfig(c.environment, QUrl(c.origin), QUrl(c.origin), QUrl(c.origin));
        try {
            VeltoraTokenBootstrap root(engine, options);
            ADD_FAILURE() << c.name << ": the root was built";
        } catch (const EnvironmentConfigError&) {
            // The more specific handler stands first; if the config error is a runtime_error too,
            // the reverse order would hide which of the two was thrown.
            EXPECT_TRUE(c.expectConfigError) << c.name;
        } catch (const std::runtime_error&) {
            EXPECT_FALSE(c.expectConfigError) << c.name;
        }
    }
}

TEST(BootstrapStart, TheEntryShowsTheStartupErrorWhenTheHostHasNoTransport) {
    toolkit::Engine engine;
    test::InMemorySecureStorage storage;
    engine.services().secureStorage = &storage;

    // No transport plugin is registered on this engine, so the root cannot be built. The entry
    // reports that with 2 instead of letting the exception out, and leaves an error view as the
    // root widget.
    EXPECT_EQ(veltora_app_main(&engine), 2);

    ASSERT_NE(engine.rootWidget(), nullptr);
    EXPECT_EQ(engine.rootWidget()->objectName(), "startupError");
    engine.rootWidget()->show();
    // Gives the error view a moment of real event handling, so that a crash while it is shown or
    // painted also fails the test.
    test::spinEventLoop(std::chrono::milliseconds(20));
}

}  // namespace
