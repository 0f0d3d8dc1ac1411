/*
 * Checks the website addresses the router builds and the pieces they are made from. One table
 * holds the expected path and query for each route key. The first test crosses it with five
 * language tags and compares whole addresses, and the second reuses it for the keys' text form.
 * The last two look at one address's parsed query and at the language segment on its own.
 */
#include "app/core/navigation/website_locale_router.h"
#include "app/localization/app_strings.h"

#include <gtest/gtest.h>
#include <QUrlQuery>

using namespace veltora;

namespace {

struct RouteCase {
    WebsiteRouteKey key;
    const char* name;
    const char* pathAfterLanguage;
    // Written without the question mark; an empty string means the address must end at its path,
    // with no bare "?".
    const char* query;
};

const RouteCase kRoutes[] = {
    {WebsiteRouteKey::gameHome, "gameHome", "/game/", ""},
    {WebsiteRouteKey::news, "news", "/news/", ""},
    {WebsiteRouteKey::securityDevices, "securityDevices", "/support/account/", "view=security-devices"},
    {WebsiteRouteKey::accountManagement, "accountManagement", "/support/account/", ""},
    {WebsiteRouteKey::accountDeletion, "accountDeletion", "/corvel-token/account-deletion/", ""},
    {WebsiteRouteKey::emergencyUnbind, "emergencyUnbind", "/support/account/", "view=emergency"},
    {WebsiteRouteKey::support, "support", "/support/", ""},
    {WebsiteRouteKey::faq, "faq", "/support/faq/", ""},
    {WebsiteRouteKey::privacyPolicy, "privacyPolicy", "/corvel-token/privacy/", ""},
    {WebsiteRouteKey::terms, "terms", "/terms/", ""},
    {WebsiteRouteKey::officialHome, "officialHome", "/", ""},
};

TEST(WebsiteLocaleRouter, EveryKeyInKoreanTraditionalChineseAndJapanese) {
    // A key added to the router without a row in the table stops the test here, before any address
    // is compared.
    ASSERT_EQ(allWebsiteRouteKeys().size(), static_cast<qsizetype>(std::size(kRoutes)));
    // The expected segment is spelled out per tag: Korean and German fall back to "en", and both
    // Chinese scripts share "zh".
    const struct {
        const char* tag;
        const char* segment;
    } locales[] = {{"ko", "en"}, {"zh-Hant", "zh"}, {"ja", "ja"}, {"zh-CN", "zh"}, {"de", "en"}};
    for (const auto& locale : locales) {
        for (const auto& route : kRoutes) {
            const QUrl address = WebsiteLocaleRouter::shared().route(
                AppStrings::fromTag(QLatin1String(locale.tag)), route.key);
            const QString expected =
                QStringLiteral("https://veltora.net/") + QLatin1String(locale.segment) +
                QLatin1String(route.pathAfterLanguage) +
                (*route.query ? QStringLiteral("?") + QLatin1String(route.query) : QString());
            EXPECT_EQ(address.toString(), expected) << locale.tag << " " << route.name;
        }
    }
}

TEST(WebsiteLocaleRouter, KeysHaveTheirTextForm) {
    for (const auto& route : kRoutes) {
        EXPECT_EQ(websiteRouteKeyText(route.key),
                  QStringLiteral("WebsiteRouteKey.") + QLatin1String(route.name));
    }
}

TEST(WebsiteLocaleRouter, EmergencyUnbindCarriesExactlyOneParameter) {
    const QUrl address = WebsiteLocaleRouter::shared().route(AppStrings::fromTag(QStringLiteral("en")),
                                                             WebsiteRouteKey::emergencyUnbind);
    const auto items = QUrlQuery(address).queryItems();
    // Fatal on purpose: first() below needs a non-empty list.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().first, QStringLiteral("view"));
    EXPECT_EQ(items.first().second, QStringLiteral("emergency"));
}

TEST(WebsiteLocaleRouter, TheLanguageSegmentLooksAtTheLanguageOnly) {
    EXPECT_EQ(WebsiteLocaleRouter::languageSegment({"zh", "Hant", "TW"}), QStringLiteral("zh"));
    EXPECT_EQ(WebsiteLocaleRouter::languageSegment({"ja", "", "JP"}), QStringLiteral("ja"));
    // Codes are compared as written: an upper-case language is not Japanese.
    EXPECT_EQ(WebsiteLocaleRouter::languageSegment({"JA", "", ""}), QStringLiteral("en"));
    EXPECT_EQ(WebsiteLocaleRouter::languageSegment({"th", "", ""}), QStringLiteral("en"));
}

}  // namespace
