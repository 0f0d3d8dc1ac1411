#pragma once

#include "app/auth/page_openers.h"
#include "app/localization/app_locale.h"

#include <QDateTime>
#include <chrono>
#include <functional>

class QWidget;

namespace veltora {

class AuthRepository;
class PageNavigator;
class SecureVault;
class VeltoraApiClient;
class VeltoraEnvironmentConfig;
class WebsiteNavigator;

namespace toolkit {
class BiometricPrompt;
class WebViewFactory;
}  // namespace toolkit

// What the sign-in, registration and account pages work with, passed down from the root.
struct AccountScreenServices {
    AuthRepository* auth{nullptr};
    SecureVault* vault{nullptr};
    VeltoraApiClient* api{nullptr};
    const VeltoraEnvironmentConfig* environment{nullptr};
    PageNavigator* pages{nullptr};
    WebsiteNavigator* website{nullptr};
    toolkit::BiometricPrompt* biometricPrompt{nullptr};
    toolkit::WebViewFactory* webViews{nullptr};
    // The pages of other screens libraries, handed down by the root.
    PageOpeners openers;
    // The app's locale when a page is not (yet) below the frame that carries it.
    std::function<AppLocale()> locale;
    // Milliseconds since the epoch.
    std::function<qint64()> clock{&QDateTime::currentMSecsSinceEpoch};
    std::chrono::milliseconds humanCheckTimeout{std::chrono::seconds(45)};
};

// The locale in force where `screen` is shown: the frame's, else the app's.
AppLocale screenLocale(const QWidget* screen, const AccountScreenServices& services);

// `services` for the pages a tab screen opens: where they lack a page navigator or a locale, the
// screen's navigator and `screenLocale` stand in.
AccountScreenServices servicesForPagesOf(QWidget* screen, AccountScreenServices services,
                                         std::function<AppLocale()> screenLocale);

}  // namespace veltora
