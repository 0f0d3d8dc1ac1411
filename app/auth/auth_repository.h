#pragma once

#include "app/auth/sentrel_login_challenge.h"
#include "app/core/config/veltora_environment_config.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora {

class SecureVault;
class VeltoraApiClient;

// The account session of the signed-in user: sign-in with a second factor, refresh, sign-out and
// the one-time link that signs the user in on the official website. Keeps nothing in memory; the
// session is the token pair in the vault. Service failures are VeltoraApiException; an answer
// lacking a field the session needs is MalformedResponseError, and then nothing is stored.
class AuthRepository final {
public:
    // The single-sign-on link must lead to the build's official host.
    AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment, SecureVault& vault);
    AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment, SecureVault& vault,
                   QString officialHost);

    // Signed in exactly when a non-empty access token is stored.
    QCoro::Task<bool> hasSentrelSession();
    // None when the account was signed in at once; a challenge when a second factor is due.
    QCoro::Task<std::optional<SentrelLoginChallenge>> requestSentrelLogin(QString username, QString password);
    QCoro::Task<void> confirmSentrelLogin(SentrelLoginChallenge challenge, QString code);
    // Replaces both tokens. A failure leaves the stored session as it was.
    QCoro::Task<void> refreshSentrelSession();
    // Always signs out locally; a failure of the service's sign-out is passed on afterwards.
    QCoro::Task<void> logout();
    // `target` is an absolute address on the official website; only its path and query travel.
    QCoro::Task<QUrl> createWebSsoUri(QUrl target);

private:
    QCoro::Task<void> saveAccountSession(QJsonObject answer);
    QCoro::Task<QJsonObject> requestWebSsoTicket(QString targetPath);

    VeltoraApiClient& m_api;
    VeltoraEnvironmentConfig m_environment;
    SecureVault& m_vault;
    QString m_officialHost;
};

// 32 characters of the URL-safe Base64 alphabet from 24 fresh random bytes, without padding.
QString generateSentrelLoginClientContext();

}  // namespace veltora
