#pragma once

#include "app/community/screens/community_screen_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace veltora {

class TokenTitleBar;

// A page of the board pushed over the shell (a topic, the compose page): the paired frame with
// the standard title bar, whose back button closes the page, over the page's body. Its texts
// follow the locale of the frame above it.
class CommunityPage : public QWidget {
    Q_OBJECT
public:
    explicit CommunityPage(CommunityScreenServices services, QWidget* parent = nullptr);
    ~CommunityPage() override;

    TokenTitleBar* titleBar() const { return m_titleBar; }

protected:
    bool event(QEvent* event) override;

    // Words every text in the page's locale: when shown, moved, and when the frame's locale changes.
    virtual void retext() = 0;

    // Builds the frame once, around `body`.
    void buildFrame(QWidget* body);
    AppLocale locale() const;
    QString text(const char* key) const;
    // Drawn in the theme's error colour, again whenever the theme changes.
    void markErrorLine(QLabel* line);

    CommunityScreenServices m_services;
    TokenTitleBar* m_titleBar{nullptr};

private:
    void paintErrorLine();

    QPointer<QObject> m_localeCarrier;
    QPointer<QLabel> m_errorLine;
};

}  // namespace veltora
