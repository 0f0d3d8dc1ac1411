/*
 * Pins down how a stored tag, a platform locale or a bare set of codes ends up as one of the eight
 * supported locales, and which names and texts follow from it. Tags and QLocale values become
 * language, script and country codes; resolving reduces those to a supported locale, and the tag,
 * the language's own name and the texts are those of the result. Chinese divides into Simplified
 * and Traditional, while a language outside the list falls back to English. Most tests are tables
 * of cases checked against the constants below.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include "app/localization/app_strings.h"
#include "tests/support/qt_printers.h"

namespace veltora {

// Readable failures: {zh,Hant,TW} instead of a byte dump.
void PrintTo(const AppLocale& locale, std::ostream* out) {
    *out << '{' << locale.languageCode.toStdString() << ',' << locale.scriptCode.toStdString() << ','
         << locale.countryCode.toStdString() << '}';
}

namespace {

using namespace Qt::StringLiterals;

// The fields are language, script and country. Simplified Chinese is marked by its country and
// Traditional by its script, so zh-TW resolves to {zh,Hant,} and its TW is dropped.
const AppLocale kZhCn{u"zh"_s, {}, u"CN"_s};
const AppLocale kZhHant{u"zh"_s, u"Hant"_s, {}};
const AppLocale kEn{u"en"_s, {}, {}};
const AppLocale kJa{u"ja"_s, {}, {}};
const AppLocale kKo{u"ko"_s, {}, {}};
const AppLocale kFr{u"fr"_s, {}, {}};
const AppLocale kTh{u"th"_s, {}, {}};
const AppLocale kDe{u"de"_s, {}, {}};

TEST(AppStringsLocales, SupportedLocalesAreTheEightInPriorityOrder) {
    // The list comparison checks order as well as content, so moving a locale fails here even if
    // none is missing.
    const QList<AppLocale> expected{kZhCn, kZhHant, kEn, kJa, kKo, kFr, kTh, kDe};
    EXPECT_EQ(AppStrings::supportedLocales(), expected);

    QStringList tags;
    for (const AppLocale& locale : AppStrings::supportedLocales()) {
        tags << AppStrings::localeTag(locale);
        EXPECT_EQ(AppStrings::fromTag(AppStrings::localeTag(locale)), locale)
            << "a stored tag must restore its own locale";
        // A supported locale must resolve to itself, or resolving twice could give a different
        // language than resolving once.
        EXPECT_EQ(AppStrings::resolveLocale(locale), locale);
    }
    // These spellings are also the file names of the string tables in the App library's resources,
    // such as zh-Hant.json, so a changed tag no longer matches its table.
    EXPECT_EQ(tags,
              QStringList({u"zh-CN"_s, u"zh-Hant"_s, u"en"_s, u"ja"_s, u"ko"_s, u"fr"_s, u"th"_s, u"de"_s}));
}

struct TagCase {
    QString tag;
    AppLocale expected;
};

TEST(AppStringsLocales, FromTagMapsAnyTagOntoASupportedLocale) {
    // Both '-' and '_' separate parts. A mismatch in case lands in different places depending on
    // the part: "ZH" is an unknown language and gives English, while "zh-tw" is still Chinese, has
    // neither Hant nor a known Traditional country (TW, HK, MO), and gives Simplified. "Hant"
    // alone stands in the language's place, so it gives English too.
    const TagCase cases[]{
        {u"zh_TW"_s, kZhHant},
        {u"zh-HK"_s, kZhHant},
        {u"zh-Hant-TW"_s, kZhHant},
        {u"zh-MO"_s, kZhHant},
        {u"zh_HK"_s, kZhHant},
        {u"zh-Hant"_s, kZhHant},
        // The script decides only when it is Hant; otherwise the country does.
        {u"zh-Hans-HK"_s, kZhHant},
        {u"zh-Hans"_s, kZhCn},
        {u"zh"_s, kZhCn},
        {u"zh-SG"_s, kZhCn},
        {u"zh-CN"_s, kZhCn},
        // An empty part is skipped, not taken for the country.
        {u"zh--TW"_s, kZhHant},
        // Codes are compared as written.
        {u"ZH"_s, kEn},
        {u"zh-hant"_s, kZhCn},
        {u"zh-tw"_s, kZhCn},
        {u"pt-BR"_s, kEn},
        {u""_s, kEn},
        {u"-"_s, kEn},
        {u"Hant"_s, kEn},
        {u"en-GB"_s, kEn},
        {u"fr-CA"_s, kFr},
        {u"ja-JP"_s, kJa},
        {u"ko_KR"_s, kKo},
        {u"th-TH"_s, kTh},
        {u"de-AT"_s, kDe},
    };
    for (const TagCase& c : cases) {
        EXPECT_EQ(AppStrings::fromTag(c.tag), c.expected) << "tag \"" << c.tag.toStdString() << '"';
    }
}

struct LocaleCase {
    AppLocale input;
    AppLocale resolved;
    QString tag;
};

TEST(AppStringsLocales, ResolveAndTagAgree) {
    // The tag is that of the resolved locale, not of the input: {ja,,JP} gives "ja", not "ja-JP".
    // Hant outweighs the country, so {zh,Hant,CN} is Traditional, whereas Hans does not, so
    // {zh,Hans,HK} is Traditional as well.
    const LocaleCase cases[]{
        {{u"ja"_s, {}, u"JP"_s}, kJa, u"ja"_s},
        {{u"zh"_s, {}, u"MO"_s}, kZhHant, u"zh-Hant"_s},
        {{u"zh"_s, {}, u"TW"_s}, kZhHant, u"zh-Hant"_s},
        {{u"zh"_s, u"Hant"_s, u"CN"_s}, kZhHant, u"zh-Hant"_s},
        {{u"zh"_s, u"Hans"_s, u"HK"_s}, kZhHant, u"zh-Hant"_s},
        {{u"zh"_s, u"Hans"_s, u"CN"_s}, kZhCn, u"zh-CN"_s},
        {{u"zh"_s, {}, {}}, kZhCn, u"zh-CN"_s},
        {{u"en"_s, u"Latn"_s, u"GB"_s}, kEn, u"en"_s},
        {{u"de"_s, {}, u"CH"_s}, kDe, u"de"_s},
        {{u"pt"_s, {}, u"BR"_s}, kEn, u"en"_s},
        {{u"ZH"_s, {}, u"TW"_s}, kEn, u"en"_s},
        {{{}, {}, {}}, kEn, u"en"_s},
    };
    for (const LocaleCase& c : cases) {
        // PrintToString finds the PrintTo above by argument-dependent lookup, which needs that
        // overload in veltora itself and not in the unnamed namespace.
        EXPECT_EQ(AppStrings::resolveLocale(c.input), c.resolved) << ::testing::PrintToString(c.input);
        EXPECT_EQ(AppStrings::localeTag(c.input), c.tag) << ::testing::PrintToString(c.input);
    }
}

TEST(AppStringsLocales, SupportedLanguageIgnoresCountryAndScriptButNotCase) {
    EXPECT_TRUE(AppStrings::isSupportedLanguage({u"zh"_s, {}, u"SG"_s}));
    EXPECT_TRUE(AppStrings::isSupportedLanguage({u"fr"_s, {}, u"CA"_s}));
    EXPECT_TRUE(AppStrings::isSupportedLanguage({u"th"_s, {}, {}}));
    // Resolving turns pt into English, so its result alone cannot tell a real match from the
    // fallback; this check can.
    EXPECT_FALSE(AppStrings::isSupportedLanguage({u"pt"_s, {}, u"BR"_s}));
    EXPECT_FALSE(AppStrings::isSupportedLanguage({u"ZH"_s, {}, {}}));
    EXPECT_FALSE(AppStrings::isSupportedLanguage({}));
}

// Holds both stages: the codes read from the QLocale, then the supported locale they resolve to.
struct QLocaleCase {
    QLocale platform;
    AppLocale expected;
    AppLocale resolved;
};

TEST(AppLocaleFromQLocale, KeepsTheCodesTheRulesNeed) {
    // QLocale works out a script even when the name has none, so zh_TW arrives with Hant. The
    // script is kept for Chinese and for sr_Latn_RS, but left empty for en_GB or ja_JP. Hong Kong
    // with Simplified script is built from enums and still resolves by its country.
    const QLocaleCase cases[]{
        {QLocale(u"zh_TW"_s), {u"zh"_s, u"Hant"_s, u"TW"_s}, kZhHant},
        {QLocale(u"zh_HK"_s), {u"zh"_s, u"Hant"_s, u"HK"_s}, kZhHant},
        {QLocale(u"zh_CN"_s), {u"zh"_s, u"Hans"_s, u"CN"_s}, kZhCn},
        {QLocale(u"zh_SG"_s), {u"zh"_s, u"Hans"_s, u"SG"_s}, kZhCn},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::HongKong),
         {u"zh"_s, u"Hans"_s, u"HK"_s},
         kZhHant},
        {QLocale(u"en_GB"_s), {u"en"_s, {}, u"GB"_s}, kEn},
        {QLocale(u"fr_CA"_s), {u"fr"_s, {}, u"CA"_s}, kFr},
        {QLocale(u"ja_JP"_s), {u"ja"_s, {}, u"JP"_s}, kJa},
        {QLocale(u"sr_Latn_RS"_s), {u"sr"_s, u"Latn"_s, u"RS"_s}, kEn},
        {QLocale(u"pt_BR"_s), {u"pt"_s, {}, u"BR"_s}, kEn},
    };
    for (const QLocaleCase& c : cases) {
        const AppLocale locale = AppLocale::fromQLocale(c.platform);
        EXPECT_EQ(locale, c.expected) << c.platform.name().toStdString();
        EXPECT_EQ(AppStrings::resolveLocale(locale), c.resolved) << c.platform.name().toStdString();
    }
    // The C locale names no human language, so it must take the English fallback.
    EXPECT_EQ(AppStrings::resolveLocale(AppLocale::fromQLocale(QLocale::c())), kEn);
}

TEST(AppStringsNames, EachLanguageIsNamedInItself) {
    const std::pair<AppLocale, QString> cases[]{
        {kZhCn, u"简体中文"_s},
        {kZhHant, u"繁體中文"_s},
        {kEn, u"English"_s},
        {kJa, u"日本語"_s},
        {kKo, u"한국어"_s},
        {kFr, u"Français"_s},
        {kTh, u"ไทย"_s},
        {kDe, u"Deutsch"_s},
        // Any other locale is named as the locale it resolves to.
        {{u"zh"_s, {}, u"TW"_s}, u"繁體中文"_s},
        {{u"pt"_s, {}, u"BR"_s}, u"English"_s},
    };
    for (const auto& [locale, name] : cases) {
        EXPECT_EQ(AppStrings::nativeLanguageName(locale), name) << ::testing::PrintToString(locale);
    }
}

TEST(AppStringsKeys, AreUniqueSnakeCaseAndComplete) {
    const QStringList& keys = AppStrings::keys();
    // Adding or removing a key means changing this number too. It catches a key dropped from the
    // list, which the uniqueness check below would let through.
    EXPECT_EQ(keys.size(), 236);
    // The set merges duplicates: one key listed twice among 236 leaves 235 entries.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "a key is listed twice";
    for (const QString& key : keys) {
        EXPECT_TRUE(QRegularExpression(u"^[a-z][a-z0-9_]*$"_s).match(key).hasMatch()) << key.toStdString();
    }
}

TEST(AppStringsText, InstanceSpeaksItsResolvedLocale) {
    const AppStrings taiwan(AppStrings::fromTag(u"zh_TW"_s));
    // locale() reports the locale the texts come from, not the one asked for, so TW is gone here.
    EXPECT_EQ(taiwan.locale(), kZhHant);
    EXPECT_EQ(taiwan.text(u"language"_s), u"語言"_s);

    const AppStrings brazil({u"pt"_s, {}, u"BR"_s});
    EXPECT_EQ(brazil.locale(), kEn);
    EXPECT_EQ(brazil.text(u"language"_s), u"Language"_s);

    // The static lookup resolves too: a Hong Kong locale reads the Traditional table.
    EXPECT_EQ(AppStrings::text({u"zh"_s, {}, u"HK"_s}, u"language"_s), u"語言"_s);
    EXPECT_EQ(AppStrings::text(kZhCn, u"language"_s), u"语言"_s);
}

TEST(AppStringsText, KeyInNoTableIsShownAsTheKeyItself) {
    // Run for each supported locale, because each has a table of its own and none may answer an
    // unknown key differently.
    for (const AppLocale& locale : AppStrings::supportedLocales()) {
        EXPECT_EQ(AppStrings(locale).text(u"no_such_key"_s), u"no_such_key"_s);
    }
    // An empty key follows the same rule and comes back as empty text.
    EXPECT_EQ(AppStrings::text(kDe, QString()), QString());
}

}  // namespace
}  // namespace veltora
