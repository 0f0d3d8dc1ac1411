#include "app/public_content/museum_page_address.h"
#include "app/public_content/public_museum_link.h"

#include <gtest/gtest.h>

namespace veltora {
namespace {

TEST(MuseumPageAddress, TheGuideIndexIsInTheLocalesGuideLanguage) {
    struct Case {
        AppLocale locale;
        const char* index;
    };
    const QUrl origin(QStringLiteral("https://veltora.net"));
    const Case cases[] = {
        {{"ja", {}, {}}, "https://veltora.net/ja/guide/"},
        {{"zh", "Hant", {}}, "https://veltora.net/zh/guide/"},
        {{"zh", "Hans", "CN"}, "https://veltora.net/zh/guide/"},
        {{"ko", {}, {}}, "https://veltora.net/en/guide/"},
        {{"th", {}, {}}, "https://veltora.net/en/guide/"},
        {{"de", {}, {}}, "https://veltora.net/en/guide/"},
        {{"fr", {}, {}}, "https://veltora.net/en/guide/"},
        {{"en", {}, {}}, "https://veltora.net/en/guide/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(museumIndexUri(origin, c.locale).toString(), QLatin1String(c.index))
            << c.locale.languageCode.toStdString() << "-" << c.locale.scriptCode.toStdString();
    }
}

TEST(MuseumPageAddress, OnlyGuidePagesOfTheOfficialSiteAreFollowed) {
    struct Case {
        const char* href;
        const char* target;  // null: not followed
    };
    const QUrl page(QStringLiteral("https://veltora.net/en/guide/beasts/"));
    const Case cases[] = {
        {"../classes/#fist", "https://veltora.net/en/guide/classes/#fist"},
        {"#water", "https://veltora.net/en/guide/beasts/#water"},
        {"  /ja/guide?x=1 ", "https://veltora.net/ja/guide?x=1"},
        {"https://VELTORA.NET/zh/guide/world/", "https://veltora.net/zh/guide/world/"},
        {"/en/guide/../news/", nullptr},
        {"//example.org/en/guide/", nullptr},
        {"https://veltora.net.example.org/en/guide/", nullptr},
        {"https://:secret@veltora.net/en/guide/", nullptr},
        {"https://veltora.net:443/en/guide/", nullptr},
        {"http://veltora.net/en/guide/", nullptr},
        {"/EN/guide/", nullptr},
        {"/en/guides/", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> target = publicMuseumLink(page, QString::fromLatin1(c.href), "veltora.net");
        if (!c.target) {
            EXPECT_FALSE(target) << c.href << " -> " << target->toString().toStdString();
            continue;
        }
        ASSERT_TRUE(target) << c.href;
        EXPECT_EQ(target->toString(), QLatin1String(c.target)) << c.href;
    }
}

}  // namespace
}  // namespace veltora
