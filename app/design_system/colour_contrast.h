#pragma once

#include <QColor>

namespace veltora {

// Contrast as accessibility guidelines measure it: relative luminance of sRGB, ratios 1 to 21.
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// `top` painted over the opaque `bottom`, as the eye sees it.
QColor compositeOver(const QColor& top, const QColor& bottom);

// `colour` made opaque, then lightened or darkened in steps of lightness (hue kept) until it
// reaches `minimum` against `background`; unchanged where it already does.
QColor withContrast(const QColor& colour, const QColor& background, double minimum);

}  // namespace veltora
