/*
 * Measures and paints the rows of the block list and lays a label over a text row whose words are
 * to be selected. sizeHint() and paint() work from the same paddings, fonts, column width and grid
 * helpers, so a changed padding or width has to reach both or text is cut off. Measured heights
 * are kept per block in m_heights and hold for a single column width; picture rows are answered
 * from the image loader's state. createEditor() notes the labelled row in m_editing, which paint()
 * checks so as not to draw running text under the label.
 */
#include "app/public_content/museum_block_delegate.h"

#include "app/design_system/cjk_line_breaks.h"
#include "app/design_system/veltora_theme.h"
#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_image_loader.h"
#include "symbols/system_symbol.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace veltora {

namespace {

using RowKind = MuseumBlockModel::RowKind;

constexpr int kTextPadding = 6;
constexpr int kHeadingTop = 16;
constexpr int kHeadingPixels = 24;
constexpr int kCardGap = 5;
constexpr int kCardPadding = 16;
constexpr int kChevronSize = 18;
constexpr int kImagePadding = 8;
constexpr int kCellPadding = 6;
// Larger tables are drawn as their text: a grid of them would be unreadable in the column.
constexpr int kMaxGridColumns = 12;
constexpr int kMaxGridRows = 300;

// A table block as rows of cells; a row of one cell (a caption) spans the grid.
struct Grid {
    QList<QStringList> rows;
    int columns{0};

    // Zero columns, as when the model is of another type or has no content, fails too, and the row
    // falls back to its text.
    bool drawable() const { return columns > 0 && columns <= kMaxGridColumns && rows.size() <= kMaxGridRows; }
    // The division rounds down: 700 pixels in 12 columns give 58 each and leave 4 at the right.
    int cellWidth(int width, qsizetype cellsInRow) const { return cellsInRow <= 1 ? width : width / columns; }
};

Grid gridOf(const QModelIndex& index) {
    Grid grid;
    const auto* model = qobject_cast<const MuseumBlockModel*>(index.model());
    if (!model || !model->content()) {
        return grid;
    }
    grid.rows = model->content()->tableRows(index.data(MuseumBlockModel::BlockIndexRole).toInt());
    for (const QStringList& row : std::as_const(grid.rows)) {
        grid.columns = std::max(grid.columns, int(row.size()));
    }
    return grid;
}

RowKind kindOf(const QModelIndex& index) {
    return index.data(MuseumBlockModel::KindRole).value<RowKind>();
}

const QWidget* viewportOf(const QStyleOptionViewItem& option) {
    // The viewport's width leaves out the scroll bar, which the view's own width includes.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view ? view->viewport() : option.widget;
}

}  // namespace

MuseumBlockDelegate::MuseumBlockDelegate(MuseumImageLoader* images, QObject* parent)
    : QStyledItemDelegate(parent), m_images(images) {}

QString MuseumBlockDelegate::drawnText(const QString& text) {
    if (text.size() <= kMaxDrawnCharacters) {
        return text;
    }
    // The cut text is one character longer than the limit. Measuring, painting and the label all
    // go through this function, so they agree on the text.
    return text.left(kMaxDrawnCharacters) + QChar(0x2026);
}

int MuseumBlockDelegate::columnWidth(const QWidget* view) const {
    // A missing view counts as kMaxColumnWidth wide, and the floor of 40 keeps a very narrow view
    // from giving a zero or negative width.
    const int available = (view ? view->width() : kMaxColumnWidth) - 2 * kSideMargin;
    return std::clamp(available, 40, kMaxColumnWidth);
}

QRect MuseumBlockDelegate::column(const QRect& row, const QWidget* view) const {
    const int width = columnWidth(view);
    // Centres the column, but no closer to the edge than the side margin: 700 pixels in a row of
    // 1000 start at 150 if the margin is smaller.
    const int left = row.left() + std::max(kSideMargin, (row.width() - width) / 2);
    return QRect(left, row.top(), width, row.height());
}

QFont MuseumBlockDelegate::fontFor(int kind, const QFont& base) const {
    QFont font = base;
    if (RowKind(kind) == RowKind::Heading) {
        font.setPixelSize(kHeadingPixels);
        font.setBold(true);
    }
    return font;
}

int MuseumBlockDelegate::textHeight(const QString& text, const QFont& font, int width) const {
    const QFontMetrics metrics(font);
    const QString drawn = withCjkLineBreaks(drawnText(text), QFontMetricsF(font), std::max(width, 1));
    // The rectangle's height is in effect unbounded, and its width is at least 1: a 40 pixel
    // column with 12 cells gives 3 each, which is -9 after the cell padding.
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 24), Qt::TextWordWrap, drawn).height();
}

int MuseumBlockDelegate::gridRowHeight(const QStringList& row, int cellWidth, const QFont& font) const {
    int height = 0;
    for (const QString& cell : row) {
        // The tallest cell sets the height of the whole row: if it needs 40 pixels, the row takes
        // 52.
        height = std::max(height, textHeight(cell, font, cellWidth - 2 * kCellPadding));
    }
    return height + 2 * kCellPadding;
}

void MuseumBlockDelegate::forgetSizes() {
    // Entries are found by block number alone, so this has to run when the content or the font
    // changes; a change of width is noticed by sizeHint() itself.
    m_heights.clear();
    m_heights.shrink_to_fit();
}

QSize MuseumBlockDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* view = viewportOf(option);
    const RowKind kind = kindOf(index);
    const int width = columnWidth(view);
    if (kind == RowKind::Image) {
        const QString url = index.data(MuseumBlockModel::ImageUrlRole).toString();
        // Measuring never fetches: only drawn pictures are asked for.
        const bool failed = m_images && m_images->failed(url);
        // A failed picture folds to no height, while one still on its way already has its full
        // height, so rows below do not move when it arrives.
        return QSize(width, failed ? 0 : kImageHeight + 2 * kImagePadding);
    }
    // An image's alt text row is measured afresh: its block's entry holds nothing else.
    const std::size_t block = std::size_t(index.data(MuseumBlockModel::BlockIndexRole).toInt());
    const bool cacheable = kind != RowKind::ImageAlt;
    // Wrapping depends on the width, so a new width makes all kept heights stale.
    if (width != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    // Zero stands for a block not measured yet.
    if (cacheable && block < m_heights.size() && m_heights[block] > 0) {
        return QSize(width, m_heights[block]);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFont font = fontFor(int(kind), option.font);
    int height = 0;
    switch (kind) {
        case RowKind::Link:
            // The text leaves 66 pixels free: 16 on the left, 16 before the chevron, 18 for it and
            // 16 after. In a 600 pixel column it wraps at 534. The same paddings lie around the
            // text in paint().
            height = textHeight(text, font, width - 3 * kCardPadding - kChevronSize) + 2 * kCardPadding +
                     2 * kCardGap;
            break;
        case RowKind::Heading:
            height = textHeight(text, font, width) + kHeadingTop + kTextPadding;
            break;
        case RowKind::Table:
            if (const Grid grid = gridOf(index); grid.drawable()) {
                height = 2 * kTextPadding;
                // Rows have different cell widths, a lone cell having the full width, so each is
                // measured by itself.
                for (const QStringList& row : grid.rows) {
                    height += gridRowHeight(row, grid.cellWidth(width, row.size()), font);
                }
                break;
            }
            height = textHeight(text, font, width) + 2 * kTextPadding;
            break;
        default:
            height = textHeight(text, font, width) + 2 * kTextPadding;
            break;
    }
    if (cacheable && height > 0) {
        if (block >= m_heights.size()) {
            const auto* model = qobject_cast<const MuseumBlockModel*>(index.model());
            // Makes room for the whole page at once, so the vector does not grow block by block as
            // rows are measured.
            const std::size_t blocks = model && model->content() ? std::size_t(model->content()->size()) : 0;
            m_heights.resize(std::max(block + 1, blocks), 0);
        }
        m_heights[block] = height;
    }
    return QSize(width, height);
}

void MuseumBlockDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const RowKind kind = kindOf(index);
    const QRect area = column(option.rect, viewportOf(option));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The current block of a focused list always shows its ring, chosen or not.
    const bool focused = (option.state & QStyle::State_HasFocus) != 0;

    if (kind == RowKind::Image) {
        const QString url = index.data(MuseumBlockModel::ImageUrlRole).toString();
        const bool ready = m_images && m_images->state(url) == MuseumImageLoader::State::Ready;
        const QImage image = ready ? m_images->image(url) : QImage();
        const QRect box = area.adjusted(0, kImagePadding, 0, -kImagePadding);
        // Until the picture is ready the row stays blank at the height sizeHint() reserved.
        if (!image.isNull()) {
            QSizeF shown = QSizeF(image.size()) / image.devicePixelRatio();
            // Fits the picture into the box in either direction: 400 by 200 in a box of 600 by 240
            // is drawn 480 by 240, enlarged, with the rest left free on the right.
            shown.scale(QSizeF(box.size()), Qt::KeepAspectRatio);
            painter->drawImage(QRectF(QPointF(box.left(), box.top()), shown), image);
        }
        if (focused) {
            painter->setPen(QPen(theme.primary, 2));
            painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 8, 8);
        }
        painter->restore();
        return;
    }

    const QString text = drawnText(index.data(Qt::DisplayRole).toString());
    painter->setFont(fontFor(int(kind), option.font));
    if (kind == RowKind::Link) {
        // The half pixel puts the centre of a one pixel border on a pixel, which keeps it sharp
        // under antialiasing.
        const QRectF card = QRectF(area.adjusted(0, kCardGap, 0, -kCardGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(card, theme.cardRadius, theme.cardRadius);
        painter->fillPath(shape, theme.cardFill);
        if (option.state & QStyle::State_MouseOver) {
            QColor wash = theme.primary;
            wash.setAlphaF(0.06f);
            painter->fillPath(shape, wash);
        }
        painter->setPen(focused ? QPen(theme.primary, 2) : QPen(theme.cardBorder, theme.cardBorderWidth));
        painter->drawPath(shape);
        const QRect textRect = card.toRect().adjusted(kCardPadding, kCardPadding,
                                                      -(2 * kCardPadding + kChevronSize), -kCardPadding);
        painter->setPen(theme.onSurface);
        painter->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                          withCjkLineBreaks(text, QFontMetricsF(painter->font()), textRect.width()));
        // Rendered at the device's pixel ratio, so the chevron is not scaled up on a dense screen.
        const QPixmap chevron = symbolPixmap(QStringLiteral("chevron.forward"), theme.onSurfaceVariant,
                                             kChevronSize, painter->device()->devicePixelRatioF());
        painter->drawPixmap(int(card.right()) - kCardPadding - kChevronSize,
                            int(card.center().y()) - kChevronSize / 2, chevron);
        painter->restore();
        return;
    }

    // updateEditorGeometry() uses these same insets, so the label lies exactly over the painted
    // text.
    const QRect textRect = kind == RowKind::Heading ? area.adjusted(0, kHeadingTop, 0, -kTextPadding)
                                                    : area.adjusted(0, kTextPadding, 0, -kTextPadding);
    if (kind == RowKind::Table) {
        if (const Grid grid = gridOf(index); grid.drawable()) {
            if (focused) {
                painter->setPen(QPen(theme.primary, 2));
                // The ring reaches 3 pixels above and below the text, within the 6 pixels of
                // kTextPadding.
                painter->drawRoundedRect(QRectF(textRect).adjusted(-4, -3, 4, 3), 6, 6);
            }
            int top = textRect.top();
            for (const QStringList& row : grid.rows) {
                const int cellWidth = grid.cellWidth(textRect.width(), row.size());
                // sizeHint() keeps only the sum of the row heights, so each is measured again
                // here.
                const int height = gridRowHeight(row, cellWidth, painter->font());
                for (qsizetype cell = 0; cell < row.size(); ++cell) {
                    const QRect box(textRect.left() + int(cell) * cellWidth, top, cellWidth, height);
                    painter->setPen(QPen(theme.cardBorder, 1));
                    painter->drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
                    painter->setPen(theme.onSurface);
                    painter->drawText(box.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding),
                                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, drawnText(row[cell]));
                }
                top += height;
            }
            painter->restore();
            return;
        }
    }
    if (focused) {
        painter->setPen(QPen(theme.primary, 2));
        painter->drawRoundedRect(QRectF(textRect).adjusted(-4, -3, 4, 3), 6, 6);
    }
    // The label's background is transparent, so text painted beneath it would show through.
    if (m_editing != index) {
        painter->setPen(theme.onSurface);
        // Japanese and Chinese break between phrases, as the app's labels do.
        painter->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          withCjkLineBreaks(text, QFontMetricsF(painter->font()), textRect.width()));
    }
    painter->restore();
}

QWidget* MuseumBlockDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const RowKind kind = kindOf(index);
    // Null tells the view to open no editor; a label over a link would take the mouse from the
    // list.
    if (kind == RowKind::Link || kind == RowKind::Image) {
        return nullptr;
    }
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("museumSelectableText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable with the mouse; the keyboard stays with the list, so the arrows go on moving from
    // block to block instead of moving a caret in the text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget))) {
        label->setFocusProxy(view);
    }
    label->setFont(fontFor(int(kind), option.font));
    label->setAutoFillBackground(false);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(currentVeltoraTheme().onSurface.name(QColor::HexArgb)));
    m_editing = index;
    // With the label gone paint() has to draw the row's text again.
    connect(label, &QObject::destroyed, this, [this] { m_editing = QPersistentModelIndex(); });
    return label;
}

void MuseumBlockDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* label = qobject_cast<QLabel*>(editor)) {
        // Cut like the painted text, so the label fits the height that was measured.
        label->setText(drawnText(index.data(Qt::DisplayRole).toString()));
        label->setAccessibleName(label->text());
    }
}

void MuseumBlockDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    const QRect area = column(option.rect, viewportOf(option));
    editor->setGeometry(kindOf(index) == RowKind::Heading ? area.adjusted(0, kHeadingTop, 0, -kTextPadding)
                                                          : area.adjusted(0, kTextPadding, 0, -kTextPadding));
}

}  // namespace veltora
