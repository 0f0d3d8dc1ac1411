#pragma once

#include <QWidget>

namespace veltora {

class TokenTitleBar;

// The frame of the sign-in, registration and account pages: a standard title bar over a body.
// The title bar's back button closes the page.
class TokenDuoScaffold final : public QWidget {
    Q_OBJECT
public:
    TokenDuoScaffold(TokenTitleBar* titleBar, QWidget* body, QWidget* parent = nullptr);

    TokenTitleBar* titleBar() const { return m_titleBar; }
    QWidget* body() const { return m_body; }

signals:
    // Emitted before the page closes, for whoever showed it.
    void backRequested();

private:
    TokenTitleBar* m_titleBar;
    QWidget* m_body;
};

}  // namespace veltora
