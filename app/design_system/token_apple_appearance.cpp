/*
 * Holds an appearance mode and a locale on a widget so that the screens below can find them by
 * walking up their parents. A screen asks for another mode through the callback, and listeners
 * hear of it once setMode() stores a different value. The same lookup supplies the locale that
 * picks a row of the appearance word table.
 */
#include "app/design_system/token_apple_appearance.h"

#include <QHash>

#include <array>

namespace veltora {

TokenAppleAppearance::TokenAppleAppearance(QWidget* owner, AppearanceMode mode, ChangeCallback onChanged)
    : QObject(owner), m_mode(mode), m_onChanged(std::move(onChanged)) {
    setObjectName("tokenAppleAppearance");
}

void TokenAppleAppearance::setMode(AppearanceMode mode) {
    if (mode == m_mode) {
        return;
    }
    // Stored before the signal, so a slot that calls mode() already reads the new value.
    m_mode = mode;
    emit modeChanged(mode);
}

// Only forwards the wish: m_mode stays as it is until setMode() is called, and without a callback
// nothing happens.
void TokenAppleAppearance::requestChange(AppearanceMode mode) const {
    if (m_onChanged) {
        m_onChanged(mode);
    }
}

void TokenAppleAppearance::setLocale(const AppLocale& locale) {
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    emit localeChanged();
}

TokenAppleAppearance* TokenAppleAppearance::of(const QWidget* screen) {
    for (const QWidget* w = screen; w; w = w->parentWidget()) {
        // Looks at direct children only, so a carrier owned by a sibling branch or a deeper widget
        // is not picked up on the way to the top.
        if (auto* carrier = w->findChild<TokenAppleAppearance*>(QString(), Qt::FindDirectChildrenOnly)) {
            return carrier;
        }
    }
    return nullptr;
}

namespace {

using Words = std::array<const char*, 4>;

// The words in each row must stand in the order of AppearanceWord, whose value is used as the
// index: Title is 0 and Dark is 3.
const QHash<QString, Words>& appearanceWords() {
    static const QHash<QString, Words> table{
        {"zh", {"外观", "跟随系统", "浅色", "深色"}},
        {"zh-Hant", {"外觀", "跟隨系統", "淺色", "深色"}},
        {"en", {"Appearance", "System", "Light", "Dark"}},
        {"ja", {"外観", "システムに合わせる", "ライト", "ダーク"}},
        {"ko", {"모양", "시스템", "라이트", "다크"}},
        {"fr", {"Apparence", "Système", "Clair", "Sombre"}},
        {"th", {"รูปลักษณ์", "ตามระบบ", "สว่าง", "มืด"}},
        {"de", {"Darstellung", "System", "Hell", "Dunkel"}},
    };
    return table;
}

}  // namespace

QString tokenAppearanceText(const AppLocale& locale, AppearanceWord which) {
    // Only the script selects the traditional row: zh-TW without a script reads simplified.
    const QString row =
        locale.languageCode == QLatin1String("zh") && locale.scriptCode == QLatin1String("Hant")
            ? QStringLiteral("zh-Hant")
            : locale.languageCode;
    const auto& table = appearanceWords();
    const Words& words = table.contains(row) ? table[row] : table[QStringLiteral("en")];
    return QString::fromUtf8(words[static_cast<size_t>(which)]);
}

QString tokenAppearanceText(const QWidget* screen, AppearanceWord which) {
    if (const TokenAppleAppearance* carrier = TokenAppleAppearance::of(screen)) {
        return tokenAppearanceText(carrier->locale(), which);
    }
    // Without a carrier the widget's own Qt locale decides, and without a widget the words are
    // English.
    return tokenAppearanceText(screen ? AppLocale::fromQLocale(screen->locale()) : AppLocale{"en", {}, {}},
                               which);
}

AppearanceWord appearanceWordFor(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::System:
            return AppearanceWord::System;
        case AppearanceMode::Light:
            return AppearanceWord::Light;
        case AppearanceMode::Dark:
            return AppearanceWord::Dark;
    }
    return AppearanceWord::System;
}

}  // namespace veltora
