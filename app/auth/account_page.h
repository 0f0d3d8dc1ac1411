#pragma once

#include "app/auth/account_screen_services.h"
#include "app/design_system/pushed_page.h"

#include <QString>
#include <QWidget>
#include <exception>
#include <span>

class QLabel;
class QVBoxLayout;

namespace veltora {

class TokenTitleBar;

// A page of the account area pushed over the shell (sign-in, registration, account management):
// the standard title bar over a scrolling column that keeps a readable width, centred on a wide
// window; the back button closes the page. Its texts follow the locale of the frame above it.
class AccountPage : public PushedPage {
    Q_OBJECT
public:
    // A service error code and the key of the sentence a page shows for it.
    struct ErrorWording {
        const char* code;
        const char* key;
    };

    explicit AccountPage(AccountScreenServices services, QWidget* parent = nullptr);
    ~AccountPage() override;

protected:
    // Builds the frame once; rows go into the returned column, `spacing` apart. The scroll area
    // carries `scrollName`.
    QVBoxLayout* buildFrame(const char* scrollName, int spacing);

    QString text(const char* key) const;
    QString text(const QString& key) const;
    // The line a page shows for a failure: a sentence of the string tables for the service's
    // error (the page's own wording first, then the wording all account pages share), and the
    // service's reference, labelled, on a line of its own. Codes never reach the screen.
    QString failureText(std::exception_ptr failure, std::span<const ErrorWording> ownWording = {}) const;
    AccountScreenServices m_services;
    TokenTitleBar* m_titleBar{nullptr};
};

}  // namespace veltora
