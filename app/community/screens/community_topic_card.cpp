/*
 * Paints a fixed-height, clickable row by hand: a rounded card, two shortened lines of text and a
 * chevron. The full strings are kept from construction on, while the shortened ones are a cache
 * keyed by text width. Painting and shownTitle() both go through fitLines(), which refills that
 * cache when the width has changed. A font change empties the cache; hover events flip a flag and
 * ask for a repaint.
 */
#include "app/community/screens/community_topic_card.h"

#include "app/design_system/elided_line.h"
#include "app/design_system/veltora_theme.h"
#include "symbols/system_symbol.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace veltora {

namespace {

constexpr int kHeight = 68;
constexpr int kPadding = 16;
constexpr int kChevron = 20;
constexpr int kTitlePixels = 15;
constexpr int kSubtitlePixels = 12;

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The three paddings lie left of the text, between text and chevron, and right of the chevron. A
// card 480 wide leaves 480 - 48 - 20 = 412 pixels. Eliding and painting must share this width, or
// the text would be cut at the wrong place.
int textWidthOf(int cardWidth) {
    return cardWidth - 3 * kPadding - kChevron;
}

}  // namespace

CommunityTopicCard::CommunityTopicCard(QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
    setObjectName("communityTopicCard");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_subtitle.isEmpty() ? m_title : m_title + QStringLiteral(", ") + m_subtitle);
    setToolTip(tooltipExcerpt(m_title));
}

void CommunityTopicCard::fitLines() const {
    const int textWidth = textWidthOf(width());
    // Width is the whole cache key, so anything else that alters the fit has to reset
    // m_fittedWidth itself, as changeEvent() does.
    if (m_fittedWidth == textWidth) {
        return;
    }
    m_fittedWidth = textWidth;
    m_shownTitle = elidedLine(QFontMetrics(sized(font(), kTitlePixels, QFont::DemiBold)), m_title, textWidth);
    m_shownSubtitle =
        elidedLine(QFontMetrics(sized(font(), kSubtitlePixels, QFont::Normal)), m_subtitle, textWidth);
}

QString CommunityTopicCard::shownTitle() const {
    fitLines();
    return m_shownTitle;
}

QSize CommunityTopicCard::sizeHint() const {
    return {480, kHeight};
}

QSize CommunityTopicCard::minimumSizeHint() const {
    return {160, kHeight};
}

void CommunityTopicCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_fittedWidth = -1;
    }
    QAbstractButton::changeEvent(event);
}

void CommunityTopicCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CommunityTopicCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CommunityTopicCard::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The outline is centred on its path, so half a pixel of inset keeps a one-pixel line whole
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, theme.cardRadius * 0.7, theme.cardRadius * 0.7);
    QColor fill = theme.cardFill;
    if (m_hovered || isDown()) {
        // lighter() takes a percentage: 130 brightens a dark card, while 97, being under 100,
        // slightly darkens a light one.
        fill = fill.lighter(theme.isDark() ? 130 : 97);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(theme.cardBorder, theme.cardBorderWidth));
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(theme.focusRing, 2));
        // The ring sits 2 pixels further in, and its radius shrinks by the same 2 so that its
        // corners run parallel to the card's.
        painter.drawRoundedRect(card.adjusted(2, 2, -2, -2), theme.cardRadius * 0.7 - 2,
                                theme.cardRadius * 0.7 - 2);
    }

    fitLines();
    const int textWidth = textWidthOf(width());
    const QFont titleFont = sized(font(), kTitlePixels, QFont::DemiBold);
    const QFont subtitleFont = sized(font(), kSubtitlePixels, QFont::Normal);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Both lines are centred as one block. With line heights of 18 and 14 it is 18 + 4 + 14 = 36
    // high, so it starts at (68 - 36) / 2 = 16.
    const int block = titleMetrics.height() + 4 + subtitleMetrics.height();
    const int top = (height() - block) / 2;

    painter.setFont(titleFont);
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(kPadding, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_shownTitle);
    painter.setFont(subtitleFont);
    painter.setPen(theme.onSurfaceVariant);
    painter.drawText(QRect(kPadding, top + titleMetrics.height() + 4, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_shownSubtitle);

    const QPixmap chevron =
        symbolPixmap(QStringLiteral("chevron.right"), theme.onSurfaceVariant, kChevron, devicePixelRatioF());
    painter.drawPixmap(QPoint(width() - kPadding - kChevron, (height() - kChevron) / 2), chevron);
}

}  // namespace veltora
