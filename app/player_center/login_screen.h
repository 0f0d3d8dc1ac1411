#pragma once

#include "app/auth/account_page.h"
#include "app/auth/sentrel_login_challenge.h"
#include "toolkit/object_task.h"

#include <QString>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltora {

class BusyButton;
class VeltoraApiException;

// The key of the message the sign-in shows for a service error; a wrong code is worded for the
// second factor the service asked for.
QString loginErrorMessageKey(const VeltoraApiException& exception, SecondFactor method = SecondFactor::Token);

// Signs a user in: account name and password, then, when the service asks for it, the current
// code of the account's token. Pushed as a page; closes with true once the session is saved.
class LoginScreen final : public AccountPage {
    Q_OBJECT
public:
    LoginScreen(AccountScreenServices services, QString initialUsername = {}, QWidget* parent = nullptr);
    ~LoginScreen() override;

    toolkit::ObjectTask<void> requestOtp();
    toolkit::ObjectTask<void> confirmOtp();
    toolkit::ObjectTask<void> useLocalToken();
    // Opens registration and takes the new account's name back ("register" is reserved).
    toolkit::ObjectTask<void> registerAccount();
    toolkit::ObjectTask<void> openRecovery(QString view);
    toolkit::ObjectTask<void> openEmergencyUnbind();
    void cancelChallenge();

    bool isBusy() const { return m_busy; }
    bool hasPendingChallenge() const { return m_challenge.has_value(); }
    bool isLocalCodeAvailable() const { return m_localCodeAvailable; }
    QString errorLine() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool emailedCode() const { return m_challenge && m_challenge->method == SecondFactor::Email; }

    void build();
    void retext() override;
    void refresh();
    // One row for the code stage's text buttons where they fit side by side, a column where not.
    void fitCodeActions();
    void setBusy(bool busy);
    void setError(const QString& message, const QString& reference = {});
    void showFailure(const std::exception& failure);

    std::optional<SentrelLoginChallenge> m_challenge;
    bool m_busy{false};
    bool m_localCodeAvailable{false};

    QLabel* m_note{nullptr};
    QWidget* m_passwordStage{nullptr};
    QWidget* m_codeStage{nullptr};
    QLabel* m_usernameLabel{nullptr};
    QLineEdit* m_username{nullptr};
    QLabel* m_passwordLabel{nullptr};
    QLineEdit* m_password{nullptr};
    BusyButton* m_signIn{nullptr};
    QPushButton* m_forgotPassword{nullptr};
    QPushButton* m_forgotAccount{nullptr};
    QPushButton* m_register{nullptr};
    QLabel* m_verified{nullptr};
    QLabel* m_codeLabel{nullptr};
    QLineEdit* m_code{nullptr};
    QPushButton* m_useLocalToken{nullptr};
    QPushButton* m_cancel{nullptr};
    QPushButton* m_emergencyUnbind{nullptr};
    BusyButton* m_completeLogin{nullptr};
    QBoxLayout* m_codeActions{nullptr};
    QWidget* m_codeViewport{nullptr};
    QLabel* m_error{nullptr};
    QLabel* m_errorReference{nullptr};
};

}  // namespace veltora
