#include "app/auth/account_screen_services.h"

#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"

namespace veltora {

AppLocale screenLocale(const QWidget* screen, const AccountScreenServices& services) {
    if (const auto* carrier = TokenAppleAppearance::of(screen)) {
        return carrier->locale();
    }
    if (services.locale) {
        return services.locale();
    }
    return AppLocale{QStringLiteral("en"), {}, {}};
}

AccountScreenServices servicesForPagesOf(QWidget* screen, AccountScreenServices services,
                                         std::function<AppLocale()> screenLocale) {
    if (!services.pages) {
        services.pages = PageNavigator::of(screen);
    }
    if (!services.locale) {
        services.locale = std::move(screenLocale);
    }
    return services;
}

}  // namespace veltora
