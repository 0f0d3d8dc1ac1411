/*
 * Builds an official-site address from a locale and a page key. route() asks shapeOf() for the
 * key's path and optional query value, puts the language segment in front of the path and sets the
 * result on its own copy of origin(). Japanese with securityDevices gives the path
 * "/ja/support/account/" and the query "view=security-devices".
 */
#include "app/core/navigation/website_locale_router.h"

#include "build_settings.h"

#include <QUrlQuery>

namespace veltora {

namespace {

constexpr char kViewParameter[] = "view";

struct RouteShape {
    const char* pathAfterLanguage;  // the path is "/" L followed by this
    const char* view{nullptr};      // the value of "view", when the page has a query
};

// Keys may share a path and differ only in the query: accountManagement, securityDevices and
// emergencyUnbind all lead to "/support/account/". Every path starts with "/", because route()
// joins it straight onto the language segment.
RouteShape shapeOf(WebsiteRouteKey key) {
    switch (key) {
        case WebsiteRouteKey::gameHome:
            return {"/game/"};
        case WebsiteRouteKey::news:
            return {"/news/"};
        case WebsiteRouteKey::securityDevices:
            return {"/support/account/", "security-devices"};
        case WebsiteRouteKey::accountManagement:
            return {"/support/account/"};
        case WebsiteRouteKey::accountDeletion:
            return {"/corvel-token/account-deletion/"};
        case WebsiteRouteKey::emergencyUnbind:
            return {"/support/account/", "emergency"};
        case WebsiteRouteKey::support:
            return {"/support/"};
        case WebsiteRouteKey::faq:
            return {"/support/faq/"};
        case WebsiteRouteKey::privacyPolicy:
            return {"/corvel-token/privacy/"};
        case WebsiteRouteKey::terms:
            return {"/terms/"};
        case WebsiteRouteKey::officialHome:
            return {"/"};
    }
    // Reached only by a value outside the enumerators; it then gets the site's home path.
    return {"/"};
}

}  // namespace

const WebsiteLocaleRouter& WebsiteLocaleRouter::shared() {
    static const WebsiteLocaleRouter router;
    return router;
}

const QUrl& WebsiteLocaleRouter::origin() {
    static const QUrl parsed(QStringLiteral("https://") + QLatin1String(build::kOfficialHost));
    return parsed;
}

// The comparison is exact and looks at languageCode alone, so script or region play no part.
QString WebsiteLocaleRouter::languageSegment(const AppLocale& locale) {
    if (locale.languageCode == QLatin1String("ja")) {
        return QStringLiteral("ja");
    }
    if (locale.languageCode == QLatin1String("zh")) {
        return QStringLiteral("zh");
    }
    return QStringLiteral("en");
}

QUrl WebsiteLocaleRouter::route(const AppLocale& locale, WebsiteRouteKey key) const {
    const RouteShape shape = shapeOf(key);
    // A copy, so that setting path and query leaves the shared origin unchanged.
    QUrl address = origin();
    address.setPath(QLatin1Char('/') + languageSegment(locale) + QLatin1String(shape.pathAfterLanguage));
    if (shape.view) {
        QUrlQuery query;
        query.addQueryItem(QLatin1String(kViewParameter), QLatin1String(shape.view));
        address.setQuery(query);
    }
    return address;
}

}  // namespace veltora
