#include "app/design_system/tonal_palette.h"
#include "app/design_system/veltora_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>

#include <cmath>

using namespace veltora;

namespace {

double relativeLuminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ThemeCase {
    PlatformFamily family;
    Brightness brightness;
    unsigned surface;
    unsigned primary;
    unsigned card;
    bool transparentPage;
};

TEST(Theme, ColoursOfTheTable) {
    const ThemeCase cases[] = {
        {PlatformFamily::Apple, Brightness::Light, 0xFFF4F6FA, 0xFF12398B, 0xFFFFFFFF, false},
        {PlatformFamily::Apple, Brightness::Dark, 0xFF080A0F, 0xFFD7B55B, 0xFF171B24, false},
        {PlatformFamily::Other, Brightness::Dark, 0xFF0C224C, 0xFFD7B55B, 0xFF102B59, true},
        // The other family has one look whatever the brightness asked for.
        {PlatformFamily::Other, Brightness::Light, 0xFF0C224C, 0xFFD7B55B, 0xFF102B59, true},
    };
    for (const ThemeCase& c : cases) {
        const VeltoraTheme t = buildVeltoraTheme(c.family, c.brightness);
        SCOPED_TRACE(QString::number(c.surface, 16).toStdString());
        EXPECT_EQ(t.surface.rgba(), c.surface);
        EXPECT_EQ(t.primary.rgba(), c.primary);
        EXPECT_EQ(t.cardFill.rgba(), c.card);
        EXPECT_EQ(t.cardBorder.rgba(), 0x553E67A8u);
        EXPECT_EQ(t.pageBackground.alpha() == 0, c.transparentPage);
        if (!c.transparentPage) {
            EXPECT_EQ(t.pageBackground, t.surface);
        }
        EXPECT_EQ(t.cardRadius, 20);
        EXPECT_EQ(t.cardElevation, 0);
        EXPECT_EQ(t.buttonRadius, 16);
        EXPECT_EQ(t.minimumButtonSize, QSize(48, 48));
        EXPECT_TRUE(t.titleBarTransparent);

        // The palette carries the theme to every widget, readable in each look in use.
        const QPalette p = t.palette();
        if (c.family == PlatformFamily::Other && c.brightness == Brightness::Light) {
            continue;
        }
        EXPECT_EQ(p.color(QPalette::Window), t.surface);
        EXPECT_EQ(p.color(QPalette::Base), t.cardFill);
        EXPECT_EQ(p.color(QPalette::Highlight), t.primary);
        EXPECT_GE(contrast(p.color(QPalette::WindowText), t.surface), 7.0);
        EXPECT_GE(contrast(p.color(QPalette::Text), t.cardFill), 7.0);
        EXPECT_GE(contrast(t.onPrimary, t.primary), 4.5);
        EXPECT_GE(contrast(t.onSurfaceVariant, t.cardFill), 4.5);
    }
}

TEST(Theme, DerivedColoursAreTonesOfTheSeed) {
    const auto seed = TonalPalette::toLch(QColor::fromRgba(kThemeSeed));
    for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
        const VeltoraTheme t = buildVeltoraTheme(PlatformFamily::Apple, b);
        const double containerTone = b == Brightness::Light ? 90 : 30;
        const auto container = TonalPalette::toLch(t.primaryContainer);
        EXPECT_NEAR(container.lightness, containerTone, 1.0);
        EXPECT_NEAR(container.hue, seed.hue, 3.0);
        // Light schemes put dark text on light containers and the other way round.
        EXPECT_EQ(TonalPalette::toLch(t.onSurface).lightness < 50, b == Brightness::Light);
        EXPECT_NEAR(TonalPalette::toLch(t.error).hue, 25, 6.0);
    }
}

TEST(Theme, TonesKeepLightnessAndHueWhereTheGamutEnds) {
    const TonalPalette palette = TonalPalette::fromColor(QColor::fromRgba(kThemeSeed));
    for (const double tone : {5.0, 20.0, 40.0, 60.0, 80.0, 95.0, 99.0}) {
        const auto lch = TonalPalette::toLch(palette.tone(tone));
        EXPECT_NEAR(lch.lightness, tone, 0.8) << tone;
        if (lch.chroma > 5) {
            EXPECT_NEAR(lch.hue, palette.hue(), 3.0) << tone;
        }
    }
    EXPECT_EQ(palette.tone(0), QColor(0, 0, 0));
    EXPECT_EQ(palette.tone(100), QColor(255, 255, 255));
    // The key colour itself comes back at its own tone.
    const auto seed = TonalPalette::toLch(QColor::fromRgba(kThemeSeed));
    const QColor again = palette.tone(seed.lightness);
    EXPECT_NEAR(again.red(), 0x25, 1);
    EXPECT_NEAR(again.green(), 0x63, 1);
    EXPECT_NEAR(again.blue(), 0xC7, 1);
}

TEST(Theme, AppliedThemeBecomesTheApplicationPaletteAndStyledButtonsGrow) {
    const VeltoraTheme dark = buildVeltoraTheme(PlatformFamily::Apple, Brightness::Dark);
    applyVeltoraTheme(dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.surface);
    EXPECT_EQ(currentVeltoraTheme().surface, dark.surface);

    QPushButton plain("OK");
    QPushButton filled("OK");
    setButtonStyle(&filled, ButtonStyle::Filled);
    filled.ensurePolished();
    plain.ensurePolished();
    EXPECT_GE(filled.minimumSizeHint().height(), 48);
    EXPECT_GE(filled.minimumSizeHint().width(), 48);
    EXPECT_LT(plain.sizeHint().height(), 48);  // unmarked buttons keep their own look
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
}

}  // namespace
