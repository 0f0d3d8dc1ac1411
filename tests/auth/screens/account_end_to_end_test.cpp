/*
 * Drives the registration, login and in-app browser screens through simulated typing and mouse
 * clicks, against one reference server shared by the whole suite. A global test environment starts
 * that server and fills in the web view factory; the fixture then builds a fresh chain of storage,
 * vault, API client, repository and navigator for each test. Tests push a screen, wait on its
 * state, read mailed codes or seed data straight from the server, and finally run the task
 * returned by the push to learn how the screen closed. The environment must be set up before any
 * fixture is constructed, because fixture members already read from it.
 */
#include "app/app_page_openers.h"
#include "app/auth/register_screen.h"
#include "app/auth/registration_repository.h"
#include "app/auth/turnstile_challenge.h"
#include "app/core/navigation/veltora_web_view.h"
#include "app/player_center/login_screen.h"
#include "build_settings.h"
#include "host/plugins/plugin_entries.h"
#include "tests/support/account_screens_fixture.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/needs_service.h"

#include "app/design_system/veltora_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace veltora::test {
namespace {

// The reference backend for the whole suite, reached the way the development build reaches the
// official hosts: the host's HTTP transport and web view map them to it.
class Backend final : public ::testing::Environment {
public:
    void SetUp() override {
        // Neither early return fails the suite: `running` stays false, and the fixture reports the
        // reason for each test.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        if (!server.start()) {
            return;
        }
        server.exportEnvironment();
        // The registrar is only a local; what it registers stays in `services`, where the fixture
        // later picks up `webViewFactory`.
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        host::registerWebViewPlugin(registrar);
        // Set last, so true means that the server started, its environment was exported and the
        // web view plugin was registered.
        running = true;
    }
    // GoogleTest calls this even after an early return from SetUp, so stop() has to cope with a
    // server that never started.
    void TearDown() override { server.stop(); }

    DevServerFixture server;
    toolkit::PlatformServices services;
    bool running{false};
};

Backend* backend = nullptr;

class AccountEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!backend->running) {
            // The platform is tested again because `running` alone cannot tell a wrong platform
            // from a server that failed to start.
            const QString why =
                QGuiApplication::platformName() != QLatin1String("xcb")
                    ? QStringLiteral("QtWebEngine needs an X server (run under xvfb-run)")
                    : QStringLiteral("the reference backend did not start: ") + backend->server.error();
            VELTORA_NEEDS_SERVICE(why.toStdString());
        }
        host.resize(900, 700);
        host.show();
    }

    AccountScreenServices services() {
        AccountScreenServices s;
        s.auth = &auth;
        s.vault = &vault;
        s.api = &api;
        s.environment = &environment;
        s.pages = &pages;
        s.website = &website;
        s.webViews = backend->services.webViewFactory;
        s.locale = [] { return AppStrings::fromTag(QStringLiteral("en")); };
        // The policy wait is skipped by moving this clock, not by waiting.
        s.clock = [this] { return QDateTime::currentMSecsSinceEpoch() + clockLead; };
        s.openers = appPageOpeners();
        return s;
    }

    // Searches the whole tree below `host`, where the navigator puts its pages. The result is null
    // if no child has both this name and type T, and press() needs a match.
    template <typename T>
    T* find(const char* name) const {
        return host.findChild<T*>(QLatin1String(name));
    }
    void press(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    QDialog* visibleDialog(const char* name) {
        // A closed dialog can stay in the tree until it is deleted, so a match by name is not
        // enough when the same dialog is opened several times.
        for (auto* dialog : host.findChildren<QDialog*>(QLatin1String(name))) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // Sign-in of `username`; the second factor is filled by `secondFactor` once it is asked for.
    bool signIn(const QString& username, const QString& password,
                const std::function<void(LoginScreen*)>& secondFactor) {
        // EXPECT is used throughout because GoogleTest's ASSERT macros need a function returning
        // void.
        auto* login = new LoginScreen(services(), username);
        auto shown = pages.push(login);
        login->findChild<QLineEdit*>("loginPassword")->setText(password);
        QTest::mouseClick(login->findChild<QPushButton*>("loginSignIn"), Qt::LeftButton);
        EXPECT_TRUE(
            waitFor([login] { return login->hasPendingChallenge() || !login->errorLine().isEmpty(); }));
        EXPECT_TRUE(login->errorLine().isEmpty()) << login->errorLine().toStdString();
        if (!login->hasPendingChallenge()) {
            return false;
        }
        // The callback runs only once the challenge is pending and must leave the code field
        // filled when it returns, since the click follows at once.
        secondFactor(login);
        QTest::mouseClick(login->findChild<QPushButton*>("loginComplete"), Qt::LeftButton);
        const std::any result = runTask(std::move(shown), 20s);
        // The pointer form of any_cast gives null for an empty or differently typed result, so a
        // screen closed in another way counts as a failed sign-in, not an exception.
        const bool* closedWith = std::any_cast<bool>(&result);
        return closedWith && *closedWith;
    }

    // Declaration order matters from here to `website`: later members are built from earlier ones,
    // such as `vault` from `storage` and `auth` from `api`, and are destroyed in reverse.
    InMemorySecureStorage storage;
    SecureVault vault{storage};
    VeltoraApiClient api{platformHttpTransports().defaultTransport(), vault,
                         [] { return QStringLiteral("en"); }, [] { return QStringLiteral("OTHER_OVERSEAS"); },
                         12s};
    VeltoraEnvironmentConfig environment{VeltoraEnvironmentConfig::fromCompileTime()};
    AuthRepository auth{api, environment, vault};
    QWidget host;
    PageNavigator pages{&host};
    RecordingUrlLauncher launcher;
    WebsiteNavigator website{pages, &launcher, backend ? backend->services.webViewFactory : nullptr,
                             [] { return AppStrings::fromTag(QStringLiteral("en")); }};
    // Milliseconds added to the real time by the clock in services(); with 11'000 the screens see
    // a time eleven seconds ahead.
    qint64 clockLead{0};
};

TEST_F(AccountEndToEndTest, RegisterThroughAllThreeStepsThenSignIn) {
    const QString email = QStringLiteral("fresh.player@example.org");
    // With a folder for screenshots, the steps are drawn dark, where the human check must read.
    const QString shots = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Dark));
    }
    // Runs on every exit, including the return made by a failed ASSERT, so the dark theme does not
    // carry over into later tests.
    const auto restoreLight =
        qScopeGuard([] { applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light)); });
    auto* screen = new RegisterScreen(services(), std::make_shared<RegistrationRepository>(api, environment));
    auto registration = pages.push(screen);
    // The country list has to be filled before selectCountry() below can find DE in it.
    ASSERT_TRUE(waitFor([&] { return find<QComboBox>("registerCountry")->count() > 0 && !screen->isBusy(); }))
        << screen->errorLine().toStdString();

    // The spaces around the name are deliberate: the finished registration must return
    // "fresh.player" without them.
    find<QLineEdit>("registerUsername")->setText(QStringLiteral(" fresh.player "));
    find<QLineEdit>("registerEmail")->setText(email);
    find<QLineEdit>("registerPassword")->setText(QStringLiteral("fresh-pass-1"));
    find<QLineEdit>("registerConfirmation")->setText(QStringLiteral("fresh-pass-1"));
    screen->selectCountry(QStringLiteral("DE"));
    find<QCheckBox>("registerAdult")->setChecked(true);
    press("registerReviewPolicies");
    ASSERT_TRUE(waitFor([&] { return screen->step() == 1 && !screen->isBusy(); }))
        << screen->errorLine().toStdString();

    for (const char* key : RegisterScreen::kPolicyKeys) {
        press((QByteArray("registerPolicy_") + key).constData());
        ASSERT_TRUE(waitFor([&] { return visibleDialog("policyDocumentDialog") != nullptr; }))
            << key << " " << screen->errorLine().toStdString();
        // Accepting closes this document; the wait for an idle screen then keeps the next policy
        // button from being pressed too early.
        visibleDialog("policyDocumentDialog")->accept();
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    }
    find<QCheckBox>("registerAcceptRules")->setChecked(true);
    find<QCheckBox>("registerAcceptPrivacy")->setChecked(true);
    clockLead = 11'000;
    // The server's clock moves along with the client's, so both sides agree that the time has
    // passed.
    backend->server.advanceClock(11);
    ASSERT_TRUE(waitFor([&] { return screen->humanCheck()->isLoaded(); }));
    press("registerSendEmail");
    // An idle screen with an error also ends the wait, so a refusal shows its message at once
    // instead of running into the timeout.
    ASSERT_TRUE(waitFor(
        [&] { return screen->step() == 2 || (!screen->isBusy() && !screen->errorLine().isEmpty()); }));
    ASSERT_EQ(screen->step(), 2) << screen->errorLine().toStdString();
    if (!shots.isEmpty()) {
        spinEventLoop(1500ms);
        host.grab().save(shots + QStringLiteral("/dark-registration-code-step.png"));
    }

    const QString code = backend->server.latestCode(email);
    ASSERT_EQ(code.size(), 6);
    find<QLineEdit>("registerEmailCode")->setText(code);
    press("registerCreateAccount");
    const std::any registered = runTask(std::move(registration), 30s);
    // Checks the type first, so the value form of any_cast on the next line cannot throw.
    ASSERT_TRUE(std::any_cast<QString>(&registered));
    const QString username = std::any_cast<QString>(registered);
    EXPECT_EQ(username, QStringLiteral("fresh.player"));

    // The new account has no token: its second factor is a code sent by e-mail.
    EXPECT_TRUE(signIn(username, QStringLiteral("fresh-pass-1"), [&](LoginScreen* login) {
        // Read inside the callback, when the login challenge is already pending, so that the
        // latest code is the one for this sign-in and not the one used to register.
        login->findChild<QLineEdit*>("loginCode")->setText(backend->server.latestCode(email));
    }));
    // The login screen worked on this same `auth`, so the session it obtained must be visible
    // here.
    EXPECT_TRUE(runTask(auth.hasSentrelSession()));
}

TEST_F(AccountEndToEndTest, TheBoundAccountSignsInWithTheCodeOfThisDevice) {
    const QJsonObject device = backend->server.seed().value("bound_device").toObject();
    const QString secret = device.value("secret_base32").toString();
    ASSERT_FALSE(secret.isEmpty());
    // This machine holds the seeded token, as after a binding.
    storage.set(vault_keys::kTotpSecret, secret);
    // The binding and the device share one id, and the bound account equals the username typed
    // below. All of it is stored before signIn() creates the screen.
    storage.set(vault_keys::kTotpBindingId, QStringLiteral("seeded-device"));
    storage.set(vault_keys::kDeviceId, QStringLiteral("seeded-device"));
    storage.set(vault_keys::kBoundAccount, QStringLiteral("bound"));
    EXPECT_TRUE(signIn(QStringLiteral("bound"), QStringLiteral("bound-pass-2024"), [](LoginScreen* login) {
        // A failed ASSERT leaves only this callback; signIn() still presses the completing button
        // afterwards.
        ASSERT_TRUE(login->isLocalCodeAvailable());
        // The app's generator fills the code; the backend checks it with its own.
        runTask(login->useLocalToken());
        ASSERT_EQ(login->findChild<QLineEdit*>("loginCode")->text().size(), 6);
    }));
}

TEST_F(AccountEndToEndTest, TheInAppBrowserShowsOfficialPagesAndStopsOtherFrames) {
    auto* page = new VeltoraWebView(QUrl(QStringLiteral("https://veltora.net/en/news/")),
                                    backend->services.webViewFactory, &launcher,
                                    AppStrings::fromTag(QStringLiteral("en")));
    auto shown = pages.push(page);
    bool finished = false;
    bool loadedOk = false;
    // A failed load sets `finished` too, so the wait ends either way and `loadedOk` carries the
    // verdict. The same handler serves the second load, which is why `finished` is reset before
    // it.
    QObject::connect(page->controller(), &toolkit::WebView::loadFinished, [&](bool ok) {
        finished = true;
        loadedOk = ok;
    });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // TLS to the backend under the official name, trusted through the development authority.
    EXPECT_TRUE(loadedOk);
    EXPECT_EQ(page->controller()->url().host(), QStringLiteral("veltora.net"));
    ASSERT_TRUE(waitFor([&] { return page->progress() == 100; }));
    EXPECT_TRUE(page->findChild<QProgressBar*>("webViewProgress")->isHidden());
    EXPECT_EQ(page->findChild<QLabel*>("webViewHost")->accessibleName(), QStringLiteral("veltora.net"));

    // A foreign frame is stopped without a word; the user is asked only after a click of their own,
    // here on a link that asks for a new window.
    finished = false;
    // The base URL gives this markup an official address, which makes the frame and the link
    // foreign to it. The link is 2000 pixels tall so that it fills the view below the frame.
    page->controller()->loadHtml(
        QStringLiteral(
            "<html><body style=\"margin:0\"><iframe src=\"https://ads.example.org/frame\"></iframe>"
            "<a target=\"_blank\" href=\"https://ads.example.org/page\" "
            "style=\"display:block;height:2000px\">x</a>"
            "</body></html>"),
        QUrl(QStringLiteral("https://veltora.net/en/")));
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The absence of a dialog cannot be waited for, so the event loop gets a fixed time in which a
    // wrong one could appear.
    spinEventLoop(300ms);
    EXPECT_EQ(visibleDialog("externalWebsiteDialog"), nullptr);
    // Qt WebEngine takes mouse input in an inner widget, reached as the focus proxy; a click sent
    // to the outer view would not reach the page.
    QWidget* surface = page->controller()->widget()->focusProxy();
    ASSERT_NE(surface, nullptr);
    // Twenty pixels above the lower edge: in a view 600 high that is y = 580, well below a frame
    // of the default 150 pixels and so on the link.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, surface->height() - 20));
    ASSERT_TRUE(waitFor([&] { return visibleDialog("externalWebsiteDialog") != nullptr; }));
    QDialog* dialog = visibleDialog("externalWebsiteDialog");
    // The question names only the domain, while the launcher must later receive the full address
    // with its path.
    EXPECT_EQ(dialog->findChild<QLabel*>("externalWebsiteDestination")->text(),
              QStringLiteral("Destination domain:\nads.example.org"));
    // Nothing may be opened before the user confirms.
    EXPECT_TRUE(launcher.launched.isEmpty());
    QTest::mouseClick(dialog->findChild<QPushButton*>("externalWebsiteOpen"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !launcher.launched.isEmpty(); }));
    EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl(QStringLiteral("https://ads.example.org/page"))});
    // Closing the page completes the task from push(), which the last line then runs to its end.
    PageNavigator::close(page);
    runTask(std::move(shown));
}

}  // namespace
}  // namespace veltora::test

// The backend starts once for the suite, before the first web view or HTTP transport exists.
static const bool kBackendRegistered = [] {
    // GoogleTest takes ownership of the registered environment and deletes it, so this pointer is
    // only borrowed by the tests.
    veltora::test::backend = new veltora::test::Backend;
    ::testing::AddGlobalTestEnvironment(veltora::test::backend);
    return true;
}();
