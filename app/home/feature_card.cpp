/*
 * Paints a Home card by hand as one button and animates its size. event() records hover, lets
 * QAbstractButton update its pressed state, then calls followPointer(), which moves the scale
 * towards targetScale(). Animation ticks write m_scale and request a repaint, and paintEvent()
 * draws everything through that scale. followCursor() enters the same path without an event. Texts
 * are kept whole and fitted to the card only while painting.
 */
#include "app/home/feature_card.h"

#include "app/design_system/cjk_line_breaks.h"
#include "symbols/system_symbol.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace veltora {

namespace {

constexpr qreal kPadding = 18;
constexpr qreal kIconBox = 40;
constexpr qreal kIconRadius = 12;
constexpr int kIconSize = 22;
constexpr int kArrowSize = 18;
constexpr int kTitlePixels = 17;
constexpr int kDescriptionPixels = 13;
constexpr int kDescriptionLines = 2;
constexpr qreal kTitleGap = 14;
constexpr qreal kDescriptionGap = 4;

// The text in at most `maxLines` lines of `width`, the last one cut with an ellipsis when more
// would follow.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList lines;
    // Text that CjkLineBreaks handles is measured with the same font it is drawn in; anything else
    // falls through to QTextLayout below.
    if (const auto breaks = CjkLineBreaks::of(text)) {
        const QFontMetricsF metrics(font);
        const QList<TextLineSpan> spans = breaks->lines(
            width, [&](QStringView piece) { return metrics.horizontalAdvance(piece.toString()); });
        for (qsizetype i = 0; i < spans.size() && lines.size() < maxLines; ++i) {
            if (lines.size() == maxLines - 1) {
                // The last allowed line takes all the remaining text, not just its own span, so
                // elidedText() adds an ellipsis exactly when that rest is too wide. With two lines
                // and three spans, the second line starts at span 1 and is cut.
                lines.append(metrics.elidedText(text.mid(spans.at(i).start), Qt::ElideRight, width));
            } else {
                lines.append(text.mid(spans.at(i).start, spans.at(i).length).trimmed());
            }
        }
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, but splits a word that is wider than the line instead
    // of letting it run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width has to be set before textLength() is read and before the next line is created,
        // as it decides how much text this line takes.
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        if (last) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
        } else {
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

// Takes the font by value so it can resize its own copy. paintEvent() uses it both to reserve the
// text height and to step between lines, which keeps the two in agreement.
QFontMetricsF descriptionMetricsFor(QFont font) {
    font.setPixelSize(kDescriptionPixels);
    return QFontMetricsF(font);
}

}  // namespace

FeatureCard::FeatureCard(QString symbol, FeatureAccent accent, Emphasis emphasis, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_accent(std::move(accent))
    , m_emphasis(emphasis)
    , m_animation(new QVariantAnimation(this)) {
    // Makes Qt send the HoverEnter and HoverLeave events that event() listens for.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(int(kScaleDuration.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each tick stores the scale, so m_scale is what is on screen even when an animation is
    // stopped halfway.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
}

void FeatureCard::setTexts(const QString& title, const QString& description) {
    m_title = title;
    m_description = description;
    setText(title);
    setAccessibleName(accessibleLabel(title, description));
    update();
}

void FeatureCard::setBrightness(Brightness brightness) {
    if (brightness == m_brightness) {
        return;
    }
    m_brightness = brightness;
    update();
}

QString FeatureCard::accessibleLabel(const QString& title, const QString& description) {
    return title + QStringLiteral("，") + description;
}

// Pressed wins over hovered: a card held down under the pointer goes to 0.98, and back to 1.02 on
// release if the pointer is still over it.
qreal FeatureCard::targetScale() const {
    if (isDown()) {
        return kPressedScale;
    }
    return m_hovered ? kHoverScale : 1.0;
}

QSize FeatureCard::sizeHint() const {
    // The card's 280 by 182 plus the hover room on each side, so the widget asks for 292 by 188.
    return QSize(280, 182).grownBy(kHoverRoom);
}

bool FeatureCard::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            m_hovered = true;
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            // A card hidden under the pointer drops its hover here, so it does not depend on a
            // leave event to shrink back.
            m_hovered = false;
            break;
        default:
            break;
    }
    // The base class must run first, because targetScale() reads isDown(), which the base class
    // changes while handling the press or release.
    const bool handled = QAbstractButton::event(event);
    // Press and release arrive through the button's own handlers; whatever changed, follow it.
    followPointer();
    return handled;
}

void FeatureCard::followPointer() {
    const qreal target = targetScale();
    // Compares with the scale being headed for, not the one drawn. This runs after every event,
    // including those that arrive mid-animation, and would otherwise restart the animation each
    // time.
    if (qFuzzyCompare(target, m_heading)) {
        return;
    }
    m_heading = target;
    m_animation->stop();
    // With reduced motion, or when nobody can see the card, the scale jumps straight to its
    // target.
    if (m_motion == Motion::Reduced || !isVisible()) {
        m_scale = target;
        update();
        return;
    }
    // Starts from the scale drawn now, so a turn midway does not jump: a press at 1.01 on the way
    // up runs from 1.01 to 0.98.
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

QRectF FeatureCard::cardRect() const {
    return QRectF(rect().marginsRemoved(kHoverRoom));
}

void FeatureCard::followCursor() {
    // Tests the whole widget, so the hover room around the card counts as hovered too, matching
    // the area that enter and leave events cover.
    m_hovered = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    followPointer();
}

void FeatureCard::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const bool dark = m_brightness == Brightness::Dark;
    const QColor accent = accentColor();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card = cardRect();
    // Scales about the card's centre. At 1.02 a card of 280 by 182 grows 2.8 pixels on the left
    // and right and 1.82 at top and bottom, within the 6 and 3 that kHoverRoom leaves before the
    // widget clips.
    painter.translate(card.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-card.center());

    QColor fill = theme.cardFill;
    if (dark && m_emphasis == Emphasis::Emphasised) {
        fill = fill.lighter(135);
    }
    QColor border = theme.cardBorder;
    if (m_emphasis == Emphasis::Emphasised) {
        border = accent;
        border.setAlphaF(dark ? 0.55f : 0.45f);
    }
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), theme.cardRadius, theme.cardRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, theme.cardBorderWidth));
    painter.drawPath(shape);
    if (hasFocus()) {
        // The focus ring sits 2 pixels inside the card, and its radius is smaller by the same 2 so
        // the corners stay parallel to the border.
        painter.setPen(QPen(theme.primary, 2));
        painter.drawRoundedRect(card.adjusted(2, 2, -2, -2), theme.cardRadius - 2, theme.cardRadius - 2);
    }

    const QRectF inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF iconBox(inner.topLeft(), QSizeF(kIconBox, kIconBox));
    QColor tint = accent;
    tint.setAlphaF(dark ? 0.18f : 0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(iconBox, kIconRadius, kIconRadius);
    const qreal ratio = devicePixelRatioF();
    const QPixmap icon = symbolPixmap(m_symbol, accent, kIconSize, ratio);
    // Centres the icon in its box: 22 in 40 leaves 9 pixels on each side.
    painter.drawPixmap(
        QPointF(iconBox.center().x() - kIconSize / 2.0, iconBox.center().y() - kIconSize / 2.0), icon);

    const QPixmap arrow =
        symbolPixmap(QStringLiteral("arrow.up.right"), theme.onSurfaceVariant, kArrowSize, ratio);
    painter.drawPixmap(QPointF(inner.right() - kArrowSize, inner.top()), arrow);

    QFont titleFont = font();
    titleFont.setPixelSize(kTitlePixels);
    titleFont.setBold(true);
    const QFontMetricsF titleMetrics(titleFont);
    // Title and description sit at the foot of the card, whatever its height.
    const qreal textHeight = titleMetrics.height() + kDescriptionGap +
                             kDescriptionLines * descriptionMetricsFor(font()).lineSpacing();
    // The height always reserves two description lines, so titles on cards of equal height line up
    // even where a description needs one. On a low card the first argument wins and keeps the
    // title 14 pixels below the icon box instead of over it.
    const qreal titleTop = std::max(iconBox.bottom() + kTitleGap, inner.bottom() - textHeight);
    painter.setFont(titleFont);
    painter.setPen(theme.onSurface);
    const QRectF titleRect(inner.left(), titleTop, inner.width(), titleMetrics.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, inner.width()));

    QFont descriptionFont = font();
    descriptionFont.setPixelSize(kDescriptionPixels);
    const QFontMetricsF descriptionMetrics = descriptionMetricsFor(font());
    painter.setFont(descriptionFont);
    painter.setPen(theme.onSurfaceVariant);
    qreal y = titleRect.bottom() + kDescriptionGap;
    // Wrapped with the very font and width used for drawing; a different one here would let lines
    // overrun the card or be cut too early.
    for (const QString& line : wrapped(m_description, descriptionFont, inner.width(), kDescriptionLines)) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), descriptionMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += descriptionMetrics.lineSpacing();
    }
}

}  // namespace veltora
