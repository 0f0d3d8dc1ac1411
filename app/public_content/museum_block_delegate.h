#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <vector>

namespace veltora {

class MuseumImageLoader;

// Draws the rows of a Museum page inside a centred column: link cards with a chevron, pictures
// 240 pixels high scaled to fit (none at all once one failed), texts, headings, and tables as a
// grid of their rows and cells. A text row
// opens a selectable copy of itself when the user clicks it, so only one widget ever exists.
class MuseumBlockDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 760;
    static constexpr int kSideMargin = 24;
    static constexpr int kImageHeight = 240;
    // Longer texts are drawn cut short; the filter and copying still read all of it.
    static constexpr int kMaxDrawnCharacters = 20'000;

    MuseumBlockDelegate(MuseumImageLoader* images, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Fonts, the theme or the blocks changed: every height is measured again.
    void forgetSizes();

    static QString drawnText(const QString& text);

private:
    QRect column(const QRect& row, const QWidget* view) const;
    int columnWidth(const QWidget* view) const;
    QFont fontFor(int kind, const QFont& base) const;
    int textHeight(const QString& text, const QFont& font, int width) const;
    int gridRowHeight(const QStringList& row, int cellWidth, const QFont& font) const;

    MuseumImageLoader* m_images;
    // The row whose selectable copy is open; it is not drawn beneath it.
    mutable QPersistentModelIndex m_editing;
    // Heights of text rows by block index (0: not measured), all at one column width: four bytes
    // a block, whatever the page holds.
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth{0};
};

}  // namespace veltora
