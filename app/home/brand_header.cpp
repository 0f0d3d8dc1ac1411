/*
 * Shows the brand block of Home as a column of logo, app name and tagline. The logo picture is cut
 * down to its emblem once and then rescaled by drawLogo() whenever setSize() is called. Texts,
 * sizes and colours arrive through separate setters that do not depend on each other's order; the
 * constructor applies only a default size.
 */
#include "app/home/brand_header.h"

#include "app/design_system/wrapping_label.h"
#include "app/home/label_color.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kWideTitlePixels = 34;
constexpr int kNarrowTitlePixels = 28;
constexpr int kTaglinePixels = 15;

// Only an alpha of exactly 0 counts as clear, so one faint antialiased pixel keeps a column part
// of the emblem.
bool columnIsClear(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0) {
            return false;
        }
    }
    return true;
}

// The logo is the emblem followed by the word mark. The square shows the emblem alone (up to the
// first clear column after it): the name is set in type right below.
QPixmap emblem() {
    // Runs on the first call only, and later calls share the result, even a null one. A QPixmap
    // needs the application object, so that call must not come before it exists.
    static const QPixmap cut = [] {
        const QImage image =
            QImage(QString::fromLatin1(BrandHeader::kLogoPath)).convertToFormat(QImage::Format_ARGB32);
        // A picture no wider than tall has no word mark beside the emblem and is used whole. A
        // failed load leaves here as a null pixmap, which drawLogo() checks for.
        if (image.isNull() || image.width() <= image.height()) {
            return QPixmap::fromImage(image);
        }
        // Clear columns before the emblem must not end the search. With paint in columns 10 to 89
        // and column 90 clear, the copy is 90 wide and keeps its left margin.
        bool seen = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool clear = columnIsClear(image, x);
            if (!clear) {
                seen = true;
            } else if (seen) {
                return QPixmap::fromImage(image.copy(0, 0, x, image.height()));
            }
        }
        return QPixmap::fromImage(image);
    }();
    return cut;
}

}  // namespace

BrandHeader::BrandHeader(QWidget* parent)
    : QWidget(parent)
    , m_logo(new QLabel(this))
    , m_name(new QLabel(this))
    , m_tagline(new WrappingLabel(this)) {
    setObjectName(QStringLiteral("brandHeader"));
    m_logo->setObjectName(QStringLiteral("brandLogo"));
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setObjectName(QStringLiteral("brandName"));
    m_name->setAccessibleName(QString());
    m_tagline->setObjectName(QStringLiteral("brandTagline"));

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
    // Only the app name follows the width class, at 34 or 28 pixels; the tagline stays at 15.
    title.setPixelSize(size == HomeWidth::Wide ? kWideTitlePixels : kNarrowTitlePixels);
    title.setBold(true);
    m_name->setFont(title);
    QFont tagline = m_tagline->font();
    tagline.setPixelSize(kTaglinePixels);
    m_tagline->setFont(tagline);
    drawLogo();
}

void BrandHeader::setColors(const QColor& title, const QColor& tagline) {
    setLabelColor(m_name, title);
    setLabelColor(m_tagline, tagline);
}

void BrandHeader::drawLogo() {
    const int side = m_logoSide;
    // Set before the null check, so the logo keeps its square in the column even without a
    // picture.
    m_logo->setFixedSize(side, side);
    const qreal ratio = devicePixelRatioF();
    const QPixmap image = emblem();
    if (image.isNull()) {
        m_logo->setPixmap({});
        return;
    }
    // Scales to physical pixels and then tags the ratio: a side of 48 at ratio 2 gives at most 96
    // pixels, shown as 48 and sharp.
    QPixmap fitted = image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    m_logo->setPixmap(fitted);
}

}  // namespace veltora
