#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "app/localization/app_locale.h"

namespace veltora {

// Texts by snake_case key for one of the eight supported locales, and the rules that map any
// locale or tag onto those eight.
class AppStrings final {
public:
    // Resolves `locale` first, so an instance always speaks a supported locale.
    explicit AppStrings(const AppLocale& locale);

    const AppLocale& locale() const { return m_locale; }

    // The text of `key` in this locale's table, else in English, else `key` itself.
    QString text(const QString& key) const;
    static QString text(const AppLocale& locale, const QString& key);

    // zh-CN, zh-Hant, en, ja, ko, fr, th, de: the order is the priority of a match.
    static const QList<AppLocale>& supportedLocales();
    static AppLocale resolveLocale(const AppLocale& locale);
    static QString localeTag(const AppLocale& locale);
    static AppLocale fromTag(const QString& tag);

    // Whether the language alone is one the app speaks (zh, en, ja, ko, fr, th, de).
    static bool isSupportedLanguage(const AppLocale& locale);

    // The name of the locale's language in that language, for the language menu.
    static QString nativeLanguageName(const AppLocale& locale);

    // Every key of the tables, in table order.
    static const QStringList& keys();

private:
    AppLocale m_locale;
};

}  // namespace veltora
