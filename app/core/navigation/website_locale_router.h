#pragma once

#include "app/core/navigation/website_route_key.h"
#include "app/localization/app_locale.h"

#include <QUrl>

namespace veltora {

// Turns a page key and the current locale into an address on the official website. Stateless;
// one shared instance serves every screen.
class WebsiteLocaleRouter final {
public:
    static const WebsiteLocaleRouter& shared();

    // "https://" and the official host, parsed once.
    static const QUrl& origin();

    // "ja" for Japanese, "zh" for either Chinese, "en" for every other language.
    static QString languageSegment(const AppLocale& locale);

    QUrl route(const AppLocale& locale, WebsiteRouteKey key) const;
};

}  // namespace veltora
