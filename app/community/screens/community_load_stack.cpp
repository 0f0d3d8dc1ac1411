#include "app/community/screens/community_load_stack.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace veltora {

namespace {

enum Page { kBusyPage = 0, kFailedPage = 1, kLoadedPage = 2 };

// A little above the middle, where the eye looks first on an empty page. A button keeps its own
// size; text that wraps (or a panel that expands) takes the width and centres its lines itself, since an
// aligned item gets only its size hint and a wrapped line would be cut.
QWidget* centred(QWidget* child, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    const auto* text = qobject_cast<QLabel*>(child);
    const bool fills =
        (text && text->wordWrap()) || (child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
    layout->addWidget(child, 0, fills ? Qt::Alignment() : Qt::AlignHCenter);
    layout->addStretch(2);
    return holder;
}

}  // namespace

CommunityLoadStack::CommunityLoadStack(QWidget* failed, QWidget* loaded, QWidget* parent)
    : QStackedWidget(parent), m_busy(new QProgressBar) {
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(160, 6);
    insertWidget(kBusyPage, centred(m_busy, this));
    insertWidget(kFailedPage, centred(failed, this));
    insertWidget(kLoadedPage, loaded);
    setState(CommunityLoadState::Idle);
}

void CommunityLoadStack::setState(CommunityLoadState state) {
    m_state = state;
    switch (state) {
        case CommunityLoadState::Idle:
        case CommunityLoadState::Loading:
            setCurrentIndex(kBusyPage);
            break;
        case CommunityLoadState::Failed:
            setCurrentIndex(kFailedPage);
            break;
        case CommunityLoadState::Loaded:
            setCurrentIndex(kLoadedPage);
            break;
    }
}

}  // namespace veltora
