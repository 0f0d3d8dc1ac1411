#pragma once

#include <QListView>
#include <QStyleOptionViewItem>

namespace veltora {

// The block list of a Museum page: one view over the page's model that lays its rows out in
// batches, so a page of 50,000 blocks opens and filters without a widget per block. It is one
// Tab stop; the arrow keys move from block to block (past pictures that take no space), Enter
// opens a link card, Ctrl+C copies the current block's whole text. Screen readers hear each block
// as what it is: a heading with its level, a link with its target, a picture by its alt text.
class MuseumBlockView final : public QListView {
    Q_OBJECT
public:
    explicit MuseumBlockView(QWidget* parent = nullptr);

    // What a screen reader hears beside a heading; "%1" stands for its level.
    void setHeadingLevelText(const QString& format) { m_headingLevelText = format; }
    const QString& headingLevelText() const { return m_headingLevelText; }
    // Whether the row takes any space (a picture that failed to load takes none).
    bool takesSpace(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    QStyleOptionViewItem viewOptionsFor(const QModelIndex& index) const;

    QString m_headingLevelText;
};

}  // namespace veltora
