#pragma once

#include <QList>
#include <QString>

namespace veltora {

// The pages of the official website the app links to; screens name a page, never an address.
enum class WebsiteRouteKey {
    gameHome,
    news,
    securityDevices,
    accountManagement,
    accountDeletion,
    emergencyUnbind,
    support,
    faq,
    privacyPolicy,
    terms,
    officialHome,
};

// Every key, in table order.
const QList<WebsiteRouteKey>& allWebsiteRouteKeys();

// "WebsiteRouteKey." followed by the key's name.
QString websiteRouteKeyText(WebsiteRouteKey key);

}  // namespace veltora
