/*
 * Renders the backdrop off screen and compares single pixels with the colours expected for each
 * platform family. The Apple family must give one flat colour, the other a radial gradient with
 * stars, and a child widget must cover either. Sample points follow from the chosen image size, so
 * changing a size means working them out again.
 */
#include "app/design_system/veltora_backdrop.h"
#include "app/design_system/veltora_theme.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace veltora;

namespace {

QImage render(VeltoraBackdrop& backdrop, QSize size) {
    backdrop.resize(size);
    // ARGB32 makes pixel() comparable with the 0xAARRGGBB constants below.
    return backdrop.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Backdrop, AppleFamilyIsThePlainSurface) {
    for (const auto& [brightness, expected] :
         {std::pair{Brightness::Light, 0xFFF4F6FAu}, std::pair{Brightness::Dark, 0xFF080A0Fu}}) {
        VeltoraBackdrop backdrop(nullptr, PlatformFamily::Apple);
        // The palette is set on this widget alone, so the application's palette stays as it was.
        backdrop.setPalette(buildVeltoraTheme(PlatformFamily::Apple, brightness).palette());
        const QImage image = render(backdrop, {200, 120});
        for (const QPoint at : {QPoint(0, 0), QPoint(100, 60), QPoint(199, 119), QPoint(156, 20)}) {
            EXPECT_EQ(image.pixel(at), expected);
        }
    }
}

TEST(Backdrop, NightSkyGradientAndStars) {
    VeltoraBackdrop backdrop(nullptr, PlatformFamily::Other);
    // Positions from -1 to 1 map to pixels as (v + 1) / 2 × size: 1.22 / 2 × 1000 = 610 and 0.08 /
    // 2 × 600 = 24. The corner (0, 599) is about 838 away from there.
    const QSize size(1000, 600);
    const QImage image = render(backdrop, size);
    // At the centre (0.22, -0.92): the innermost colour.
    const QColor centre = image.pixelColor(610, 24);
    EXPECT_NEAR(centre.red(), 0x1D, 3);
    EXPECT_NEAR(centre.green(), 0x55, 3);
    EXPECT_NEAR(centre.blue(), 0xB2, 3);
    // Beyond the radius (1.35 × 600 = 810 from the centre) the outermost colour continues.
    EXPECT_EQ(image.pixel(0, 599), 0xFF071633u);
    // Between stops the colour runs from the inner to the outer end.
    EXPECT_LT(image.pixelColor(610, 400).blue(), centre.blue());

    // A star: lighter than the sky just beside it.
    for (const auto& star : VeltoraBackdrop::kStars) {
        const QPoint at(qRound(size.width() * star.x), qRound(size.height() * star.y));
        const QColor on = image.pixelColor(at);
        // Six pixels to the right must already be plain sky and still inside the image.
        const QColor beside = image.pixelColor(at + QPoint(6, 0));
        EXPECT_GT(on.lightness(), beside.lightness() + 10) << star.x << "," << star.y;
    }
}

TEST(Backdrop, DrawsItsChildOnTop) {
    auto* child = new QLabel;
    // Without this a label leaves its background unpainted and the sky would show at the centre.
    child->setAutoFillBackground(true);
    QPalette p;
    p.setColor(QPalette::Window, Qt::red);
    child->setPalette(p);
    VeltoraBackdrop backdrop(child, PlatformFamily::Other);
    const QImage image = render(backdrop, {100, 100});
    EXPECT_EQ(child->parentWidget(), &backdrop);
    EXPECT_EQ(image.pixel(50, 50), QColor(Qt::red).rgba());
}

}  // namespace
