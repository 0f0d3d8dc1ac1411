#pragma once

#include <QColor>
#include <QFont>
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
    // The brand's 0x553E67A8 in light; in dark that tint vanishes against the page, so the same hue
    // is drawn opaque and light enough to read as an edge (3 : 1).
    QColor cardBorder{QColor::fromRgba(0x553E67A8)};
    // The ring around whatever has the keyboard focus: 3 : 1 against the page, the cards and a
    // filled button's fill.
    QColor focusRing;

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
    qreal fieldRadius{12};
    // Small body text (footers, references, captions) never goes below this share of the body size.
    qreal smallTextScale{0.9};
    // Title bars stay transparent, with no shadow or tint when content scrolls under them.
    bool titleBarTransparent{true};

    bool isDark() const { return brightness == Brightness::Dark; }
    QPalette palette() const;
    // The application style sheet: every standard control (buttons, fields, menus, cards marked
    // with markAsCard) in the theme's colours and shapes, with a visible focus ring.
    QString styleSheet() const;
};

inline constexpr unsigned kThemeSeed = 0xFF2563C7;
// The room inside a dialog's edge and between its parts, as the pages leave it around their columns.
inline constexpr int kDialogMargin = 24;
inline constexpr int kDialogSpacing = 12;

VeltoraTheme buildVeltoraTheme(PlatformFamily family, Brightness brightness);

// The theme the frame put in force, application-wide: its palette becomes the application's, so
// every widget repaints; the colours the palette has no role for are read here.
void applyVeltoraTheme(const VeltoraTheme& theme);
const VeltoraTheme& currentVeltoraTheme();

// The application font scaled to the theme's small body size.
QFont smallBodyFont(const QFont& body);

// A frame drawn as the theme's card: fill, 1-unit border, corner radius 20.
void markAsCard(QWidget* frame);

// Filled and outlined buttons: at least 48 × 48, corner radius 16.
enum class ButtonStyle { Filled, Outlined };
void setButtonStyle(QAbstractButton* button, ButtonStyle style);

}  // namespace veltora
