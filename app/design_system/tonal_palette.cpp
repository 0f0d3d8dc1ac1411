/*
 * Converts between sRGB colours and lightness, chroma and hue, and produces tones of one hue.
 * toLch() goes from gamma-encoded channels through linear RGB and XYZ to Lab, and fromLab() runs
 * the same steps backwards. tone() asks fromLab() for the wanted chroma and, when sRGB cannot show
 * it, searches for a lower one.
 */
#include "app/design_system/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace veltora {

namespace {

// D65 reference white.
constexpr double kXn = 0.95047;
constexpr double kYn = 1.0;
constexpr double kZn = 1.08883;

double linearize(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double delinearize(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// The cube root gives way to a straight line near black, below about 0.00886. An input of 0 yields
// 16/116, which makes the lightness 116 * 16/116 - 16 = 0.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}

double labFInverse(double f) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    // Tests the cube, not f, so that both directions switch at the same cut-off.
    return cube > e ? cube : (116 * f - 16) / k;
}

// sRGB in [0, 1] per channel, or none when the colour lies outside the gamut.
std::optional<QColor> fromLab(double l, double a, double b) {
    const double fy = (l + 16) / 116;
    const double x = kXn * labFInverse(fy + a / 500);
    const double y = kYn * labFInverse(fy);
    const double z = kZn * labFInverse(fy - b / 200);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Rounding in the matrices can push a colour on the gamut's edge slightly past 0 or 1; such a
    // value is accepted here and clamped below.
    constexpr double slack = 1e-4;
    for (const double c : {r, g, bl}) {
        if (c < -slack || c > 1 + slack) {
            return std::nullopt;
        }
    }
    auto channel = [](double c) { return std::clamp(delinearize(std::clamp(c, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(r)), float(channel(g)), float(channel(bl)));
}

}  // namespace

TonalPalette::Lch TonalPalette::toLch(const QColor& color) {
    const double r = linearize(color.redF());
    const double g = linearize(color.greenF());
    const double b = linearize(color.blueF());
    // White, with all channels 1, sums to the reference white, so the three ratios are about 1:
    // lightness 100 and chroma near 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn);
    const double fy = labF(y / kYn);
    const double fz = labF(z / kZn);
    const double l = 116 * fy - 16;
    const double a = 500 * (fx - fy);
    const double bb = 200 * (fy - fz);
    double hue = std::atan2(bb, a) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees; a hue of -30 becomes 330.
    if (hue < 0) {
        hue += 360;
    }
    return {l, std::hypot(a, bb), hue};
}

TonalPalette TonalPalette::fromColor(const QColor& color, double chroma) {
    const Lch lch = toLch(color);
    // A negative chroma, the default, keeps the colour's own; zero is a real request and gives
    // greys.
    return TonalPalette(lch.hue, chroma < 0 ? lch.chroma : chroma);
}

QColor TonalPalette::tone(double t) const {
    const double l = std::clamp(t, 0.0, 100.0);
    if (l <= 0) {
        return QColor(0, 0, 0);
    }
    if (l >= 100) {
        return QColor(255, 255, 255);
    }
    const double radians = m_hue * std::numbers::pi / 180;
    auto at = [&](double c) { return fromLab(l, c * std::cos(radians), c * std::sin(radians)); };
    if (auto exact = at(m_chroma)) {
        return *exact;
    }
    // Keep lightness and hue; find the largest chroma sRGB can show.
    double low = 0;
    double high = m_chroma;
    // Bisection: low stays displayable and high stays outside the gamut. Each pass halves the gap,
    // so 24 passes shrink a starting chroma of 100 to a gap of about 0.000006.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        (at(mid) ? low : high) = mid;
    }
    return at(low).value_or(QColor(0, 0, 0));
}

}  // namespace veltora
