#include "host/security/privacy_cover.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

namespace veltora::host {

namespace {

// Strong enough that six digits in the largest type of the app turn into a smear.
constexpr qreal kBlurRadius = 48.0;
// The frost over the blur, and the whole panel where no picture could be taken.
const QColor kFrostLight{236, 239, 244, 170};
const QColor kFrostDark{28, 30, 36, 170};
const QColor kPanelLight{226, 230, 236};
const QColor kPanelDark{36, 38, 44};

bool darkPalette(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

QImage blurred(const QPixmap& source) {
    QGraphicsScene scene;
    auto* item = scene.addPixmap(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(kBlurRadius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    scene.render(&painter, QRectF(),
                 QRectF(QPointF(0, 0), QSizeF(source.size()) / source.devicePixelRatio()));
    return out;
}

}  // namespace

PrivacyCover::PrivacyCover(QWidget* window) : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("privacyCover"));
    setAccessibleName(tr("Privacy cover"));
    // The cover is opaque: nothing of the content may shine through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

void PrivacyCover::showCover() {
    if (!m_window) {
        return;
    }
    setGeometry(m_window->rect());
    captureContent();
    raise();
    show();
    update();
}

void PrivacyCover::hideCover() {
    hide();
    // The picture of the content is itself sensitive: keep it no longer than it is shown.
    m_blurred = QImage();
}

void PrivacyCover::captureContent() {
    // Already covering: a new picture would be a picture of the cover.
    if (!isHidden() || !m_window) {
        return;
    }
    m_blurred = QImage();
    if (m_window->size().isEmpty()) {
        return;
    }
    const QPixmap content = m_window->grab();
    if (content.isNull()) {
        return;
    }
    m_blurred = blurred(content);
}

void PrivacyCover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = darkPalette(this);
    painter.fillRect(rect(), dark ? kPanelDark : kPanelLight);
    if (!m_blurred.isNull()) {
        painter.drawImage(rect(), m_blurred);
    }
    painter.fillRect(rect(), dark ? kFrostDark : kFrostLight);
}

bool PrivacyCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        raise();
    }
    // A child added later would otherwise sit above the cover.
    if (watched == m_window && event->type() == QEvent::ChildAdded && isVisible()) {
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltora::host
