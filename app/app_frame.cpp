/*
 * Keeps one theme, one locale and one window title in force around the shell widget it holds.
 * Appearance changes arrive by two routes, the carrier's mode and the desktop's colour scheme, and
 * both end in applyTheme(), which asks wantedBrightness() and rebuilds the theme only when the
 * answer differs. The locale is remembered here, so a shell installed later through setShell()
 * still receives it.
 */
#include "app/app_frame.h"

#include "app/app_shell.h"
#include "app/design_system/appearance_cross_fade.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/localization/app_strings.h"
#include "app/localization/qt_translations.h"
#include "toolkit/engine.h"

#include <QEvent>
#include <QVBoxLayout>

namespace veltora {

AppFrame::AppFrame(toolkit::Engine& engine, QWidget* parent, PlatformFamily family)
    : QWidget(parent), m_engine(engine), m_family(family), m_carrier(new TokenAppleAppearance(this)) {
    setObjectName("appFrame");
    setWindowTitle(QString::fromUtf8(kTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (auto* settings = m_engine.settings()) {
        // A desktop change matters only while the mode is System; with Light or Dark chosen, the
        // user's choice stands.
        connect(settings, &toolkit::PlatformSettings::colorSchemeChanged, this, [this] {
            if (m_carrier->mode() == AppearanceMode::System) {
                applyTheme();
            }
        });
    }
    connect(m_carrier, &TokenAppleAppearance::modeChanged, this, [this] { applyTheme(); });
    // The first call finds m_themeApplied false, so it builds a theme whatever the brightness and
    // starts no fade.
    applyTheme();
}

void AppFrame::setShell(QWidget* shell) {
    if (m_shell == shell) {
        return;
    }
    if (m_shell) {
        layout()->removeWidget(m_shell);
        // Deletion waits for the event loop, so a handler of the old shell that is running when it
        // is replaced can finish first.
        m_shell->deleteLater();
    }
    m_shell = shell;
    if (shell) {
        shell->setParent(this);
        layout()->addWidget(shell);
        // A shell made before any locale reached the frame keeps its own.
        auto* appShell = qobject_cast<AppShell*>(shell);
        if (appShell && m_localeSet) {
            appShell->setLocale(m_locale);
        }
    }
}

void AppFrame::setAppearance(AppearanceMode mode) {
    m_carrier->setMode(mode);
}

AppearanceMode AppFrame::appearance() const {
    return m_carrier->mode();
}

void AppFrame::setLocale(const AppLocale& locale) {
    m_locale = locale;
    m_localeSet = true;
    m_carrier->setLocale(locale);
    // Qt's standard controls follow the widget locale; every supported language reads left to right.
    const QLocale qtLocale(AppStrings::localeTag(locale));
    // The qualified name is needed because this class's setLocale() hides the QWidget one.
    QWidget::setLocale(qtLocale);
    useQtTranslationsFor(qtLocale);
    setLayoutDirection(qtLocale.textDirection());
    if (auto* appShell = qobject_cast<AppShell*>(m_shell.data())) {
        appShell->setLocale(locale);
    }
}

Brightness AppFrame::wantedBrightness() const {
    // Families other than Apple ignore the mode and stay dark.
    if (m_family != PlatformFamily::Apple) {
        return Brightness::Dark;
    }
    switch (m_carrier->mode()) {
        case AppearanceMode::Light:
            return Brightness::Light;
        case AppearanceMode::Dark:
            return Brightness::Dark;
        case AppearanceMode::System:
            break;
    }
    // System with no settings object, or with any scheme but Dark, gives Light.
    const auto* settings = m_engine.settings();
    return settings && settings->colorScheme() == toolkit::ColorScheme::Dark ? Brightness::Dark
                                                                             : Brightness::Light;
}

void AppFrame::applyTheme() {
    const Brightness wanted = wantedBrightness();
    if (m_themeApplied && wanted == m_theme.brightness) {
        return;
    }
    // The fade starts while the old theme is still in force; the new one replaces it below.
    if (m_themeApplied && isVisible()) {
        const auto* settings = m_engine.settings();
        AppearanceCrossFade::start(this,
                                   settings && settings->reduceMotion() ? Motion::Reduced : Motion::Allowed);
    }
    m_theme = buildVeltoraTheme(m_family, wanted);
    m_themeApplied = true;
    applyVeltoraTheme(m_theme);
}

bool AppFrame::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The title of whichever window the frame ends up in.
        if (QWidget* top = window(); top && top != this) {
            // When the frame is itself the window, the title set in the constructor already
            // serves.
            top->setWindowTitle(QString::fromUtf8(kTitle));
        }
    }
    return handled;
}

}  // namespace veltora
