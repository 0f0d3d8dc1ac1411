/*
 * Makes the gap between a button's icon and label part of the icon: setLabelledIcon wraps the icon
 * in an engine that paints it into a box widened by the gap, and sets the button's icon size to
 * that box.
 */
#include "app/design_system/labelled_icon.h"

#include <QAbstractButton>
#include <QIconEngine>
#include <QPainter>

namespace veltora {

namespace {

// Draws the icon at the leading edge of a box that is `gap` units wider than it.
class GapIconEngine final : public QIconEngine {
public:
    GapIconEngine(QIcon icon, int size, int gap, bool rightToLeft)
        : m_icon(std::move(icon)), m_size(size), m_gap(gap), m_rightToLeft(rightToLeft) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // With size 20 and gap 8 the box is 28 by 20, so side is 20; x is 0 left to right and 27 +
        // 1 - 20 = 8 right to left, as QRect::right() is left + width - 1.
        const int side = std::min(rect.height(), rect.width() - m_gap);
        const int x = m_rightToLeft ? rect.right() + 1 - side : rect.left();
        m_icon.paint(painter, QRect(x, rect.top() + (rect.height() - side) / 2, side, side), Qt::AlignCenter,
                     mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap canvas(size * scale);
        // The canvas holds size * scale device pixels; the ratio lets paint() work in logical
        // units.
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return canvas;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GapIconEngine(m_icon, m_size, m_gap, m_rightToLeft); }

private:
    QIcon m_icon;
    int m_size;
    int m_gap;
    bool m_rightToLeft;
};

}  // namespace

void setLabelledIcon(QAbstractButton* button, const QIcon& icon, int size) {
    // Read once here: a later change of direction needs another call.
    const bool rightToLeft = button->layoutDirection() == Qt::RightToLeft;
    button->setIcon(QIcon(new GapIconEngine(icon, size, kIconLabelGap, rightToLeft)));
    button->setIconSize(QSize(size + kIconLabelGap, size));
}

}  // namespace veltora
