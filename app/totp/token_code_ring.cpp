#include "app/totp/token_code_ring.h"

#include "app/design_system/veltora_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace veltora {

namespace {

constexpr qreal kStroke = 12;
// Room outside the ring for the focus ring, with a gap, so focus shows also against a full ring.
constexpr qreal kFocusRoom = 6;

// The code as a screen reader should say it: one digit at a time, then the time it has left.
// Both are read when asked; only a new code is announced.
class TokenCodeRingAccessible final : public QAccessibleWidget {
public:
    explicit TokenCodeRingAccessible(TokenCodeRing* ring)
        : QAccessibleWidget(ring, QAccessible::StaticText) {}

    QString text(QAccessible::Text which) const override {
        auto* ring = static_cast<TokenCodeRing*>(widget());
        switch (which) {
            case QAccessible::Name:
                return ring->spokenCode();
            case QAccessible::Description:
                return ring->secondsText();
            default:
                return QAccessibleWidget::text(which);
        }
    }
};

QAccessibleInterface* codeRingAccessibleFactory(const QString&, QObject* object) {
    if (auto* ring = qobject_cast<TokenCodeRing*>(object)) {
        return new TokenCodeRingAccessible(ring);
    }
    return nullptr;
}

}  // namespace

TokenCodeRing::TokenCodeRing(QWidget* parent) : QWidget(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(codeRingAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("codeRing"));
    // Reachable by Tab, so a keyboard user can have the code read out.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    // The ring stands on a card of one solid colour and paints that colour itself, so a tick
    // repaints this square only, not the card, the page and the backdrop beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TokenCodeRing::setCode(const QString& code, int secondsRemaining, int periodSeconds) {
    periodSeconds = std::max(1, periodSeconds);
    if (code == m_code && secondsRemaining == m_secondsRemaining && periodSeconds == m_periodSeconds) {
        return;
    }
    const bool newCode = code != m_code;
    m_code = code;
    m_secondsRemaining = secondsRemaining;
    m_periodSeconds = periodSeconds;
    if (newCode) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

qreal TokenCodeRing::filledFraction() const {
    return std::clamp(static_cast<qreal>(m_secondsRemaining) / m_periodSeconds, 0.0, 1.0);
}

QString TokenCodeRing::groupedCode(const QString& code) {
    if (code.size() <= 3) {
        return code;
    }
    return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QString TokenCodeRing::codeText() const {
    return groupedCode(m_code);
}

QString TokenCodeRing::spokenCode() const {
    QStringList digits;
    for (const QChar digit : m_code) {
        digits << QString(digit);
    }
    return digits.join(QLatin1Char(' '));
}

QString TokenCodeRing::secondsText() const {
    return QString::number(m_secondsRemaining) + QLatin1Char('s');
}

QRectF TokenCodeRing::ringRect() const {
    const qreal side = std::min(width(), height()) - kStroke - 2 * kFocusRoom;
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

// The card's colour, the empty track and the code change once a step at most: drawn once into a
// pixmap, while a tick adds only the filled arc and the seconds.
const QPixmap& TokenCodeRing::face(const VeltoraTheme& theme) {
    const Face key{m_code,
                   size(),
                   devicePixelRatioF(),
                   theme.cardFill.rgba(),
                   theme.surfaceVariant.rgba(),
                   theme.onSurface.rgba(),
                   font()};
    if (m_face && m_face->key == key) {
        return m_face->pixmap;
    }
    QPixmap pixmap(size() * key.pixelRatio);
    pixmap.setDevicePixelRatio(key.pixelRatio);
    pixmap.fill(theme.cardFill);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = ringRect();
    painter.setPen(QPen(theme.surfaceVariant, kStroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);

    QFont codeFont = font();
    codeFont.setPixelSize(static_cast<int>(ring.width() * 0.19));
    codeFont.setWeight(QFont::DemiBold);
    codeFont.setStyleHint(QFont::Monospace);
    codeFont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono")});
    painter.setFont(codeFont);
    painter.setPen(theme.onSurface);
    const QRectF upper(ring.left(), ring.top(), ring.width(), ring.height() * 0.56);
    painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, codeText());
    painter.end();
    m_face = CachedFace{key, pixmap};
    return m_face->pixmap;
}

void TokenCodeRing::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QPixmap& background = face(theme);
    QPainter painter(this);
    painter.drawPixmap(0, 0, background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = ringRect();
    // From twelve o'clock, clockwise, the share of the step that is left.
    const int span = static_cast<int>(-filledFraction() * 360 * 16);
    painter.setPen(QPen(theme.primary, kStroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(ring, 90 * 16, span);

    QFont secondsFont = font();
    secondsFont.setPixelSize(static_cast<int>(ring.width() * 0.09));
    painter.setFont(secondsFont);
    painter.setPen(theme.onSurfaceVariant);
    const QRectF lower(ring.left(), ring.top() + ring.height() * 0.60, ring.width(), ring.height() * 0.2);
    painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, secondsText());
    if (hasFocus()) {
        painter.setPen(QPen(theme.focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

}  // namespace veltora
