/*
 * Works out a page's locale afresh at each call; the services' function is checked before use
 * because calling an empty std::function throws.
 */
#include "app/community/screens/community_screen_services.h"

#include "app/design_system/token_apple_appearance.h"

namespace veltora {

AppLocale communityLocale(const QWidget* widget, const CommunityScreenServices& services) {
    if (const TokenAppleAppearance* carrier = TokenAppleAppearance::of(widget)) {
        return carrier->locale();
    }
    if (services.locale) {
        return services.locale();
    }
    return AppLocale{QStringLiteral("en"), {}, {}};
}

}  // namespace veltora
