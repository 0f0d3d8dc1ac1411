#pragma once

#include "app/auth/account_page.h"
#include "toolkit/object_task.h"

#include <QJsonObject>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace veltora {

// The signed-in account's profile, with the password change and the sign-out this app performs
// itself, and the website's deletion request. Pushed as a page without a result.
class AccountManagementScreen final : public AccountPage {
    Q_OBJECT
public:
    static constexpr int kMinimumPasswordLength = 6;

    explicit AccountManagementScreen(AccountScreenServices services, QWidget* parent = nullptr);
    ~AccountManagementScreen() override;

    toolkit::ObjectTask<void> load();
    toolkit::ObjectTask<void> changePassword();
    toolkit::ObjectTask<void> signOut();
    toolkit::ObjectTask<void> openAccountDeletion();
    // A short notice at the bottom of the window, while the screen is open.
    void message(const QString& text);

    bool isLoading() const { return m_loading; }
    const std::optional<QJsonObject>& profile() const { return m_profile; }
    QString errorLine() const;

protected:
    bool event(QEvent* event) override;

private:
    void build();
    void retext() override;
    void refresh();
    void setLoading(bool loading);
    void setError(const QString& text);
    toolkit::ObjectTask<QJsonObject> requestProfile();

    std::optional<QJsonObject> m_profile;
    bool m_loading{false};
    bool m_loadStarted{false};
    // A session is stored; sign-out is offered whenever one is, profile or not.
    bool m_signedIn{false};
    // The service ended the session during this screen's life: sign-in is offered.
    bool m_sessionEnded{false};

    QToolButton* m_refresh{nullptr};
    QProgressBar* m_progress{nullptr};
    QLabel* m_error{nullptr};
    QWidget* m_profileSection{nullptr};
    QLabel* m_username{nullptr};
    QLabel* m_usernameCaption{nullptr};
    QLabel* m_emailTitle{nullptr};
    QLabel* m_emailState{nullptr};
    QLabel* m_tokenTitle{nullptr};
    QLabel* m_tokenState{nullptr};
    QLabel* m_personIcon{nullptr};
    QLabel* m_emailIcon{nullptr};
    QLabel* m_shieldIcon{nullptr};
    QPushButton* m_changePassword{nullptr};
    QPushButton* m_requestDeletion{nullptr};
    QPushButton* m_signOut{nullptr};
    QPushButton* m_signIn{nullptr};
};

}  // namespace veltora
