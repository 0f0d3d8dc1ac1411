/*
 * Paints a background behind a single child that fills the widget. The platform family decides
 * which: the plain window colour for Apple, otherwise a gradient sky with stars whose positions
 * scale with the area.
 */
#include "app/design_system/veltora_backdrop.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace veltora {

// Each star is a horizontal and a vertical fraction of the area, then a radius in painter units
// that does not grow with it.
const std::array<VeltoraBackdrop::Star, 12> VeltoraBackdrop::kStars{{
    {0.08, 0.12, 1.2},
    {0.18, 0.33, 0.8},
    {0.29, 0.08, 1.0},
    {0.42, 0.24, 0.7},
    {0.57, 0.11, 1.1},
    {0.68, 0.37, 0.7},
    {0.78, 0.17, 1.3},
    {0.91, 0.29, 0.8},
    {0.12, 0.63, 0.7},
    {0.36, 0.53, 0.9},
    {0.64, 0.71, 0.7},
    {0.88, 0.58, 1.0},
}};

VeltoraBackdrop::VeltoraBackdrop(QWidget* child, std::optional<PlatformFamily> family, QWidget* parent)
    : QWidget(parent), m_family(family) {
    setObjectName("veltoraBackdrop");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

void VeltoraBackdrop::setChild(QWidget* child) {
    if (m_child == child) {
        return;
    }
    if (m_child) {
        // The old child only leaves the layout; it is neither deleted nor given another parent
        // here.
        layout()->removeWidget(m_child);
    }
    m_child = child;
    if (child) {
        layout()->addWidget(child);
    }
}

void VeltoraBackdrop::paintNightSky(QPainter& painter, const QRectF& area) {
    // Centre (0.22, -0.92) in coordinates running from (-1, -1) at the top left to (1, 1).
    const QPointF centre(area.left() + area.width() * (0.22 + 1) / 2,
                         area.top() + area.height() * (-0.92 + 1) / 2);
    // An area of 400 by 800 puts the centre at (244, 32) with a radius of 1.35 * 400 = 540; pad
    // spread fills everything farther out with the last colour.
    QRadialGradient gradient(centre, 1.35 * qMin(area.width(), area.height()));
    gradient.setColorAt(0.0, QColor::fromRgba(0xFF1D55B2));
    gradient.setColorAt(0.28, QColor::fromRgba(0xFF12398B));
    gradient.setColorAt(0.67, QColor::fromRgba(0xFF0B2559));
    gradient.setColorAt(1.0, QColor::fromRgba(0xFF071633));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(area, gradient);

    // The caller's pen, brush and render hints come back at restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kStarColor));
    for (const Star& star : kStars) {
        const QPointF at(area.left() + area.width() * star.x, area.top() + area.height() * star.y);
        painter.drawEllipse(at, star.radius, star.radius);
    }
    painter.restore();
}

PlatformFamily VeltoraBackdrop::family() const {
    // A family given to the constructor wins; otherwise the theme is asked at each paint, so a
    // theme change shows at the next one.
    return m_family.value_or(currentVeltoraTheme().family);
}

void VeltoraBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (family() == PlatformFamily::Apple) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    paintNightSky(painter, QRectF(rect()));
}

}  // namespace veltora
