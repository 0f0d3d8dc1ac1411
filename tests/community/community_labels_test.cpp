/*
 * Checks the two lookups that turn a key and a locale into community text: one for content labels,
 * one for board names. Two tests are tables of key, locale and expected string, and the third
 * walks the full list of board keys. The lookups choose differently: content labels tell
 * Traditional from Simplified Chinese by script and have rows for languages such as Thai and
 * German, while board names know Chinese and Japanese and give English to the other languages
 * tried here.
 */
#include "app/community/native_community_board_label.h"
#include "app/community/native_content_label.h"

#include <gtest/gtest.h>

namespace veltora {
namespace {

// Parts left out become empty strings, so a table row can state a language alone or add the script
// or country it is about.
AppLocale locale(const char* language, const char* script = "", const char* country = "") {
    return AppLocale{QString::fromLatin1(language), QString::fromLatin1(script),
                     QString::fromLatin1(country)};
}

TEST(NativeContentLabel, TraditionalChineseByScriptOtherLocalesByLanguageElseEnglish) {
    struct Case {
        AppLocale locale;
        NativeContentKey key;
        const char* expected;
    };
    // Country codes do not change the choice: "de" with AT reads German. A language without a row,
    // such as "pt", falls back to English.
    const Case cases[] = {
        {locale("zh", "Hant", "TW"), NativeContentKey::Seed, "社群示例內容"},
        {locale("zh", "Hant"), NativeContentKey::Unblock, "解除本機封鎖"},
        // Hong Kong without a script is not the Traditional row: only the script decides.
        {locale("zh", "", "HK"), NativeContentKey::Block, "屏蔽作者"},
        {locale("zh", "Hans", "CN"), NativeContentKey::Empty, "当前没有匹配的公开内容。"},
        {locale("ja"), NativeContentKey::Block, "投稿者をブロック"},
        {locale("th"), NativeContentKey::Unblock, "ล้างการบล็อกในอุปกรณ์"},
        {locale("de", "", "AT"), NativeContentKey::Seed, "Community-Beispielinhalt"},
        {locale("pt", "", "BR"), NativeContentKey::Empty, "No matching public content is available."},
        {locale("en"), NativeContentKey::Unblock, "Clear local blocks"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativeContentLabel(c.locale, c.key), QString::fromUtf8(c.expected))
            << c.locale.languageCode.toStdString() << "-" << c.locale.scriptCode.toStdString();
    }
}

TEST(NativeCommunityBoardLabel, ChineseAndJapaneseHaveTheirOwnLabelsOthersReadEnglish) {
    struct Case {
        const char* key;
        AppLocale locale;
        const char* expected;
    };
    // Two keys may share a label, as pet.showcase and creation.pets do. An unknown key comes back
    // unchanged, and so does the empty key.
    const Case cases[] = {
        {"pet.training", locale("ja", "", "JP"), "幻獣育成"},
        {"pet.training", locale("ko"), "Training"},
        {"official.castle-notice", locale("zh", "Hans"), "王城告示板"},
        {"official.castle-notice", locale("ja"), "王都掲示板"},
        // Traditional Chinese reads the zh labels.
        {"official.castle-notice", locale("zh", "Hant", "TW"), "王城告示板"},
        {"pet.showcase", locale("zh"), "幻兽展示"},
        {"creation.pets", locale("zh"), "幻兽展示"},
        {"pet.showcase", locale("ja"), "幻獣紹介"},
        {"creation.pets", locale("ja"), "幻獣紹介"},
        {"feedback.bugs", locale("zh"), "Bug反馈"},
        {"career.fighter", locale("zh"), "拳师 / 拳宗"},
        {"career.fighter", locale("ja"), "拳士 / 拳聖"},
        {"career.merchant", locale("fr"), "Wayfarer Merchant / Golden Strategist"},
        {"creation.stories", locale("th"), "Stories & Journeys"},
        {"no.such-board", locale("ja"), "no.such-board"},
        {"", locale("en"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativeCommunityBoardLabel(QString::fromLatin1(c.key), c.locale),
                  QString::fromUtf8(c.expected))
            << c.key << " in " << c.locale.languageCode.toStdString();
    }
}

TEST(NativeCommunityBoardLabel, EveryBoardHasThreeLabelsAndClassBoardsPairTwoTitles) {
    const QStringList keys = nativeCommunityBoardKeys();
    EXPECT_EQ(keys.size(), 43);
    // The set drops duplicates, so an equal size proves that the 43 keys are distinct. A new board
    // changes both numbers.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 43);
    for (const QString& key : keys) {
        EXPECT_TRUE(key.contains(QLatin1Char('.'))) << key.toStdString();
        for (const char* language : {"zh", "en", "ja"}) {
            const QString label = nativeCommunityBoardLabel(key, locale(language));
            // An unknown key is returned as it is, so a label equal to its key means that the
            // lookup found nothing.
            EXPECT_NE(label, key) << key.toStdString() << " has no " << language << " label";
            if (key.startsWith(QLatin1String("career."))) {
                // A class board joins two titles with one " / ", as in "Wayfarer Merchant / Golden
                // Strategist"; a second separator or a missing one fails.
                EXPECT_EQ(label.count(QStringLiteral(" / ")), 1) << key.toStdString() << " " << language;
            }
        }
    }
}

}  // namespace
}  // namespace veltora
