#pragma once

#include <QLocale>
#include <QString>

namespace veltora {

// A locale as the language rules see it: three codes compared exactly as written. QLocale would
// fold "ZH" into "zh" and invent scripts and countries, which the rules must not do.
struct AppLocale {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    bool operator==(const AppLocale&) const = default;

    // The platform's locale in these terms: language lower-case, country as its ISO code
    // upper-case, and a script only where one was asked for (or, for Chinese, where the
    // platform's locale says Simplified or Traditional).
    static AppLocale fromQLocale(const QLocale& locale);
};

}  // namespace veltora
