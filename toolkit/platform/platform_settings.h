#pragma once

#include <QLocale>
#include <QObject>

namespace veltora::toolkit {

enum class ColorScheme { NoPreference, Dark, Light };

// What the desktop tells every app: colour preference, reduce motion, locale and text direction.
// The host keeps it current; the app reads it and listens for changes.
class PlatformSettings final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ColorScheme colorScheme() const { return m_colorScheme; }
    bool reduceMotion() const { return m_reduceMotion; }
    QLocale locale() const { return m_locale; }
    Qt::LayoutDirection textDirection() const { return m_locale.textDirection(); }

    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);
    void setLocale(const QLocale& locale);

signals:
    void colorSchemeChanged(veltora::toolkit::ColorScheme scheme);
    void reduceMotionChanged(bool reduce);
    void localeChanged(const QLocale& locale);

private:
    ColorScheme m_colorScheme{ColorScheme::NoPreference};
    bool m_reduceMotion{false};
    QLocale m_locale{QLocale::system()};
};

}  // namespace veltora::toolkit
