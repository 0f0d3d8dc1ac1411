/*
 * Measures the contrast of two colours by relative luminance, and shifts a colour's lightness
 * until it stands out enough from a background.
 */
#include "app/design_system/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace veltora {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The added 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor compositeOver(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    auto mix = [alpha](double upper, double lower) { return upper * alpha + lower * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

QColor withContrast(const QColor& colour, const QColor& background, double minimum) {
    QColor result = colour.toHsl();
    result.setAlpha(255);
    // Towards white on a dark background, towards black on a light one.
    const bool lighten = relativeLuminance(background) < 0.18;
    // Steps of 3 cross the whole range of 255 in 85 rounds, so the limit of 100 only ends the
    // search when even the extreme misses the minimum.
    for (int step = 0; step < 100 && contrastRatio(result, background) < minimum; ++step) {
        const int lightness = std::clamp(result.lightness() + (lighten ? 3 : -3), 0, 255);
        result.setHsl(result.hslHue(), result.hslSaturation(), lightness);
    }
    return result.toRgb();
}

}  // namespace veltora
