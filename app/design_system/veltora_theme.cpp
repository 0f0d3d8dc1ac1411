#include "app/design_system/veltora_theme.h"

#include "app/design_system/tonal_palette.h"
#include "build_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>

namespace veltora {

namespace {

// Chroma of the accompanying palettes, as tonal schemes usually pick them.
constexpr double kSecondaryChroma = 16;
constexpr double kTertiaryChroma = 24;
constexpr double kTertiaryHueShift = 60;
constexpr double kNeutralChroma = 4;
constexpr double kNeutralVariantChroma = 8;
constexpr double kErrorHue = 25;
constexpr double kErrorChroma = 84;
constexpr char kButtonStyleProperty[] = "veltoraButton";

VeltoraTheme& storedTheme() {
    static VeltoraTheme theme = buildVeltoraTheme(buildPlatformFamily(), Brightness::Light);
    return theme;
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

PlatformFamily buildPlatformFamily() {
    return build::kAppleFamily ? PlatformFamily::Apple : PlatformFamily::Other;
}

VeltoraTheme buildVeltoraTheme(PlatformFamily family, Brightness brightness) {
    VeltoraTheme t;
    t.family = family;
    t.brightness = brightness;
    const bool dark = brightness == Brightness::Dark;
    if (family == PlatformFamily::Apple) {
        t.surface = QColor::fromRgba(dark ? 0xFF080A0F : 0xFFF4F6FA);
        t.primary = QColor::fromRgba(dark ? 0xFFD7B55B : 0xFF12398B);
        t.cardFill = QColor::fromRgba(dark ? 0xFF171B24 : 0xFFFFFFFF);
        t.pageBackground = t.surface;
    } else {
        t.surface = QColor::fromRgba(0xFF0C224C);
        t.primary = QColor::fromRgba(0xFFD7B55B);
        t.cardFill = QColor::fromRgba(0xFF102B59);
        t.pageBackground = Qt::transparent;
    }

    const QColor seed = QColor::fromRgba(kThemeSeed);
    const TonalPalette p = TonalPalette::fromColor(seed);
    const TonalPalette s(p.hue(), kSecondaryChroma);
    const TonalPalette ter(std::fmod(p.hue() + kTertiaryHueShift, 360.0), kTertiaryChroma);
    const TonalPalette e(kErrorHue, kErrorChroma);
    const TonalPalette n(p.hue(), kNeutralChroma);
    const TonalPalette nv(p.hue(), kNeutralVariantChroma);
    auto pick = [dark](const TonalPalette& palette, double lightTone, double darkTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };
    t.onPrimary = pick(p, 100, 20);
    t.primaryContainer = pick(p, 90, 30);
    t.onPrimaryContainer = pick(p, 10, 90);
    t.secondary = pick(s, 40, 80);
    t.onSecondary = pick(s, 100, 20);
    t.secondaryContainer = pick(s, 90, 30);
    t.onSecondaryContainer = pick(s, 10, 90);
    t.tertiary = pick(ter, 40, 80);
    t.onTertiary = pick(ter, 100, 20);
    t.tertiaryContainer = pick(ter, 90, 30);
    t.onTertiaryContainer = pick(ter, 10, 90);
    t.error = pick(e, 40, 80);
    t.onError = pick(e, 100, 20);
    t.errorContainer = pick(e, 90, 30);
    t.onErrorContainer = pick(e, 10, 90);
    t.onSurface = pick(n, 10, 90);
    t.surfaceVariant = pick(nv, 90, 30);
    t.onSurfaceVariant = pick(nv, 30, 80);
    t.outline = pick(nv, 50, 60);
    t.outlineVariant = pick(nv, 80, 30);
    t.inverseSurface = pick(n, 20, 90);
    t.inverseOnSurface = pick(n, 95, 20);
    t.inversePrimary = pick(p, 80, 40);
    return t;
}

QPalette VeltoraTheme::palette() const {
    QPalette pal;
    auto both = [&pal](QPalette::ColorRole role, const QColor& color) {
        pal.setColor(QPalette::Active, role, color);
        pal.setColor(QPalette::Inactive, role, color);
        pal.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, surface);
    both(QPalette::WindowText, onSurface);
    both(QPalette::Base, cardFill);
    both(QPalette::AlternateBase, surfaceVariant);
    both(QPalette::Text, onSurface);
    both(QPalette::PlaceholderText, onSurfaceVariant);
    both(QPalette::Button, cardFill);
    both(QPalette::ButtonText, onSurface);
    both(QPalette::BrightText, error);
    both(QPalette::Highlight, primary);
    both(QPalette::HighlightedText, onPrimary);
    both(QPalette::Link, primary);
    both(QPalette::LinkVisited, primary);
    both(QPalette::ToolTipBase, inverseSurface);
    both(QPalette::ToolTipText, inverseOnSurface);
    both(QPalette::Light, isDark() ? outline : QColor(Qt::white));
    both(QPalette::Midlight, outlineVariant);
    both(QPalette::Mid, outline);
    both(QPalette::Dark, isDark() ? outlineVariant.darker(130) : outline);
    both(QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 60));
    const QColor disabledText = withAlpha(onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, disabledText);
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(onSurface, 0.12));
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return pal;
}

QString VeltoraTheme::styleSheet() const {
    const QString common = QStringLiteral(
                               "min-width: %1px; min-height: %2px; border-radius: %3px; padding: 0 20px;"
                               " font-weight: 600;")
                               .arg(minimumButtonSize.width())
                               .arg(minimumButtonSize.height())
                               .arg(buttonRadius);
    return QStringLiteral(
               "QAbstractButton[veltoraButton=\"filled\"] { %1 background: %2; color: %3; border: none; }\n"
               "QAbstractButton[veltoraButton=\"filled\"]:hover { background: %4; }\n"
               "QAbstractButton[veltoraButton=\"filled\"]:disabled { background: %5; color: %6; }\n"
               "QAbstractButton[veltoraButton=\"outlined\"] { %1 background: transparent; color: %2; border: "
               "1px solid %7; }\n"
               "QAbstractButton[veltoraButton=\"outlined\"]:hover { background: %8; }\n"
               "QAbstractButton[veltoraButton=\"outlined\"]:disabled { color: %6; border-color: %5; }\n")
        .arg(common, css(primary), css(onPrimary),
             css(isDark() ? primary.lighter(110) : primary.lighter(125)), css(withAlpha(onSurface, 0.12)),
             css(withAlpha(onSurface, 0.38)), css(outline), css(withAlpha(primary, 0.08)));
}

void applyVeltoraTheme(const VeltoraTheme& theme) {
    storedTheme() = theme;
    QApplication::setPalette(theme.palette());
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(theme.styleSheet());
    }
}

const VeltoraTheme& currentVeltoraTheme() {
    return storedTheme();
}

void setButtonStyle(QAbstractButton* button, ButtonStyle style) {
    button->setProperty(kButtonStyleProperty, style == ButtonStyle::Filled ? "filled" : "outlined");
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace veltora
