/*
 * Sets up the block list and decides how mouse, keyboard and focus move through it. Row heights
 * come from the delegate, and a row of height zero is treated as absent: cursor movement and focus
 * both go through takesSpace() to pass over it. Clicks open an editor only on rows the model flags
 * as editable.
 */
#include "app/public_content/museum_block_view.h"

#include "app/public_content/museum_block_accessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace veltora {

namespace {

constexpr int kBatchSize = 200;

}  // namespace

MuseumBlockView::MuseumBlockView(QWidget* parent) : QListView(parent) {
    // The static initialiser runs once per process, so opening more views does not install the
    // accessibility factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(&museumBlockViewAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("museumBlockList"));
    setUniformItemSizes(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(kBatchSize);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click opens a selectable copy of a text; the keyboard only moves between blocks, so the
    // arrows are never caught in a text's caret.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.flags() & Qt::ItemIsEditable) {
            edit(index);
        }
    });
    // Tab leaves the list instead of stepping through its rows.
    setTabKeyNavigation(false);
    setWordWrap(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
}

QStyleOptionViewItem MuseumBlockView::viewOptionsFor(const QModelIndex&) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.widget = this;
    return option;
}

// Asks the row's delegate for its height, so the answer can change once a picture's state does.
bool MuseumBlockView::takesSpace(const QModelIndex& index) const {
    return index.isValid() &&
           itemDelegateForIndex(index)->sizeHint(viewOptionsFor(index), index).height() > 0;
}

void MuseumBlockView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(currentIndex().data(Qt::DisplayRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void MuseumBlockView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The ring shows where the keyboard is from the first Tab on.
    if (model() && (!currentIndex().isValid() || !takesSpace(currentIndex()))) {
        // Going through moveCursor() instead of taking row 0 skips leading rows of no height.
        const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
        if (first.isValid()) {
            setCurrentIndex(first);
        }
    }
}

QModelIndex MuseumBlockView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || takesSpace(next)) {
        return next;
    }
    // A picture that takes no space is passed over in the direction of travel.
    const bool backwards = action == MoveUp || action == MovePageUp || action == MoveEnd ||
                           action == MovePrevious || action == MoveLeft;
    const int rows = model()->rowCount(rootIndex());
    // The search starts at the row the base class chose. With rows 3 and 4 empty, Down from row 2
    // proposes 3 and ends on 5. MoveEnd counts as backwards because nothing lies after the last
    // row.
    for (int row = next.row(); row >= 0 && row < rows; row += backwards ? -1 : 1) {
        const QModelIndex candidate = model()->index(row, 0, rootIndex());
        if (takesSpace(candidate)) {
            return candidate;
        }
    }
    // No row with any height lies that way, so the cursor stays where it is.
    return currentIndex();
}

}  // namespace veltora
