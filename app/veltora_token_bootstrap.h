#pragma once

#include "app/app_frame.h"
#include "app/app_shell.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/design_system/appearance_mode.h"
#include "app/localization/app_locale.h"
#include "toolkit/object_task.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class Engine;
class SecureStorage;
}  // namespace veltora::toolkit

namespace veltora {

class AuthRepository;
class PageNavigator;
class SecureVault;
class WebsiteNavigator;
struct AccountScreenServices;
struct CommunityScreenServices;
class SentrelSecurityRepository;
class VeltoraApiClient;

// The root of everything the app shows. It creates the long-lived services exactly once, keeps
// the display language and the appearance, restores both at start, applies changes to them and
// hands the services to the shell. Nothing else creates these services.
class VeltoraTokenBootstrap : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Tests point the services at a local backend; the app always uses the build's own.
        std::optional<VeltoraEnvironmentConfig> environment;
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(12)};
    };

    // Throws EnvironmentConfigError when the build's origins are not acceptable, and
    // std::runtime_error when the host provides no HTTP transport. Without secure storage the app
    // still starts, every vault call failing like a missing keyring.
    explicit VeltoraTokenBootstrap(toolkit::Engine& engine, QWidget* parent = nullptr);
    VeltoraTokenBootstrap(toolkit::Engine& engine, Options options, QWidget* parent = nullptr);
    ~VeltoraTokenBootstrap() override;

    AppearanceMode appearance() const { return m_appearance; }
    // Created on first read from the platform's locale.
    const AppLocale& locale();
    const VeltoraEnvironmentConfig& environment() const { return m_environment; }
    SecureVault& vault() { return *m_vault; }
    // Created on first read, in the order api, auth, security, and never replaced.
    VeltoraApiClient& api();
    AuthRepository& auth();
    SentrelSecurityRepository& security();

    toolkit::ObjectTask<void> changeLocale(AppLocale newLocale);
    toolkit::ObjectTask<void> changeAppearance(AppearanceMode mode);
    toolkit::ObjectTask<void> restoreLocale();
    toolkit::ObjectTask<void> restoreAppearance();

    AppLocale supportedDeviceLocale() const;

    static constexpr char kLegalRegion[] = "OTHER_OVERSEAS";
    static constexpr char kLocaleUpdatePath[] = "/api/account/locale";

    AppFrame* frame() const { return m_frame; }
    AppShell* shell() const { return m_shell; }

signals:
    // After every rebuild: the frame shows `locale` and `appearance` as they are now.
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildFrame();
    void rebuild();
    std::vector<ShellTab> shellTabs();
    AccountScreenServices accountScreenServices();
    CommunityScreenServices communityScreenServices();

    toolkit::Engine& m_engine;
    Options m_options;
    AppearanceMode m_appearance{AppearanceMode::System};
    std::optional<AppLocale> m_locale;
    VeltoraEnvironmentConfig m_environment;
    std::unique_ptr<toolkit::SecureStorage> m_fallbackStorage;
    std::unique_ptr<SecureVault> m_vault;
    std::unique_ptr<VeltoraApiClient> m_api;
    std::unique_ptr<AuthRepository> m_auth;
    std::unique_ptr<SentrelSecurityRepository> m_security;
    // A notice that a choice holds only until the app quits.
    void tellNotSaved();
    // "Unlock your keyring" while a keyring call waits, gone once it is answered.
    void showKeyringWait(bool waiting);
    QPointer<QWidget> m_keyringNotice;

    QPointer<AppFrame> m_frame;
    PageNavigator* m_pages{nullptr};
    std::unique_ptr<WebsiteNavigator> m_website;
    QPointer<AppShell> m_shell;
    bool m_restoreStarted{false};
};

}  // namespace veltora
