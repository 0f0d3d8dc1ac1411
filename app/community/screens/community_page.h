#pragma once

#include "app/community/screens/community_screen_services.h"
#include "app/design_system/pushed_page.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace veltora {

class TokenTitleBar;

// A page of the board pushed over the shell (a topic, the compose page): the paired frame with
// the standard title bar, whose back button closes the page, over the page's body. Its texts
// follow the locale of the frame above it.
class CommunityPage : public PushedPage {
    Q_OBJECT
public:
    explicit CommunityPage(CommunityScreenServices services, QWidget* parent = nullptr);
    ~CommunityPage() override;

    TokenTitleBar* titleBar() const { return m_titleBar; }

protected:
    // Builds the frame once, around `body`.
    void buildFrame(QWidget* body);
    AppLocale locale() const;
    QString text(const char* key) const;

    CommunityScreenServices m_services;
    TokenTitleBar* m_titleBar{nullptr};
};

}  // namespace veltora
