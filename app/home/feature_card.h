#pragma once

#include "app/design_system/appearance_cross_fade.h"
#include "app/design_system/veltora_theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QString>
#include <chrono>

class QVariantAnimation;

namespace veltora {

enum class Emphasis { Normal, Emphasised };

// An accent colour in its two looks: the light one must read on white, the dark one on near-black.
struct FeatureAccent {
    QColor light;
    QColor dark;
    QColor in(Brightness brightness) const { return brightness == Brightness::Light ? light : dark; }
};

// One card of the Home grid: an accent-tinted icon, an outward arrow, the title on one line and
// the description on at most two. The whole card is one button. It grows a little while the
// pointer is over it and shrinks while pressed, animated unless the desktop asks for less motion.
class FeatureCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kHoverScale = 1.02;
    static constexpr qreal kPressedScale = 0.98;
    static constexpr std::chrono::milliseconds kScaleDuration{180};
    // Room around the card, inside the widget, for its hover growth to draw into: the widget
    // clips, so the grid places the widget this much larger than the card it shows.
    static constexpr QMargins kHoverRoom{6, 3, 6, 3};

    FeatureCard(QString symbol, FeatureAccent accent, Emphasis emphasis, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    void setBrightness(Brightness brightness);
    Brightness brightness() const { return m_brightness; }
    void setMotion(Motion motion) { m_motion = motion; }

    Emphasis emphasis() const { return m_emphasis; }
    QColor accentColor() const { return m_accent.in(m_brightness); }
    QString symbol() const { return m_symbol; }
    bool isHovered() const { return m_hovered; }
    // The scale drawn now, and the one it is heading for.
    qreal scale() const { return m_scale; }
    qreal targetScale() const;
    QVariantAnimation* scaleAnimation() const { return m_animation; }

    // Title and description joined by a full-width comma, as screen readers announce the card.
    static QString accessibleLabel(const QString& title, const QString& description);

    QSize sizeHint() const override;
    // The card as drawn at rest, in the parent's coordinates.
    QRect cardGeometry() const { return geometry().marginsRemoved(kHoverRoom); }
    // Hover from where the pointer is now: content scrolled under a still pointer sends no leave.
    void followCursor();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followPointer();
    QRectF cardRect() const;

    QString m_symbol;
    FeatureAccent m_accent;
    Emphasis m_emphasis;
    QString m_title;
    QString m_description;
    Brightness m_brightness{Brightness::Light};
    Motion m_motion{Motion::Allowed};
    bool m_hovered{false};
    qreal m_scale{1.0};
    qreal m_heading{1.0};
    QVariantAnimation* m_animation;
};

}  // namespace veltora
