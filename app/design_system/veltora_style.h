#pragma once

#include <QProxyStyle>

namespace veltora {

// What the application style sheet cannot draw: check boxes in the theme's colours and a focus
// ring that shows in both appearances. Everything else is the platform style's.
class VeltoraStyle final : public QProxyStyle {
    Q_OBJECT
public:
    VeltoraStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The accepting button of a dialog's button row is its filled, primary button.
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // Puts the style in force once; later calls keep it.
    static void install();
};

}  // namespace veltora
