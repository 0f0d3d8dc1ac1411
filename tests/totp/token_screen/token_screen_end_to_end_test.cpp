#include "app/app_page_openers.h"
#include "app/auth/auth_repository.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "app/player_center/login_screen.h"
#include "app/security/biometric_gate.h"
#include "app/security/platform_security.h"
#include "app/totp/binding_input_dialog.h"
#include "app/totp/sentrel_security_repository.h"
#include "app/totp/server_time_note.h"
#include "app/totp/token_code_ring.h"
#include "app/totp/token_screen.h"
#include "host/plugins/fprintd_biometric_prompt.h"
#include "host/plugins/keychain_secure_storage.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/needs_service.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/private_dbus.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_service.h"
#include "tests/support/software_tpm.h"
#include "tests/support/wait_for.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

constexpr char kUser[] = "demo";
constexpr char kPassword[] = "demo-pass-2024";
constexpr char kMail[] = "demo@mail.veltora.test";

bool servicesPresent() {
    return !test::suiteTpmTcti().isEmpty() && test::secretServiceRunning();
}

// The reference backend for the whole suite, reached as the development build reaches the
// official hosts; the vault sits on the real Secret Service.
class Backend final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!servicesPresent() || !server.start()) {
            return;
        }
        server.exportEnvironment();
        // A keyring service of this run's own: suites running beside this one never see its items.
        storage = std::make_unique<host::KeychainSecureStorage>("net.veltora.token.test-" +
                                                                QUuid::createUuid().toString(QUuid::Id128));
        running = true;
    }
    void TearDown() override { server.stop(); }

    DevServerFixture server;
    std::unique_ptr<host::KeychainSecureStorage> storage;
    bool running{false};
};

Backend* backend = nullptr;

class TokenScreenEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!backend->running || !backend->server.isRunning()) {
            const std::string why = servicesPresent() ? "the reference backend is not running: " +
                                                            backend->server.error().toStdString()
                                                      : "needs swtpm and a Secret Service";
            VELTORA_NEEDS_SERVICE(why << ": run under scripts/test");
        }
        backend->server.reset();
        m_vault = std::make_unique<SecureVault>(*backend->storage);
        runTask(m_vault->clearSession());
        runTask(m_vault->clearDeviceBindingState());
        runTask(m_vault->saveBiometricUnlockEnabled(false));
        makeServices();
        host::TokenMacPlatformSecurity::Options options;
        options.tctiConfig = test::suiteTpmTcti();
        options.keyringService =
            "net.veltora.token.device-key.test-" + QUuid::createUuid().toString(QUuid::Id128);
        m_hostSecurity =
            std::make_unique<host::TokenMacPlatformSecurity>(m_hub.hostSide(), &m_window, options);
        m_window.resize(900, 760);
        m_window.show();
    }

    void TearDown() override {
        m_screen.reset();
        if (m_hostSecurity) {
            toolkit::MethodChannel cleanup(m_hub.appSide(), PlatformSecurity::kChannel);
            runTask(cleanup.invokeMethod(QString::fromLatin1(security_protocol::kDeleteSigningKey)));
        }
        // A keyring job still under way (a refresh the closed screen left to its repository)
        // lands before the next test replaces the vault it writes to.
        spinEventLoop(300ms);
    }

    TokenScreen& openScreen(BiometricGate* gate = nullptr,
                            TotpClock clock = &QDateTime::currentMSecsSinceEpoch) {
        AccountScreenServices account;
        account.auth = m_auth.get();
        account.vault = m_vault.get();
        account.api = m_api.get();
        account.environment = &m_environment;
        account.pages = &m_pages;
        account.locale = [] { return AppStrings::fromTag(QStringLiteral("en")); };
        account.openers = appPageOpeners();
        account.clock = clock;
        m_account = account;
        TokenScreenOptions options;
        options.timing.pollInterval = 150ms;
        options.timing.followApplicationState = FollowApplicationState::No;
        options.timing.clock = clock;
        TokenScreenServices services{m_vault.get(),         &kTotpService,    &m_platformSecurity,
                                     gate ? gate : &m_gate, m_security.get(), m_auth.get()};
        m_screen = std::make_unique<TokenScreen>(
            services, account, AppStrings::fromTag(QStringLiteral("en")), true, [](AppLocale) {}, options,
            m_window.centralWidget());
        m_window.centralWidget()->layout()->addWidget(m_screen.get());
        return *m_screen;
    }

    // The client and the repositories over the vault, as the app's root makes them.
    void makeServices() {
        m_api = std::make_unique<VeltoraApiClient>(
            platformHttpTransports().defaultTransport(), *m_vault, [] { return QStringLiteral("en"); },
            [] { return QStringLiteral("OTHER_OVERSEAS"); }, 12s);
        m_auth = std::make_unique<AuthRepository>(*m_api, m_environment, *m_vault);
        m_security = std::make_unique<SentrelSecurityRepository>(*m_api, m_environment, *m_vault,
                                                                 PlatformSecurity(m_hub.appSide()));
    }

    // As a start of the app: the screen and the services go, and come back over the same keyring.
    void restart() {
        m_screen.reset();
        m_security.reset();
        m_auth.reset();
        m_api.reset();
        m_vault = std::make_unique<SecureVault>(*backend->storage);
        makeServices();
    }

    // Signs in through the tab's own button and the real sign-in page; the e-mailed second
    // factor is read from the backend's outbox.
    void signInFromTheTab() {
        QTest::mouseClick(m_screen->viewWidget(TokenView::SignedOut)->findChild<QPushButton*>("signInButton"),
                          Qt::LeftButton);
        LoginScreen* login = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (login = qobject_cast<LoginScreen*>(m_pages.topPage())) != nullptr; }));
        login->findChild<QLineEdit*>("loginUsername")->setText(kUser);
        login->findChild<QLineEdit*>("loginPassword")->setText(kPassword);
        QTest::mouseClick(login->findChild<QPushButton*>("loginSignIn"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return m_pages.depth() == 0 || login->hasPendingChallenge(); }));
        if (m_pages.depth() > 0) {
            ASSERT_TRUE(login->errorLine().isEmpty()) << login->errorLine().toStdString();
            login->findChild<QLineEdit*>("loginCode")->setText(backend->server.latestCode(kMail));
            QTest::mouseClick(login->findChild<QPushButton*>("loginComplete"), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return m_pages.depth() == 0; }));
        }
    }

    // Signed in from the tab, then bound on the website with the code the tab shows: the tab
    // ends on the live code.
    void signInAndBindFromTheTab() {
        ASSERT_NO_FATAL_FAILURE(signInFromTheTab());
        ASSERT_TRUE(waitFor([&] { return m_screen->currentView() == TokenView::Waiting; }));
        bindOnTheWebsite(*m_screen->controller().state().bindingCode);
        ASSERT_TRUE(waitFor([&] { return m_screen->currentView() == TokenView::Code; }));
    }

    // The website entered with the app's own session, as its owner would from the app.
    DevServerFixture::WebsiteForm openWebsiteForm(const QString& pagePath) {
        return backend->server.openWebsiteForm(runTask(m_vault->readAccessToken()).value_or(QString()),
                                               pagePath);
    }
    void bindOnTheWebsite(const QString& bindingCode) {
        backend->server.bindOnTheWebsite(runTask(m_vault->readAccessToken()).value_or(QString()),
                                         bindingCode);
    }

    // Signs in with the repository as a screen would, the e-mailed second factor from the outbox.
    void signInAs(const QString& user, const QString& password, const QString& mail) {
        const std::optional<SentrelLoginChallenge> challenge =
            runTask(m_auth->requestSentrelLogin(user, password));
        if (challenge) {
            runTask(m_auth->confirmSentrelLogin(*challenge, backend->server.latestCode(mail)));
        }
        ASSERT_TRUE(runTask(m_auth->hasSentrelSession()));
    }

    // Types into the binding dialog that is up and continues.
    static bool answerDialog(QWidget* over, const QString& text) {
        BindingInputDialog* dialog = nullptr;
        if (!waitFor([&] {
                dialog = nullptr;
                for (auto* candidate : over->findChildren<BindingInputDialog*>()) {
                    if (candidate->isVisible()) {
                        dialog = candidate;
                    }
                }
                return dialog != nullptr;
            })) {
            return false;
        }
        QTest::keyClicks(dialog->field(), text);
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
        return true;
    }

    // The screen's code against the backend's own computation for this second, away from a step edge.
    void expectTheServersCode() {
        const std::optional<QString> secret = runTask(m_vault->readTotpSecret());
        ASSERT_TRUE(secret);
        for (int attempt = 0; attempt < 3; ++attempt) {
            runTask(m_screen->controller().update());
            const auto& snapshot = m_screen->controller().state().snapshot;
            ASSERT_TRUE(snapshot);
            if (snapshot->secondsRemaining() > 3) {
                const qint64 serverNow = backend->server.serverNow();
                EXPECT_EQ(snapshot->code(), DevServerFixture::totpCode(*secret, serverNow));
                auto* ring = m_screen->viewWidget(TokenView::Code)->findChild<TokenCodeRing*>("codeRing");
                EXPECT_EQ(ring->codeText(), TokenCodeRing::groupedCode(snapshot->code()));
                return;
            }
            spinEventLoop(4s);
        }
        FAIL() << "never away from a step edge";
    }

    // A few answers of the service, enough to agree on its clock; the tab's next tick uses it.
    void followTheServicesClock() {
        for (int i = 0; i < ServerTimeFollower::kAgreeingAnswers; ++i) {
            runTask(m_screen->controller().refreshBindingState(RefreshMode::Silent));
        }
        ASSERT_TRUE(waitFor([&] { return m_api->serverTime().isSettled(); }));
        runTask(m_screen->controller().update());
        ASSERT_NE(m_screen->controller().state().serverTimeOffsetSeconds, 0);
    }

    // The sign-in page fills in this computer's code, made with the same offset, and the service
    // takes it.
    void expectTheSignInPagesCodeSignsIn() {
        runTask(m_auth->logout());
        auto* login = new LoginScreen(m_account, QString::fromLatin1(kUser));
        auto closing = m_pages.push(login);
        login->findChild<QLineEdit*>("loginPassword")->setText(kPassword);
        QTest::mouseClick(login->findChild<QPushButton*>("loginSignIn"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return login->hasPendingChallenge(); }));
        auto* code = login->findChild<QLineEdit*>("loginCode");
        // Away from a step edge, so the code filled in is still good when it arrives.
        while (60 -
                   (m_account.clock() / 1000 + m_screen->controller().state().serverTimeOffsetSeconds) % 60 <=
               3) {
            spinEventLoop(1s);
        }
        QTest::mouseClick(login->findChild<QPushButton*>("loginUseLocalToken"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return code->text().size() == 6; }));
        QTest::mouseClick(login->findChild<QPushButton*>("loginComplete"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return m_pages.depth() == 0; })) << login->errorLine().toStdString();
        EXPECT_TRUE(runTask(m_auth->hasSentrelSession()));
        runTask(std::move(closing));
    }

    // The backend takes the code on screen as the second factor of a new sign-in.
    void expectTheCodeSignsIn() {
        runTask(m_auth->logout());
        const std::optional<SentrelLoginChallenge> challenge =
            runTask(m_auth->requestSentrelLogin(kUser, kPassword));
        ASSERT_TRUE(challenge) << "an account with an active token is asked for its code";
        for (int attempt = 0; attempt < 2; ++attempt) {
            runTask(m_screen->controller().update());
            if (m_screen->controller().state().snapshot->secondsRemaining() > 3) {
                break;
            }
            spinEventLoop(4s);
        }
        EXPECT_NO_THROW(runTask(
            m_auth->confirmSentrelLogin(*challenge, m_screen->controller().state().snapshot->code())));
        EXPECT_TRUE(runTask(m_auth->hasSentrelSession()));
    }

    VeltoraEnvironmentConfig m_environment{VeltoraEnvironmentConfig::fromCompileTime()};
    std::unique_ptr<SecureVault> m_vault;
    std::unique_ptr<VeltoraApiClient> m_api;
    std::unique_ptr<AuthRepository> m_auth;
    std::unique_ptr<SentrelSecurityRepository> m_security;
    toolkit::MessengerHub m_hub;
    PlatformSecurity m_platformSecurity{m_hub.appSide()};
    // No fingerprint reader here: the gate answers that biometrics are unavailable.
    BiometricGate m_gate{nullptr};
    QMainWindow m_window;
    QWidget* m_content = [this] {
        auto* content = new QWidget;
        new QVBoxLayout(content);
        content->layout()->setContentsMargins(0, 0, 0, 0);
        m_window.setCentralWidget(content);
        return content;
    }();
    PageNavigator m_pages{m_content};
    std::unique_ptr<host::TokenMacPlatformSecurity> m_hostSecurity;
    std::unique_ptr<TokenScreen> m_screen;
    AccountScreenServices m_account;
};

TEST_F(TokenScreenEndToEndTest, SignInSetUpBindOnTheWebsiteAndShowTheServersCode) {
    TokenScreen& screen = openScreen();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::SignedOut; }));
    signInFromTheTab();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting; }));
    const TokenScreenState& state = screen.controller().state();
    ASSERT_TRUE(state.bindingCode);
    EXPECT_EQ(state.bindingStatus, "PENDING_BIND");

    bindOnTheWebsite(*state.bindingCode);

    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code; }))
        << "the poll finds the binding";
    EXPECT_EQ(state.bindingStatus, "ACTIVE");
    EXPECT_EQ(screen.viewWidget(TokenView::Code)->findChild<QLabel*>("bindingStatusChip")->text(), "Bound");
    expectTheServersCode();
    expectTheCodeSignsIn();

    // The service's clock two minutes ahead of this computer's: the first answer warns; once three
    // agree, the codes follow the service's clock and the card says by how much.
    auto* warning = screen.viewWidget(TokenView::Code)->findChild<QLabel*>("timeWarningLabel");
    auto* followed = screen.viewWidget(TokenView::Code)->findChild<QLabel*>("serverTimeLabel");
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(followed->isVisible());
    backend->server.advanceClock(120);
    runTask(screen.controller().refreshBindingState(RefreshMode::Silent));
    runTask(screen.controller().update());
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), AppStrings::text(AppStrings::fromTag("en"), "time_warning"));
    followTheServicesClock();
    EXPECT_FALSE(warning->isVisible());
    ASSERT_TRUE(followed->isVisible());
    EXPECT_EQ(followed->text(), serverTimeNote(AppStrings::fromTag("en"), state.serverTimeOffsetSeconds));
    EXPECT_TRUE(followed->text().contains("ahead")) << followed->text().toStdString();
    expectTheServersCode();
    expectTheCodeSignsIn();
    expectTheSignInPagesCodeSignsIn();
}

// This computer's clock two minutes behind: the codes follow the service's, and the code on screen
// is the one the service takes.
TEST_F(TokenScreenEndToEndTest, AClockBehindTheServicesIsMadeUpFor) {
    const auto behind = [] { return QDateTime::currentMSecsSinceEpoch() - 120'000; };
    m_api->setClock(behind);
    TokenScreen& screen = openScreen(nullptr, behind);
    ASSERT_NO_FATAL_FAILURE(signInAndBindFromTheTab());
    const TokenScreenState& state = screen.controller().state();
    followTheServicesClock();
    EXPECT_NEAR(state.serverTimeOffsetSeconds, 120, 1);
    auto* followed = screen.viewWidget(TokenView::Code)->findChild<QLabel*>("serverTimeLabel");
    EXPECT_TRUE(followed->isVisible());
    expectTheServersCode();
    expectTheCodeSignsIn();
}

// Two accounts on one computer: the second account's sign-in must not cost the first its token.
TEST_F(TokenScreenEndToEndTest, AnotherAccountsSignInKeepsTheBoundAccountsSecret) {
    TokenScreen& screen = openScreen();
    ASSERT_NO_FATAL_FAILURE(signInAndBindFromTheTab());
    const TokenScreenState& state = screen.controller().state();
    const std::optional<QString> secret = runTask(m_vault->readTotpSecret());
    ASSERT_TRUE(secret);

    runTask(m_auth->logout());
    signInAs("newcomer", "newcomer-pass-2024", "newcomer@mail.veltora.test");
    runTask(screen.controller().refreshBindingState(RefreshMode::UserStarted));
    ASSERT_TRUE(waitFor([&] { return !state.refreshing && !state.busy; }));

    EXPECT_EQ(runTask(m_vault->readTotpSecret()), secret)
        << "the service's answer concerned the other account";
    EXPECT_EQ(runTask(m_vault->readBoundAccount()), QString(kUser));
    EXPECT_TRUE(state.otherAccountBinding);
    auto* notice = screen.viewWidget(TokenView::Code)->findChild<QLabel*>("keptBindingNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Named as the service masks names: its owner knows it, nobody learns it.
    EXPECT_EQ(notice->text(),
              AppStrings::text(AppStrings::fromTag("en"), "token_other_account_named").arg("d***"));
    EXPECT_FALSE(screen.viewWidget(TokenView::Code)->findChild<QLabel*>("bindingStatusChip")->isVisible())
        << "not bound for the account signed in";

    // The replacement is offered; declined, the other account's token stays byte for byte.
    const std::optional<QString> stored = runTask(backend->storage->read(vault_keys::kTotpSecret));
    ASSERT_TRUE(stored);
    auto* replace = screen.viewWidget(TokenView::Code)->findChild<QPushButton*>("keptBindingAction");
    ASSERT_TRUE(replace->isVisible());
    EXPECT_EQ(replace->text(), "Replace with a token for this account");
    QTest::mouseClick(replace, Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (dialog = screen.findChild<QDialog*>("tokenRemovalDialog")) != nullptr; }));
    EXPECT_TRUE(dialog->findChild<QLabel*>("tokenRemovalBody")->text().contains("d***"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("tokenRemovalCancel"), Qt::LeftButton);
    spinEventLoop(300ms);
    EXPECT_EQ(runTask(backend->storage->read(vault_keys::kTotpSecret))->toUtf8(), stored->toUtf8());
    EXPECT_EQ(runTask(backend->storage->read(vault_keys::kBoundAccount)), QString(kUser));
    EXPECT_TRUE(state.otherAccountBinding);
    expectTheCodeSignsIn();
}

// Confirmed, another account's token leaves this computer with its key, and this computer becomes
// the token of the account signed in now.
TEST_F(TokenScreenEndToEndTest, AConfirmedReplacementMakesThisComputerTheSignedInAccountsToken) {
    TokenScreen& screen = openScreen();
    ASSERT_NO_FATAL_FAILURE(signInAndBindFromTheTab());
    const TokenScreenState& state = screen.controller().state();
    const QString demosDevice = runTask(m_vault->readDeviceId()).value_or(QString());

    runTask(m_auth->logout());
    signInAs("newcomer", "newcomer-pass-2024", "newcomer@mail.veltora.test");
    ASSERT_TRUE(waitFor([&] { return state.otherAccountBinding && !state.busy && !state.refreshing; }));
    QTest::mouseClick(screen.viewWidget(TokenView::Code)->findChild<QPushButton*>("keptBindingAction"),
                      Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (dialog = screen.findChild<QDialog*>("tokenRemovalDialog")) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("tokenRemovalConfirm"), Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting && !state.busy; }))
        << (state.setupMessageKey ? state.setupMessageKey->toStdString() : std::string("no message"));
    EXPECT_FALSE(runTask(backend->storage->read(vault_keys::kTotpSecret)));
    EXPECT_NE(runTask(m_vault->readDeviceId()), demosDevice) << "a key of its own";
    EXPECT_EQ(runTask(m_vault->readBoundAccount()), QString("newcomer"));
    bindOnTheWebsite(*state.bindingCode);
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code && state.isActive(); }));
    EXPECT_FALSE(state.otherAccountBinding);
    expectTheServersCode();
}

// An emergency unbind revokes the key for good; a fresh set-up registers a new key, and binding
// it on the website makes this computer the account's token again.
TEST_F(TokenScreenEndToEndTest, AfterAnEmergencyUnbindAFreshSetUpBindsANewKey) {
    TokenScreen& screen = openScreen();
    ASSERT_NO_FATAL_FAILURE(signInAndBindFromTheTab());
    const TokenScreenState& state = screen.controller().state();
    const QString firstDevice = runTask(m_vault->readDeviceId()).value_or(QString());

    const DevServerFixture::WebsiteForm form = openWebsiteForm("/en/support/account/?view=emergency");
    const HttpReply unbound = backend->server.postWebsiteForm(form, "/en/support/account/emergency-unbind");
    ASSERT_EQ(unbound.status, 200) << unbound.body;

    // The refresh hears the device is gone and sets it up again by itself, with a new key.
    runTask(screen.controller().refreshBindingState(RefreshMode::UserStarted));
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting && !state.busy; }))
        << (state.setupMessageKey ? state.setupMessageKey->toStdString() : std::string("no message"));
    EXPECT_NE(runTask(m_vault->readDeviceId()), firstDevice) << "a new key is a new device";
    bindOnTheWebsite(*state.bindingCode);
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code; }));
    EXPECT_EQ(state.bindingStatus, "ACTIVE");
    expectTheServersCode();
    expectTheCodeSignsIn();
}

// An emergency unbind on a page over the tab (as in the in-app browser): once the page closes, the
// tab has asked the service and no longer claims a bound token or shows its codes.
TEST_F(TokenScreenEndToEndTest, AnEmergencyUnbindOnAPageOverTheTabEndsTheBoundViewWhenItCloses) {
    TokenScreen& screen = openScreen();
    signInFromTheTab();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting; }));
    const TokenScreenState& state = screen.controller().state();
    bindOnTheWebsite(*state.bindingCode);
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code && state.isActive(); }));

    auto* page = new QWidget;
    auto closing = m_pages.push(page);
    ASSERT_TRUE(waitFor([&] { return !screen.isVisible(); }));
    const DevServerFixture::WebsiteForm form = openWebsiteForm("/en/support/account/?view=emergency");
    const HttpReply unbound = backend->server.postWebsiteForm(form, "/en/support/account/emergency-unbind");
    ASSERT_EQ(unbound.status, 200) << unbound.body;
    PageNavigator::close(page);
    runTask(std::move(closing));

    ASSERT_TRUE(waitFor([&] { return !state.isActive() && !state.refreshing && !state.busy; }))
        << "the tab still says " << state.bindingStatus.toStdString();
    EXPECT_NE(screen.currentView(), TokenView::Code);
}

// A token stored before its owner was recorded meets an emergency unbind: the tab says the service
// no longer recognises it, keeps it byte for byte while the user declines, and removes it only
// once the user confirms; the device is then set up again.
TEST_F(TokenScreenEndToEndTest, ATokenWithoutARecordedOwnerThatTheServiceDroppedGoesOnlyWhenConfirmed) {
    openScreen();
    ASSERT_NO_FATAL_FAILURE(signInAndBindFromTheTab());
    const QString firstDevice = runTask(m_vault->readDeviceId()).value_or(QString());
    // What an older version left: no owner beside the token.
    restart();
    runTask(backend->storage->remove(vault_keys::kBoundAccount));
    const DevServerFixture::WebsiteForm form = openWebsiteForm("/en/support/account/?view=emergency");
    ASSERT_EQ(backend->server.postWebsiteForm(form, "/en/support/account/emergency-unbind").status, 200);

    TokenScreen& screen = openScreen();
    const TokenScreenState& state = screen.controller().state();
    runTask(screen.controller().refreshBindingState(RefreshMode::UserStarted));
    ASSERT_TRUE(waitFor([&] { return !state.refreshing && !state.busy; }));
    EXPECT_TRUE(state.unrecognisedBinding);
    EXPECT_FALSE(state.otherAccountBinding) << "nothing says it is another account's";
    auto* notice = screen.viewWidget(TokenView::Code)->findChild<QLabel*>("keptBindingNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), AppStrings::text(AppStrings::fromTag("en"), "token_not_recognised"));
    EXPECT_FALSE(screen.viewWidget(TokenView::Code)->findChild<QLabel*>("offlineReadyLabel")->isVisible());

    const std::optional<QString> stored = runTask(backend->storage->read(vault_keys::kTotpSecret));
    ASSERT_TRUE(stored);
    auto* remove = screen.viewWidget(TokenView::Code)->findChild<QPushButton*>("keptBindingAction");
    ASSERT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->text(), "Remove from this computer");
    const auto answerDialog = [&](const char* button) {
        QTest::mouseClick(remove, Qt::LeftButton);
        QDialog* dialog = nullptr;
        if (!waitFor(
                [&] { return (dialog = screen.findChild<QDialog*>("tokenRemovalDialog")) != nullptr; })) {
            return false;
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        return waitFor([&] { return screen.findChild<QDialog*>("tokenRemovalDialog") == nullptr; });
    };
    ASSERT_TRUE(answerDialog("tokenRemovalCancel"));
    spinEventLoop(300ms);
    EXPECT_EQ(runTask(backend->storage->read(vault_keys::kTotpSecret))->toUtf8(), stored->toUtf8());
    EXPECT_EQ(runTask(backend->storage->read(vault_keys::kDeviceId)), firstDevice);
    EXPECT_EQ(screen.currentView(), TokenView::Code);

    ASSERT_TRUE(answerDialog("tokenRemovalConfirm"));
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting && !state.busy; }))
        << (state.setupMessageKey ? state.setupMessageKey->toStdString() : std::string("no message"));
    EXPECT_FALSE(runTask(backend->storage->read(vault_keys::kTotpSecret)));
    EXPECT_NE(runTask(m_vault->readDeviceId()), firstDevice);
    EXPECT_EQ(runTask(m_vault->readBoundAccount()), QString(kUser));
}

// The set-up path and the refresh path meet an expired access token at the same moment: they share
// one renewal, so the service never sees a refresh token twice and the sign-in survives.
TEST_F(TokenScreenEndToEndTest, TwoRenewalsAtOnceKeepTheSignIn) {
    TokenScreen& screen = openScreen();
    signInFromTheTab();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Waiting; }));
    const TokenScreenState& state = screen.controller().state();
    backend->server.advanceClock(1000);  // past the access token's life, well within the refresh token's

    auto refreshing = screen.controller().refreshBindingState(RefreshMode::Silent);
    auto settingUp = screen.controller().bootstrapSignedInDevice();
    runTask(std::move(refreshing));
    runTask(std::move(settingUp));
    ASSERT_TRUE(waitFor([&] { return !state.busy && !state.refreshing; }));

    EXPECT_TRUE(runTask(m_auth->hasSentrelSession()));
    EXPECT_FALSE(state.setupMessageKey) << state.setupMessageKey.value_or(QString()).toStdString();
    EXPECT_FALSE(state.sessionEnded);
    // The renewed session is still good for the service.
    EXPECT_NO_THROW(runTask(m_security->refreshDeviceState()));
    EXPECT_EQ(screen.currentView(), TokenView::Waiting);
}

// With biometric unlock on, the on-device flow keeps polling a pending binding that already holds
// its secret: the code stays shown and the fingerprint reader (fprintd's stand-in) is asked once.
TEST_F(TokenScreenEndToEndTest, PollsWithBiometricUnlockOnAskForTheFingerprintOnce) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning() && test::dbusMockAvailable()) << "needs dbus-daemon and python3-dbusmock";
    test::DbusMock fprintd(bus, "net.reactivated.Fprint",
                           QStringList{"--template", qEnvironmentVariable("VELTORA_FPRINTD_MOCK")});
    ASSERT_TRUE(fprintd.isReady());
    host::FprintdBiometricPrompt reader(bus.connection(), 10s);
    BiometricGate gate(&reader);
    // The screen goes before the reader and the bus it was given, however the test ends, and no
    // poll is left writing to the keyring of the next test.
    const auto closeScreen = qScopeGuard([this] {
        if (m_screen) {
            m_screen->controller().setInputs(m_screen->controller().locale(), false);
            waitFor([this] { return !m_screen->controller().state().refreshing; }, 5s);
        }
        m_screen.reset();
    });
    const auto verifications = [&] {
        QDBusInterface device("net.reactivated.Fprint", "/net/reactivated/Fprint/Device/0",
                              "org.freedesktop.DBus.Mock", bus.connection());
        const QDBusArgument calls = device.call("GetCalls").arguments().value(0).value<QDBusArgument>();
        int started = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QString name;
            calls.beginStructure();
            calls >> time >> name;
            calls.endStructure();
            started += name == QLatin1String("VerifyStart") ? 1 : 0;
        }
        calls.endArray();
        return started;
    };

    backend->server.setSwitches({{"binding_flow", "device"}});
    runTask(m_vault->saveBiometricUnlockEnabled(true));
    TokenScreen& screen = openScreen(&gate);
    signInFromTheTab();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code; }));
    const TokenScreenState& state = screen.controller().state();
    ASSERT_TRUE(state.isPendingBind());
    const int pollsBefore = state.pollCount;
    ASSERT_TRUE(waitFor([&] { return state.pollCount >= pollsBefore + 4; }));
    spinEventLoop(100ms);
    EXPECT_EQ(screen.currentView(), TokenView::Code);
    EXPECT_EQ(verifications(), 1);
}

// Stops the backend at its end: it stays the last test of the suite.
TEST_F(TokenScreenEndToEndTest, BindOnThisDeviceThenTheCodeOutlivesTheServer) {
    backend->server.setSwitches({{"binding_flow", "device"}});
    TokenScreen& screen = openScreen();
    signInFromTheTab();
    ASSERT_TRUE(waitFor([&] { return screen.currentView() == TokenView::Code; }))
        << "in the on-device flow the secret comes with the registration";
    const TokenScreenState& state = screen.controller().state();
    EXPECT_EQ(state.bindingStatus, "PENDING_BIND");
    auto* bind = screen.viewWidget(TokenView::Code)->findChild<QPushButton*>("bindOnDeviceButton");
    ASSERT_TRUE(bind->isVisible() && bind->isEnabled());

    const qsizetype mailsBefore = backend->server.outbox(kMail).size();
    QTest::mouseClick(bind, Qt::LeftButton);
    ASSERT_TRUE(answerDialog(&screen, kPassword));
    ASSERT_TRUE(waitFor([&] { return backend->server.outbox(kMail).size() > mailsBefore; }))
        << "the e-mailed code";
    ASSERT_TRUE(answerDialog(&screen, backend->server.latestCode(kMail)));
    ASSERT_TRUE(waitFor([&] { return state.bindingStatus == "ACTIVE" && !state.busy; }));
    EXPECT_FALSE(bind->isVisible());
    expectTheServersCode();
    expectTheCodeSignsIn();

    // Offline: the code goes on, and only a refresh the user asked for says so.
    backend->server.stop();
    const QString secret = runTask(m_vault->readTotpSecret()).value_or(QString());
    runTask(screen.controller().refreshBindingState(RefreshMode::Silent));
    runTask(screen.controller().update());
    EXPECT_EQ(screen.currentView(), TokenView::Code);
    EXPECT_EQ(state.snapshot->code(), DevServerFixture::totpCode(secret, QDateTime::currentSecsSinceEpoch()));
    const QString unavailable = AppStrings::text(AppStrings::fromTag("en"), "sentrel_service_unavailable");
    const auto noticeText = [this] {
        auto* notice = m_window.findChild<QLabel*>("notice");
        return notice && notice->isVisible() ? notice->text() : QString();
    };
    EXPECT_NE(noticeText(), unavailable) << "a silent refresh says nothing";
    runTask(screen.controller().refreshBindingState(RefreshMode::UserStarted));
    EXPECT_EQ(noticeText(), unavailable);
    EXPECT_EQ(screen.currentView(), TokenView::Code);
}

}  // namespace
}  // namespace veltora::test

// The backend starts once for the suite, before the first HTTP transport exists.
static const bool kBackendRegistered = [] {
    veltora::test::backend = new veltora::test::Backend;
    ::testing::AddGlobalTestEnvironment(veltora::test::backend);
    return true;
}();
