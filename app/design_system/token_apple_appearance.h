#pragma once

#include "app/design_system/appearance_mode.h"
#include "app/localization/app_locale.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace veltora {

// Carries the chosen appearance and the way to change it to every screen below the widget that
// owns it. Readers connect to modeChanged, which fires only when the mode really changes.
// It also carries the frame's locale, so screens can word the appearance choices.
class TokenAppleAppearance final : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(AppearanceMode mode)>;

    // `owner`: the widget above every screen that should find this carrier.
    explicit TokenAppleAppearance(QWidget* owner, AppearanceMode mode = AppearanceMode::System,
                                  ChangeCallback onChanged = {});

    AppearanceMode mode() const { return m_mode; }
    void setMode(AppearanceMode mode);
    const ChangeCallback& onChanged() const { return m_onChanged; }
    // A new callback is no change a reader needs to see.
    void setOnChanged(ChangeCallback onChanged) { m_onChanged = std::move(onChanged); }
    // What a screen calls when the user picks an appearance.
    void requestChange(AppearanceMode mode) const;

    const AppLocale& locale() const { return m_locale; }
    void setLocale(const AppLocale& locale);

    // The nearest carrier at or above `screen`, or none.
    static TokenAppleAppearance* of(const QWidget* screen);

signals:
    void modeChanged(veltora::AppearanceMode mode);
    void localeChanged();

private:
    AppearanceMode m_mode;
    ChangeCallback m_onChanged;
    AppLocale m_locale{QStringLiteral("en"), {}, {}};
};

enum class AppearanceWord { Title, System, Light, Dark };

// The localized word for the appearance picker, by the screen's locale (English where the
// table has no row).
QString tokenAppearanceText(const QWidget* screen, AppearanceWord which);
QString tokenAppearanceText(const AppLocale& locale, AppearanceWord which);
AppearanceWord appearanceWordFor(AppearanceMode mode);

}  // namespace veltora
