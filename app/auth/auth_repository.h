#pragma once

#include "app/auth/sentrel_login_challenge.h"
#include "app/core/config/veltora_environment_config.h"
#include "toolkit/object_task.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora {

class SecureVault;
class VeltoraApiClient;

// How one session renewal ended: no failure when it succeeded.
struct RenewalOutcome {
    std::exception_ptr failure;
};

// The account session of the signed-in user: sign-in with a second factor, refresh, sign-out and
// the one-time link that signs the user in on the official website. Keeps nothing in memory; the
// session is the token pair in the vault. Service failures are VeltoraApiException; an answer
// lacking a field the session needs is MalformedResponseError, and then nothing is stored.
class AuthRepository final : public QObject {
    Q_OBJECT
public:
    // The single-sign-on link must lead to the build's official host.
    AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment, SecureVault& vault);
    AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment, SecureVault& vault,
                   QString officialHost);

    // Signed in exactly when a non-empty access token is stored.
    toolkit::ObjectTask<bool> hasSentrelSession();
    // None when the account was signed in at once; a challenge when a second factor is due.
    toolkit::ObjectTask<std::optional<SentrelLoginChallenge>> requestSentrelLogin(QString username,
                                                                                  QString password);
    toolkit::ObjectTask<void> confirmSentrelLogin(SentrelLoginChallenge challenge, QString code);
    // Replaces both tokens. Callers that ask while a renewal runs share it: a refresh token is
    // good for one use only. A refusal of the refresh token signs out locally (as logout does);
    // any other failure leaves the stored session as it was.
    toolkit::ObjectTask<void> refreshSentrelSession();
    // The name of the signed-in account, as the service or the sign-in gave it; none when unknown.
    toolkit::ObjectTask<std::optional<QString>> sessionAccount();
    // The account whose sign-in the service ended (its refresh token refused) while the app ran:
    // the next sign-in says so and fills in the name. None after a sign-in or a sign-out.
    const std::optional<QString>& endedSessionAccount() const { return m_endedSessionAccount; }
    // Always signs out locally; a failure of the service's sign-out is passed on afterwards.
    toolkit::ObjectTask<void> logout();
    // `target` is an absolute address on the official website; only its path and query travel.
    toolkit::ObjectTask<QUrl> createWebSsoUri(QUrl target);

signals:
    // A sign-in completed or the session was removed, from any screen.
    void sessionChanged();
    // Ends one renewal for everyone who waited on it.
    void renewalFinished(veltora::RenewalOutcome outcome);

private:
    toolkit::ObjectTask<void> saveAccountSession(QJsonObject answer, QString typedUsername);
    toolkit::ObjectTask<void> renewSession();
    toolkit::ObjectTask<void> signOutLocally();
    toolkit::ObjectTask<QJsonObject> requestWebSsoTicket(QString targetPath);

    VeltoraApiClient& m_api;
    VeltoraEnvironmentConfig m_environment;
    SecureVault& m_vault;
    QString m_officialHost;
    bool m_renewing{false};
    std::optional<QString> m_endedSessionAccount;
};

// 32 characters of the URL-safe Base64 alphabet from 24 fresh random bytes, without padding.
QString generateSentrelLoginClientContext();

}  // namespace veltora
