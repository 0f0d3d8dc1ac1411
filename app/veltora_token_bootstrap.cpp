/*
 * Builds the app's long-lived services, puts one frame with a five-tab shell on top of them, and
 * keeps the display language and appearance current. The constructor settles what cannot wait:
 * environment, storage, vault and a check for a transport. The first show event then creates the
 * remaining services and the frame, and starts two detached restores of saved choices. A restored
 * or newly chosen value is written to m_locale or m_appearance first and then pushed to the frame
 * by rebuild(). Tab screens are made by callbacks that hold a QPointer to the root, so they give
 * up quietly once it is gone.
 */
#include "app/veltora_token_bootstrap.h"

#include "app/design_system/notice.h"
#include "toolkit/platform/platform_service_error.h"

#include "app/app_frame.h"
#include "app/app_page_openers.h"
#include "app/app_shell.h"
#include "app/auth/account_screen_services.h"
#include "app/auth/auth_repository.h"
#include "app/auth/registration_repository.h"
#include "app/community/screens/apple_native_community.h"
#include "app/core/logging/app_log.h"
#include "app/core/navigation/website_navigator.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/home/home_screen.h"
#include "app/home/more_screen.h"
#include "app/localization/app_strings.h"
#include "app/public_content/apple_native_museum.h"
#include "app/public_content/museum_page_address.h"
#include "app/security/biometric_gate.h"
#include "app/security/platform_security.h"
#include "app/totp/sentrel_security_repository.h"
#include "app/totp/token_screen.h"
#include "build_settings.h"
#include "toolkit/detached_task.h"
#include "toolkit/engine.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/platform/platform_service_error.h"
#include "toolkit/platform/preference_store.h"
#include "toolkit/platform/secure_storage.h"

#include <QShowEvent>
#include <QVBoxLayout>
#include <stdexcept>

namespace veltora {

namespace {

// The token tab's own channel handle and biometric gate, new each time the tab's screen is made
// and freed with it.
class TokenTabParts final : public QObject {
public:
    // Made without a parent, because the screen that will own it needs pointers to these members
    // before it can be constructed; the token tab's creator sets the parent afterwards.
    TokenTabParts(toolkit::BinaryMessenger* messenger, toolkit::BiometricPrompt* prompt)
        : platformSecurity(messenger), biometricGate(prompt) {}
    PlatformSecurity platformSecurity;
    BiometricGate biometricGate;
};

// Stands in when the host could not provide a keyring: every call fails like a missing keyring
// would, so the app starts signed out instead of not at all.
class UnavailableSecureStorage final : public toolkit::SecureStorage {
public:
    // None of these bodies uses co_await or co_return, so they are ordinary functions: the
    // exception leaves at the call itself, before a task exists. Code that calls the storage
    // directly needs the call, not just the co_await, inside its try.
    QCoro::Task<std::optional<QString>> read(QString) override { throw unavailable(); }
    QCoro::Task<void> write(QString, QString) override { throw unavailable(); }
    QCoro::Task<void> remove(QString) override { throw unavailable(); }

private:
    static toolkit::PlatformServiceError unavailable() {
        return toolkit::PlatformServiceError("secure_storage_unavailable",
                                             "no secure storage plug-in is registered");
    }
};

// Runs in the constructor's initializer list, so an exception from here means no root comes into
// being. A supplied environment is validated before it is copied; without one the build's own is
// used.
VeltoraEnvironmentConfig environmentFrom(const VeltoraTokenBootstrap::Options& options) {
    if (options.environment) {
        options.environment->validate();
        return *options.environment;
    }
    return VeltoraEnvironmentConfig::fromCompileTime();
}

}  // namespace

VeltoraTokenBootstrap::VeltoraTokenBootstrap(toolkit::Engine& engine, QWidget* parent)
    : VeltoraTokenBootstrap(engine, Options(), parent) {}

// Members are initialised in the order the header declares them, so m_options is filled before
// environmentFrom() reads it. It must read the member, since the parameter has been moved from by
// then.
VeltoraTokenBootstrap::VeltoraTokenBootstrap(toolkit::Engine& engine, Options options, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_options(std::move(options))
    , m_environment(environmentFrom(m_options)) {
    setObjectName("veltoraTokenBootstrap");
    toolkit::SecureStorage* storage = engine.services().secureStorage;
    if (!storage) {
        m_fallbackStorage = std::make_unique<UnavailableSecureStorage>();
        storage = m_fallbackStorage.get();
    }
    m_vault = std::make_unique<SecureVault>(*storage);
    // A locked keyring answers only after the desktop's unlock prompt: the user hears why nothing
    // moves meanwhile.
    m_vault->setPromptWatcher([self = QPointer<VeltoraTokenBootstrap>(this)](bool waiting) {
        if (self) {
            self->showKeyringWait(waiting);
        }
    });
    // The client itself is made on first read, while the first frame is built; found missing only
    // then, the failure would escape from a show event instead of reaching the start-up error view.
    if (!engine.services().httpTransport) {
        throw std::runtime_error("no HTTP transport plug-in is registered");
    }
}

// Defaulted here and not in the header, where the service types are only forward-declared and a
// unique_ptr could not delete them. Members go in reverse order of declaration: security, auth,
// api, then the vault they were built on.
VeltoraTokenBootstrap::~VeltoraTokenBootstrap() = default;

AppLocale VeltoraTokenBootstrap::supportedDeviceLocale() const {
    return AppStrings::resolveLocale(AppLocale::fromQLocale(m_engine.settings()->locale()));
}

// The platform is asked once; later calls return the stored value. The result refers to m_locale
// itself, so it changes under a caller when the language changes: copy it where a fixed value is
// needed, as buildFrame() does.
const AppLocale& VeltoraTokenBootstrap::locale() {
    if (!m_locale) {
        m_locale = supportedDeviceLocale();
    }
    return *m_locale;
}

VeltoraApiClient& VeltoraTokenBootstrap::api() {
    if (!m_api) {
        // Used below without a null check, which holds because the constructor throws when the
        // host has no transport factory.
        toolkit::HttpTransportFactory* transports = m_engine.services().httpTransport;
        QPointer<VeltoraTokenBootstrap> self(this);
        // The tag of the language on screen at the moment of each request.
        auto localeTag = [self] {
            return self ? AppStrings::localeTag(self->locale()) : QStringLiteral("en");
        };
        auto legalRegion = [] { return QString::fromLatin1(kLegalRegion); };
        m_api = std::make_unique<VeltoraApiClient>(transports->defaultTransport(), *m_vault, localeTag,
                                                   legalRegion, m_options.requestTimeout);
    }
    return *m_api;
}

// Reaches api() while building its arguments, so asking for auth first still creates the client
// first. The reference stays good for the root's lifetime because m_auth is never reassigned.
AuthRepository& VeltoraTokenBootstrap::auth() {
    if (!m_auth) {
        m_auth = std::make_unique<AuthRepository>(api(), m_environment, *m_vault,
                                                  QString::fromUtf8(build::kOfficialHost));
    }
    return *m_auth;
}

SentrelSecurityRepository& VeltoraTokenBootstrap::security() {
    if (!m_security) {
        // This PlatformSecurity belongs to the repository and is separate from the one in
        // TokenTabParts, which comes and goes with the token tab's screen.
        m_security = std::make_unique<SentrelSecurityRepository>(api(), m_environment, *m_vault,
                                                                 PlatformSecurity(m_engine.appMessenger()));
    }
    return *m_security;
}

// Qt sends a show event each time the window is shown again, so the flag lets the build happen
// once. It is set before buildFrame(), so a show event arriving during the build cannot start a
// second one. The restores come after it so that their rebuild() finds a frame to update.
void VeltoraTokenBootstrap::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_restoreStarted) {
        return;
    }
    m_restoreStarted = true;
    buildFrame();
    // Both run while the first frame is built; neither waits for the other.
    toolkit::runDetached(restoreLocale(), lcApp, "restoring the language");
    toolkit::runDetached(restoreAppearance(), lcApp, "restoring the appearance");
}

void VeltoraTokenBootstrap::buildFrame() {
    // In this order, so on the first frame the services come into being as locale, api, auth,
    // security.
    const AppLocale current = locale();
    api();
    auth();
    security();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AppFrame(m_engine, this);
    layout->addWidget(m_frame);
    QPointer<VeltoraTokenBootstrap> self(this);
    m_frame->appearanceCarrier()->setOnChanged([self](AppearanceMode mode) {
        if (self) {
            toolkit::runDetached(self->changeAppearance(mode), lcApp, "changing the appearance");
        }
    });
    // Pages (sign-in, registration, the in-app browser …) are pushed over the whole frame.
    m_pages = new PageNavigator(m_frame);
    // The navigator and the website opener must exist before the shell: accountScreenServices()
    // copies both pointers, and a tab screen created while the shell is being constructed would
    // otherwise receive null.
    m_website = std::make_unique<WebsiteNavigator>(*m_pages, m_engine.services().urlLauncher,
                                                   m_engine.services().webViewFactory, [self] {
                                                       return self ? self->locale() : AppLocale{"en", {}, {}};
                                                   });
    m_shell = new AppShell(m_engine, shellTabs(), current);
    m_frame->setShell(m_shell);
    rebuild();
}

// Fills a fresh bundle of non-owning pointers on each call, valid no longer than the root. The
// language is passed as a function and not a value, so a page that stays open can read the current
// one. Before buildFrame() has run, pages and website are still null.
AccountScreenServices VeltoraTokenBootstrap::accountScreenServices() {
    AccountScreenServices services;
    services.auth = &auth();
    services.vault = m_vault.get();
    services.api = &api();
    services.environment = &m_environment;
    services.pages = m_pages;
    services.website = m_website.get();
    services.biometricPrompt = m_engine.services().biometricPrompt;
    services.webViews = m_engine.services().webViewFactory;
    QPointer<VeltoraTokenBootstrap> self(this);
    services.locale = [self] { return self ? self->locale() : AppLocale{"en", {}, {}}; };
    services.openers = appPageOpeners();
    return services;
}

CommunityScreenServices VeltoraTokenBootstrap::communityScreenServices() {
    CommunityScreenServices services;
    services.api = &api();
    services.origin = m_environment.communityOrigin();
    services.officialHost = QString::fromUtf8(build::kOfficialHost);
    AuthRepository* session = &auth();
    // This callback and the token reader below capture plain pointers, not a QPointer, so they may
    // run only while the root lives. The services they point to are never replaced.
    services.hasSession = [session] { return toolkit::asQCoroTask(session->hasSentrelSession()); };
    SecureVault* vault = m_vault.get();
    services.accessTokenReader = [vault] { return vault->readAccessToken(); };
    services.transports = m_engine.services().httpTransport;
    services.preferences = m_engine.services().preferenceStore;
    services.pages = m_pages;
    QPointer<VeltoraTokenBootstrap> self(this);
    services.loginPage = [self](QWidget*) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        // The account services are gathered when the login page is wanted, not when the community
        // screen is made. Without a login opener the result is null, as it is once the root is
        // gone.
        AccountScreenServices account = self->accountScreenServices();
        return account.openers.login ? account.openers.login(account, QString()) : nullptr;
    };
    services.locale = [self] { return self ? self->locale() : AppLocale{"en", {}, {}}; };
    return services;
}

// Fills in the creators for tabs 0 home, 1 token, 2 community, 3 museum and 4 more, so
// standardTabs() must supply at least five entries in that order. The order of assignment here
// does not matter. Each creator reads the language when it runs, so a screen made after a change
// starts in the new one.
std::vector<ShellTab> VeltoraTokenBootstrap::shellTabs() {
    std::vector<ShellTab> tabs = AppShell::standardTabs();
    QPointer<VeltoraTokenBootstrap> self(this);
    auto onLocaleChanged = [self](AppLocale locale) {
        if (self) {
            toolkit::runDetached(self->changeLocale(std::move(locale)), lcApp, "changing the language");
        }
    };
    tabs[0].createScreen = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        auto registration = std::make_shared<RegistrationRepository>(self->api(), self->m_environment);
        // The shell may still be under construction here: look it up when a tab is chosen.
        auto select = [self](int index) {
            if (self && self->m_shell) {
                self->m_shell->select(index);
            }
        };
        return new HomeScreen(self->accountScreenServices(), registration, select, true,
                              self->m_engine.settings(), parent);
    };
    tabs[1].createScreen = [self, onLocaleChanged](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        auto* parts =
            new TokenTabParts(self->m_engine.appMessenger(), self->m_engine.services().biometricPrompt);
        TokenScreenServices services;
        services.vault = self->m_vault.get();
        // kTotpService is a constant with static storage, so its address outlives every screen.
        services.totp = &kTotpService;
        services.platformSecurity = &parts->platformSecurity;
        services.biometricGate = &parts->biometricGate;
        services.securityRepository = &self->security();
        services.authRepository = &self->auth();
        auto* screen = new TokenScreen(services, self->accountScreenServices(), self->locale(), true,
                                       onLocaleChanged, {}, parent);
        // From here the screen owns the parts. Qt deletes children in the base-class destructor,
        // after TokenScreen's own destructor has finished, so the pointers given to it above stay
        // valid until then.
        parts->setParent(screen);
        return screen;
    };
    tabs[3].createScreen = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        MuseumServices services;
        services.transport = &self->m_engine.services().httpTransport->defaultTransport();
        services.pages = self->m_pages;
        // Origin and host come from the museum's own functions, not from m_environment, so an
        // environment given in Options is not passed on to this tab.
        services.webOrigin = officialMuseumOrigin();
        services.officialHost = officialMuseumHost();
        return new AppleNativeMuseum(services, self->locale(), std::nullopt, parent);
    };
    tabs[2].createScreen = [self](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        return new AppleNativeCommunity(self->communityScreenServices(), self->locale(), parent);
    };
    tabs[4].createScreen = [self, onLocaleChanged](QWidget* parent) -> QWidget* {
        if (!self) {
            return nullptr;
        }
        return new MoreScreen(self->accountScreenServices(), self->locale(), onLocaleChanged, parent);
    };
    return tabs;
}

// Creates no widgets itself: it hands both current values to the frame, whichever of them changed.
// Before the first show there is no frame, and then only the signal goes out.
void VeltoraTokenBootstrap::rebuild() {
    if (m_frame) {
        m_frame->setAppearance(m_appearance);
        m_frame->setLocale(locale());
    }
    emit rebuilt();
}

toolkit::ObjectTask<void> VeltoraTokenBootstrap::restoreLocale() {
    std::optional<QString> tag;
    try {
        // Both the call and the co_await sit inside the try, so a failure thrown straight away and
        // one delivered by the task end in the same handler.
        auto reading = m_vault->readPreferredLocale();
        tag = co_await std::move(reading);
    } catch (const std::exception&) {
        // A keyring that cannot be read leaves the device language in place.
        co_return;
    }
    if (!tag) {
        co_return;
    }
    m_locale = AppStrings::fromTag(*tag);
    rebuild();
}

toolkit::ObjectTask<void> VeltoraTokenBootstrap::restoreAppearance() {
    toolkit::PreferenceStore* preferences = m_engine.services().preferenceStore;
    if (!preferences) {
        co_return;
    }
    std::optional<QString> stored;
    try {
        auto reading = preferences->getString(QString::fromLatin1(preference_keys::kAppleAppearance));
        stored = co_await std::move(reading);
    } catch (const std::exception&) {
        // An unreadable preference leaves the default appearance.
        co_return;
    }
    if (!stored) {
        co_return;
    }
    // A stored name that matches no mode counts as System instead of failing the restore.
    m_appearance = appearanceModeFromName(*stored).value_or(AppearanceMode::System);
    rebuild();
}

// Works in three steps: show the new language, save it on the device, then tell the account
// service if someone is signed in. A failed save ends the task before the service is contacted.
// The locale is taken by value because a coroutine may outlive the caller's argument.
toolkit::ObjectTask<void> VeltoraTokenBootstrap::changeLocale(AppLocale newLocale) {
    m_locale = AppStrings::resolveLocale(newLocale);
    rebuild();
    // Fixed before the first wait, so the vault and the service both get this call's language even
    // if another change replaces m_locale in the meantime.
    const QString tag = AppStrings::localeTag(*m_locale);
    try {
        auto saving = m_vault->savePreferredLocale(tag);
        co_await std::move(saving);
    } catch (const std::exception&) {
        // Caught only to say so; the caller still sees the failure.
        tellNotSaved();
        throw;
    }
    // Not inside a try: a failure here reaches the caller, though by now the choice is already
    // shown and saved.
    auto asking = auth().hasSentrelSession();
    const bool signedIn = co_await std::move(asking);
    if (!signedIn) {
        co_return;
    }
    try {
        JsonPayload body{{QStringLiteral("locale"), tag}};
        auto posting = api().post(m_environment.accountUrl(QString::fromLatin1(kLocaleUpdatePath)),
                                  std::move(body), Authenticated::Yes);
        co_await std::move(posting);
    } catch (const std::exception&) {
        // The service learns the language next time; the local choice stands either way.
    }
}

// Shows the look first and stores it second. Unlike changeLocale(), a platform failure while
// saving ends here with a notice and is not rethrown; other exceptions still reach the caller.
// Without a preference store the change applies with no notice.
toolkit::ObjectTask<void> VeltoraTokenBootstrap::changeAppearance(AppearanceMode mode) {
    m_appearance = mode;
    rebuild();
    toolkit::PreferenceStore* preferences = m_engine.services().preferenceStore;
    if (!preferences) {
        co_return;
    }
    try {
        auto writing = preferences->setString(QString::fromLatin1(preference_keys::kAppleAppearance),
                                              appearanceModeName(mode));
        co_await std::move(writing);
    } catch (const toolkit::PlatformServiceError&) {
        // The look stays for now; the user learns it will not come back after a restart.
        tellNotSaved();
    }
}

// The vault's prompt watcher calls this with true when a wait begins and false when it ends. The
// notice is held by a QPointer because it may have been deleted before the answer comes.
void VeltoraTokenBootstrap::showKeyringWait(bool waiting) {
    if (!waiting) {
        if (m_keyringNotice) {
            m_keyringNotice->hide();
        }
        return;
    }
    // Reads m_locale directly, not through locale(), so nothing is created just to show a notice.
    // Before the frame exists the wait passes without one. The ten minutes are an upper bound for
    // a prompt left open; the answer normally hides the notice sooner.
    if (m_frame && m_locale) {
        m_keyringNotice =
            showNotice(m_frame, AppStrings::text(*m_locale, QStringLiteral("keyring_unlock_pending")),
                       std::chrono::minutes(10));
    }
}

// After a failed language change m_locale already holds the new choice, so the notice appears in
// the language just picked.
void VeltoraTokenBootstrap::tellNotSaved() {
    if (m_frame && m_locale) {
        showNotice(m_frame, AppStrings::text(*m_locale, QStringLiteral("preference_not_saved")));
    }
}

}  // namespace veltora
