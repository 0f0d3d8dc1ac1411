#include "app/public_content/museum_block_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace veltora {

namespace {

constexpr int kBatchSize = 200;

}  // namespace

MuseumBlockView::MuseumBlockView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("museumBlockList"));
    setUniformItemSizes(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(kBatchSize);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    setWordWrap(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
}

void MuseumBlockView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(currentIndex().data(Qt::DisplayRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace veltora
