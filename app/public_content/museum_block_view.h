#pragma once

#include <QListView>

namespace veltora {

// The block list of a Museum page: one view over the page's model that lays its rows out in
// batches, so a page of 50,000 blocks opens and filters without a widget per block. Ctrl+C
// copies the current block's whole text.
class MuseumBlockView final : public QListView {
    Q_OBJECT
public:
    explicit MuseumBlockView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace veltora
