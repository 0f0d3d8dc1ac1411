#pragma once

#include <QColor>
#include <QPalette>
#include <QSize>
#include <QString>

class QAbstractButton;

namespace veltora {

// Apple: the sober light and dark look that follows the appearance. Other: one dark night sky.
enum class PlatformFamily { Apple, Other };
enum class Brightness { Light, Dark };

// The family this build was made for.
PlatformFamily buildPlatformFamily();

struct VeltoraTheme {
    PlatformFamily family{PlatformFamily::Apple};
    Brightness brightness{Brightness::Light};

    QColor surface;
    QColor primary;
    // What a page paints behind its content; transparent where the backdrop shows through.
    QColor pageBackground;
    QColor cardFill;
    QColor cardBorder{QColor::fromRgba(0x553E67A8)};

    // Derived from the key colour 0xFF2563C7, tone by tone, for this brightness.
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;

    // Shapes.
    qreal cardRadius{20};
    qreal cardBorderWidth{1};
    qreal cardElevation{0};
    qreal buttonRadius{16};
    QSize minimumButtonSize{48, 48};
    // Title bars stay transparent, with no shadow or tint when content scrolls under them.
    bool titleBarTransparent{true};

    bool isDark() const { return brightness == Brightness::Dark; }
    QPalette palette() const;
    // The rules for buttons marked with setButtonStyle (and nothing else).
    QString styleSheet() const;
};

inline constexpr unsigned kThemeSeed = 0xFF2563C7;

VeltoraTheme buildVeltoraTheme(PlatformFamily family, Brightness brightness);

// The theme the frame put in force, application-wide: its palette becomes the application's, so
// every widget repaints; the colours the palette has no role for are read here.
void applyVeltoraTheme(const VeltoraTheme& theme);
const VeltoraTheme& currentVeltoraTheme();

// Filled and outlined buttons: at least 48 × 48, corner radius 16.
enum class ButtonStyle { Filled, Outlined };
void setButtonStyle(QAbstractButton* button, ButtonStyle style);

}  // namespace veltora
