#pragma once

#include "app/design_system/appearance_mode.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_locale.h"

#include <QPointer>
#include <QWidget>

namespace veltora::toolkit {
class Engine;
}

namespace veltora {

class TokenAppleAppearance;

// The application frame around the shell: the theme of the platform family and the appearance
// put in force application-wide (cross-faded over 200 ms unless the desktop asks for reduced
// motion), the window title, the locale, and the appearance carrier above every screen.
class AppFrame final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "澄钥 · VELTORA";

    explicit AppFrame(toolkit::Engine& engine, QWidget* parent = nullptr,
                      PlatformFamily family = buildPlatformFamily());

    // The home screen (the shell); the frame takes it as its child.
    void setShell(QWidget* shell);
    QWidget* shell() const { return m_shell; }

    void setAppearance(AppearanceMode mode);
    AppearanceMode appearance() const;
    void setLocale(const AppLocale& locale);
    const AppLocale& locale() const { return m_locale; }
    TokenAppleAppearance* appearanceCarrier() const { return m_carrier; }

    // What is in force: the theme, and whether it is the dark one.
    const VeltoraTheme& theme() const { return m_theme; }
    Brightness brightness() const { return m_theme.brightness; }

protected:
    bool event(QEvent* event) override;

private:
    Brightness wantedBrightness() const;
    void applyTheme();

    toolkit::Engine& m_engine;
    PlatformFamily m_family;
    TokenAppleAppearance* m_carrier;
    QPointer<QWidget> m_shell;
    AppLocale m_locale{QStringLiteral("en"), {}, {}};
    bool m_localeSet{false};
    VeltoraTheme m_theme;
    bool m_themeApplied{false};
};

}  // namespace veltora
