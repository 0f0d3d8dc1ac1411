/*
 * Lists the page keys and gives each its text form. Both the list and the switch are written out
 * by hand, so a new enumerator has to be added to each of them, and to shapeOf() in the locale
 * router, which otherwise sends it to the home path.
 */
#include "app/core/navigation/website_route_key.h"

namespace veltora {

const QList<WebsiteRouteKey>& allWebsiteRouteKeys() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The order is that of the enum's declaration.
    static const QList<WebsiteRouteKey> keys{
        WebsiteRouteKey::gameHome,        WebsiteRouteKey::news,
        WebsiteRouteKey::securityDevices, WebsiteRouteKey::accountManagement,
        WebsiteRouteKey::accountDeletion, WebsiteRouteKey::emergencyUnbind,
        WebsiteRouteKey::support,         WebsiteRouteKey::faq,
        WebsiteRouteKey::privacyPolicy,   WebsiteRouteKey::terms,
        WebsiteRouteKey::officialHome,
    };
    return keys;
}

QString websiteRouteKeyText(WebsiteRouteKey key) {
    // Stays empty for a value outside the enumerators, which then reads "WebsiteRouteKey." with
    // nothing after the dot; faq reads "WebsiteRouteKey.faq".
    const char* name = "";
    switch (key) {
        case WebsiteRouteKey::gameHome:
            name = "gameHome";
            break;
        case WebsiteRouteKey::news:
            name = "news";
            break;
        case WebsiteRouteKey::securityDevices:
            name = "securityDevices";
            break;
        case WebsiteRouteKey::accountManagement:
            name = "accountManagement";
            break;
        case WebsiteRouteKey::accountDeletion:
            name = "accountDeletion";
            break;
        case WebsiteRouteKey::emergencyUnbind:
            name = "emergencyUnbind";
            break;
        case WebsiteRouteKey::support:
            name = "support";
            break;
        case WebsiteRouteKey::faq:
            name = "faq";
            break;
        case WebsiteRouteKey::privacyPolicy:
            name = "privacyPolicy";
            break;
        case WebsiteRouteKey::terms:
            name = "terms";
            break;
        case WebsiteRouteKey::officialHome:
            name = "officialHome";
            break;
    }
    return QStringLiteral("WebsiteRouteKey.") + QLatin1String(name);
}

}  // namespace veltora
