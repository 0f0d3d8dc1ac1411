#pragma once

#include <QStackedWidget>

class QProgressBar;

namespace veltora {

// Where a board screen stands with the one request it shows.
enum class CommunityLoadState { Idle, Loading, Failed, Loaded };

// The body of a board screen that loads: a busy indicator until the request is in (and before
// it starts), what the screen offers after a failure, and the loaded content. The screens say
// which state they are in, never which page to show.
class CommunityLoadStack final : public QStackedWidget {
    Q_OBJECT
public:
    // `failed` is shown centred; `loaded` fills the stack.
    CommunityLoadStack(QWidget* failed, QWidget* loaded, QWidget* parent = nullptr);

    void setState(CommunityLoadState state);
    CommunityLoadState state() const { return m_state; }
    QProgressBar* busyIndicator() const { return m_busy; }

private:
    CommunityLoadState m_state{CommunityLoadState::Idle};
    QProgressBar* m_busy;
};

}  // namespace veltora
