/*
 * Draws a check box as a track with a round knob, choosing colours and knob side from the checked
 * state at each paint, while QCheckBox keeps the state and handles input.
 */
#include "app/design_system/toggle_switch.h"

#include "app/design_system/veltora_theme.h"

#include <QPainter>

namespace veltora {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the fixed size of 52 by 32 the track spans x 2 to 50 and is 24 high, so its radius is 12
    // and the knob 16 wide; the knob starts at x 6 when off and at 50 - 4 - 16 = 30 when on.
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? theme.primary : theme.surfaceVariant;
    QColor knob = isChecked() ? theme.onPrimary : theme.outline;
    if (!isEnabled()) {
        fill.setAlphaF(0.38);
        knob.setAlphaF(0.38);
    }
    painter.setPen(isChecked() ? Qt::NoPen : QPen(theme.outline, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knobSize = track.height() - 8;
    const qreal x = isChecked() ? track.right() - 4 - knobSize : track.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(QRectF(x, track.top() + 4, knobSize, knobSize));
    if (hasFocus()) {
        painter.setPen(QPen(theme.primary, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), radius + 2, radius + 2);
    }
}

}  // namespace veltora
