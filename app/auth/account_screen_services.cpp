#include "app/auth/account_screen_services.h"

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

}  // namespace veltora
