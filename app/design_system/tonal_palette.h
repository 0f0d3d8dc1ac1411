#pragma once

#include <QColor>

namespace veltora {

// Tones of one hue at a fixed chroma, measured in CIE L*C*h° (D65): tone T has the lightness
// L* = T, so equal tones of different palettes have equal lightness and predictable contrast.
class TonalPalette final {
public:
    TonalPalette(double hueDegrees, double chroma) : m_hue(hueDegrees), m_chroma(chroma) {}
    static TonalPalette fromColor(const QColor& color, double chroma = -1);

    // The colour of tone 0 (black) to 100 (white); the chroma is lowered where sRGB cannot show it.
    QColor tone(double t) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    struct Lch {
        double lightness;
        double chroma;
        double hue;
    };
    static Lch toLch(const QColor& color);

private:
    double m_hue;
    double m_chroma;
};

}  // namespace veltora
