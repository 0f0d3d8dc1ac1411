#pragma once

#include "app/auth/account_page.h"
#include "app/auth/turnstile_challenge.h"
#include "toolkit/object_task.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace veltora {

class BusyButton;
class RegistrationRepository;

// A check of the registration screen failed; `key` names the message the user sees.
class RegistrationFormError : public std::runtime_error {
public:
    // `argument` fills the message's %1 (a number of seconds, say).
    explicit RegistrationFormError(QString key, QString argument = {})
        : std::runtime_error(key.toStdString()), m_key(std::move(key)), m_argument(std::move(argument)) {}
    const QString& key() const { return m_key; }
    const QString& argument() const { return m_argument; }

private:
    QString m_key;
    QString m_argument;
};

// The objects of a JSON list, in order; anything that is not a list gives none.
QList<QJsonObject> options(const QJsonValue& value);

// Creates a new account in three steps: the form with the home region, the required documents,
// and the e-mailed code. Back goes a step back with everything typed kept; the code step offers a
// new code once the service's wait is over. Pushed as a page; closes with the new username (QString).
class RegisterScreen final : public AccountPage {
    Q_OBJECT
public:
    static constexpr const char* kPolicyKeys[] = {"player_rules", "privacy", "data_processing"};
    static constexpr qint64 kDefaultWaitSeconds = 10;

    RegisterScreen(AccountScreenServices services, std::shared_ptr<RegistrationRepository> repository,
                   QWidget* parent = nullptr);
    ~RegisterScreen() override;

    toolkit::ObjectTask<void> loadLocations();
    toolkit::ObjectTask<void> run(std::function<toolkit::ObjectTask<void>()> action);
    toolkit::ObjectTask<void> begin();
    toolkit::ObjectTask<void> readPolicy(QString key);
    toolkit::ObjectTask<void> sendEmail();
    toolkit::ObjectTask<void> complete();
    // The step before this one, its fields as they were left.
    void goBack();

    void selectCountry(const QString& code);
    void selectSubdivision(const QString& id);
    void selectCity(const QString& id);

    std::optional<QJsonObject> selectedCountry() const;
    QList<QJsonObject> subdivisions() const;
    std::optional<QJsonObject> selectedSubdivision() const;
    QList<QJsonObject> cities() const;
    QString locale() const;
    bool canVerify() const;
    // Every document read and both acceptances (and the cross-border one where asked) ticked.
    bool documentsAccepted() const;

    int step() const { return m_step; }
    bool isBusy() const { return m_busyCount > 0; }
    QString errorLine() const;
    const QSet<QString>& viewedPolicies() const { return m_viewed; }
    const QString& clientContext() const { return m_clientContext; }
    const QString& requestId() const { return m_requestId; }
    TurnstileChallenge* humanCheck() const { return m_humanCheck; }

protected:
    bool event(QEvent* event) override;

private:
    void build();
    QWidget* buildForm();
    QWidget* buildPolicyForm();
    QWidget* buildEmailForm();
    void retext() override;
    void refresh();
    void refillMenus();
    void setBusy(bool busy);
    void setError(const QString& text);
    qint64 now() const { return m_services.clock(); }
    void refreshResend();

    std::shared_ptr<RegistrationRepository> m_repository;
    QString m_clientContext;
    QString m_requestId;
    QList<QJsonObject> m_countries;
    std::optional<QString> m_countryCode;
    std::optional<QString> m_subdivisionId;
    std::optional<QString> m_cityId;
    std::optional<QJsonObject> m_policyChallenge;
    std::optional<QString> m_emailChallengeId;
    QString m_identityAssertion;
    QSet<QString> m_viewed;
    std::optional<qint64> m_earliestEmailRequest;
    qint64 m_waitSeconds{kDefaultWaitSeconds};
    std::optional<qint64> m_nextCodeRequest;
    int m_busyCount{0};
    int m_step{0};
    bool m_loadStarted{false};

    QVBoxLayout* m_column{nullptr};
    QLabel* m_note{nullptr};
    QWidget* m_form{nullptr};
    QWidget* m_policyForm{nullptr};
    QWidget* m_emailForm{nullptr};
    QPointer<TurnstileChallenge> m_humanCheck;
    QProgressBar* m_spinner{nullptr};
    QLabel* m_error{nullptr};
    QPushButton* m_back{nullptr};

    QLabel* m_usernameLabel{nullptr};
    QLineEdit* m_username{nullptr};
    QLabel* m_usernameCounter{nullptr};
    QLabel* m_emailLabel{nullptr};
    QLineEdit* m_email{nullptr};
    QLabel* m_passwordLabel{nullptr};
    QLineEdit* m_password{nullptr};
    QLabel* m_confirmationLabel{nullptr};
    QLineEdit* m_confirmation{nullptr};
    QLabel* m_countryLabel{nullptr};
    QComboBox* m_country{nullptr};
    QLabel* m_subdivisionLabel{nullptr};
    QComboBox* m_subdivision{nullptr};
    QLabel* m_cityLabel{nullptr};
    QComboBox* m_city{nullptr};
    QLabel* m_legalNameLabel{nullptr};
    QLineEdit* m_legalName{nullptr};
    QLabel* m_birthDateLabel{nullptr};
    QLineEdit* m_birthDate{nullptr};
    QCheckBox* m_adult{nullptr};
    BusyButton* m_reviewPolicies{nullptr};

    QLabel* m_readPolicies{nullptr};
    QList<QPushButton*> m_policyRows;
    QCheckBox* m_acceptRules{nullptr};
    QCheckBox* m_acceptPrivacy{nullptr};
    QCheckBox* m_acceptCrossBorder{nullptr};
    BusyButton* m_sendEmail{nullptr};

    QLabel* m_codeSent{nullptr};
    QLabel* m_emailCodeLabel{nullptr};
    QLineEdit* m_emailCode{nullptr};
    BusyButton* m_createAccount{nullptr};
    QPushButton* m_resend{nullptr};
    QLabel* m_resendWait{nullptr};
    QTimer* m_resendTick{nullptr};
};

}  // namespace veltora
