#include "app/localization/app_locale.h"

#include <QStringList>

namespace veltora {

namespace {

constexpr auto kChinese = "zh";

// The script the locale's own name carries: QLocale leaves it out of its BCP 47 name when it is
// the usual one for the language, so what remains was asked for.
QString explicitScript(const QLocale& locale) {
    const QStringList parts = locale.bcp47Name().split(u'-');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4) {
            return parts[i];
        }
    }
    return {};
}

}  // namespace

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
    AppLocale result;
    result.languageCode = QLocale::languageToCode(locale.language()).toLower();
    result.countryCode = QLocale::territoryToCode(locale.territory()).toUpper();
    // For Chinese the script is the whole question (Traditional or Simplified), and QLocale fills
    // it from the country when the platform names none, as zh_TW means Traditional.
    if (result.languageCode == QLatin1String(kChinese) && locale.script() != QLocale::AnyScript) {
        result.scriptCode = QLocale::scriptToCode(locale.script());
    } else {
        result.scriptCode = explicitScript(locale);
    }
    return result;
}

}  // namespace veltora
