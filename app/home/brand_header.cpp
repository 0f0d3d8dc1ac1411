#include "app/home/brand_header.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kWideTitlePixels = 34;
constexpr int kNarrowTitlePixels = 28;
constexpr int kTaglinePixels = 15;

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

BrandHeader::BrandHeader(QWidget* parent)
    : QWidget(parent), m_logo(new QLabel(this)), m_name(new QLabel(this)), m_tagline(new QLabel(this)) {
    setObjectName(QStringLiteral("brandHeader"));
    m_logo->setObjectName(QStringLiteral("brandLogo"));
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setObjectName(QStringLiteral("brandName"));
    m_name->setAccessibleName(QString());
    m_tagline->setObjectName(QStringLiteral("brandTagline"));
    m_tagline->setWordWrap(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_logo);
    column->addSpacing(4);
    column->addWidget(m_name);
    column->addWidget(m_tagline);
    setSize(HomeWidth::Wide, m_logoSide);
}

void BrandHeader::setTexts(const QString& appName, const QString& tagline) {
    m_logo->setAccessibleName(appName);
    m_name->setText(appName);
    m_name->setAccessibleName(appName);
    m_tagline->setText(tagline);
    m_tagline->setAccessibleName(tagline);
}

void BrandHeader::setSize(HomeWidth size, int logoSide) {
    m_size = size;
    m_logoSide = logoSide;
    QFont title = m_name->font();
    title.setPixelSize(size == HomeWidth::Wide ? kWideTitlePixels : kNarrowTitlePixels);
    title.setBold(true);
    m_name->setFont(title);
    QFont tagline = m_tagline->font();
    tagline.setPixelSize(kTaglinePixels);
    m_tagline->setFont(tagline);
    drawLogo();
}

void BrandHeader::setColors(const QColor& title, const QColor& tagline) {
    setColor(m_name, title);
    setColor(m_tagline, tagline);
}

void BrandHeader::drawLogo() {
    const int side = m_logoSide;
    m_logo->setFixedSize(side, side);
    const qreal ratio = devicePixelRatioF();
    QPixmap image(QString::fromLatin1(kLogoPath));
    if (image.isNull()) {
        m_logo->setPixmap({});
        return;
    }
    // The image keeps its proportions inside the square.
    QPixmap fitted = image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    m_logo->setPixmap(fitted);
}

}  // namespace veltora
