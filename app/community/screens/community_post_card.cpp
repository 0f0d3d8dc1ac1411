/*
 * Shows one post as a card: author line, selectable body and one label per image address. The
 * constructor makes all the labels before it asks for images, because showImage finds its targets
 * among them, whether called by the loader's ready signal or directly. A locale change rewrites
 * the author line only. Theme colours reach the author label through restyle, while the card's
 * fill and border are read again at each paint.
 */
#include "app/community/screens/community_post_card.h"

#include "app/community/native_content_label.h"
#include "app/community/screens/community_image_loader.h"
#include "app/design_system/veltora_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kAuthorPixels = 12;
constexpr int kBodyPixels = 14;
// Images are shown no wider than a reading column.
constexpr int kImageMaxWidth = 640;

}  // namespace

CommunityPostCard::CommunityPostCard(CommunityPost post, CommunityImageLoader* images, const AppLocale& locale,
                                     QWidget* parent)
    : QFrame(parent), m_post(std::move(post)), m_author(new QLabel(this)), m_body(new QLabel(this)) {
    setObjectName("communityPostCard");
    // With Maximum the height hint is an upper limit, so spare room in a layout does not stretch
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    m_author->setObjectName("communityPostAuthor");
    m_author->setTextFormat(Qt::PlainText);
    QFont authorFont = m_author->font();
    authorFont.setPixelSize(kAuthorPixels);
    authorFont.setWeight(QFont::DemiBold);
    m_author->setFont(authorFont);
    column->addWidget(m_author);

    m_body->setObjectName("communityPostBody");
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A click gives the body focus, which selecting by keyboard needs, while Tab passes over it.
    m_body->setFocusPolicy(Qt::ClickFocus);
    QFont bodyFont = m_body->font();
    bodyFont.setPixelSize(kBodyPixels);
    m_body->setFont(bodyFont);
    m_body->setText(m_post.body);
    column->addWidget(m_body);

    for (const QUrl& url : m_post.images) {
        auto* label = new QLabel(this);
        label->setObjectName("communityPostImage");
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setProperty("imageUrl", url);
        label->hide();
        column->addWidget(label);
        m_imageLabels.append(label);
    }
    if (images && !m_post.images.isEmpty()) {
        // Connected before the requests, so a signal sent during request() is not missed.
        connect(images, &CommunityImageLoader::ready, this, &CommunityPostCard::showImage);
        for (const QUrl& url : m_post.images) {
            images->request(url);
            // An image the loader already holds is shown at once rather than left waiting for a
            // signal.
            if (images->state(url) == CommunityImageLoader::State::Loaded) {
                showImage(url, images->image(url));
            }
        }
    }
    setLocale(locale);
    restyle();
}

void CommunityPostCard::setLocale(const AppLocale& locale) {
    // Built from the stored post each time, so repeated calls do not pile up the seed label.
    QString line = m_post.displayName;
    if (m_post.seedContent) {
        line += QStringLiteral(" · ") + nativeContentLabel(locale, NativeContentKey::Seed);
    }
    m_author->setText(line);
}

void CommunityPostCard::showImage(const QUrl& url, const QImage& image) {
    // The loader may report addresses of other cards, which match no label here. The loop does not
    // stop at a match, since a post may list one address twice.
    for (QLabel* label : m_imageLabels) {
        if (label->property("imageUrl").toUrl() != url) {
            continue;
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        const qreal ratio = devicePixelRatioF();
        // The limit is in logical pixels: at ratio 2 a 2000 pixel wide image is scaled to 1280 and
        // shows 640 wide, while a 600 pixel one is left alone and shows 300 wide.
        if (pixmap.width() > kImageMaxWidth * ratio) {
            pixmap = pixmap.scaledToWidth(int(kImageMaxWidth * ratio), Qt::SmoothTransformation);
        }
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap);
        label->show();
    }
}

void CommunityPostCard::restyle() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    // HexArgb keeps the colour's alpha, which the default name() would drop.
    m_author->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme.onSurfaceVariant.name(QColor::HexArgb)));
}

bool CommunityPostCard::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        restyle();
    }
    return QFrame::event(event);
}

void CommunityPostCard::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = theme.cardRadius * 0.7;
    // The half-pixel inset keeps a border of width 1 wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, theme.cardFill);
    painter.setPen(QPen(theme.cardBorder, theme.cardBorderWidth));
    painter.drawPath(shape);
}

}  // namespace veltora
