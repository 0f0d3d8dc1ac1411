#include "app/auth/auth_repository.h"

#include "app/core/network/response_fields.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"

#include "build_settings.h"

#include <QRandomGenerator>

#include <qcoro/qcorosignal.h>
#include <array>
#include <cstring>
#include <exception>

namespace veltora {

namespace {

constexpr char kLoginPath[] = "/api/account/login";
constexpr char kLoginMfaPath[] = "/api/account/login/mfa";
constexpr char kRefreshPath[] = "/api/account/sentrel/session/refresh";
constexpr char kLogoutPath[] = "/api/account/logout";
constexpr char kWebSsoTicketPath[] = "/api/account/sentrel/web-sso/ticket";

constexpr char kUsernameField[] = "username";
constexpr char kPasswordField[] = "password";
constexpr char kLoginPurposeField[] = "login_purpose";
constexpr char kClientContextField[] = "client_context";
constexpr char kStatusField[] = "status";
constexpr char kChallengeIdField[] = "challenge_id";
constexpr char kExpiresAtField[] = "expires_at";
constexpr char kAuthChallengeIdField[] = "auth_challenge_id";
constexpr char kOtpCodeField[] = "otp_code";
constexpr char kSessionTokenField[] = "session_token";
constexpr char kRefreshTokenField[] = "refresh_token";
constexpr char kTargetPathField[] = "target_path";
constexpr char kExchangeUrlField[] = "exchange_url";
constexpr char kSessionUsernameField[] = "username";

constexpr char kLoginPurpose[] = "WEB_ACCOUNT_2FA";
constexpr char kClientContext[] = "VELTORA_TOKEN_APP";
constexpr char kAuthenticatedStatus[] = "authenticated";
constexpr char kMfaRequiredStatus[] = "mfa_required";
constexpr char kMfaMethodField[] = "mfa_method";
constexpr char kEmailMethod[] = "EMAIL";

// Seconds since 1970 that still name a calendar date: 100,000,000 days either way.
constexpr qint64 kLatestInstant = 8'640'000'000'000;

QString field(const char* name) {
    return QString::fromLatin1(name);
}

}  // namespace

AuthRepository::AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment,
                               SecureVault& vault)
    : AuthRepository(api, environment, vault, QString::fromLatin1(build::kOfficialHost)) {}

AuthRepository::AuthRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment,
                               SecureVault& vault, QString officialHost)
    : m_api(api)
    , m_environment(environment)
    , m_vault(vault)
    , m_officialHost(std::move(officialHost).toLower()) {}

toolkit::ObjectTask<bool> AuthRepository::hasSentrelSession() {
    auto reading = m_vault.readAccessToken();
    const std::optional<QString> token = co_await std::move(reading);
    co_return token && !token->isEmpty();
}

toolkit::ObjectTask<std::optional<SentrelLoginChallenge>> AuthRepository::requestSentrelLogin(
    QString username, QString password) {
    JsonPayload body{
        {field(kUsernameField), username},
        {field(kPasswordField), password},
        {field(kLoginPurposeField), field(kLoginPurpose)},
        {field(kClientContextField), field(kClientContext)},
    };
    auto posting = m_api.post(m_environment.accountUrl(field(kLoginPath)), std::move(body));
    QJsonObject answer = co_await std::move(posting);

    const QString status = answer.value(field(kStatusField)).toString();
    if (status == QLatin1String(kAuthenticatedStatus)) {
        auto saving = saveAccountSession(std::move(answer), username.trimmed());
        co_await std::move(saving);
        co_return std::nullopt;
    }
    if (status == QLatin1String(kMfaRequiredStatus)) {
        SentrelLoginChallenge challenge{response_fields::requireText(answer, field(kChallengeIdField)),
                                        username.trimmed()};
        // Any other or no method is the token's code, as before the service named methods.
        if (answer.value(field(kMfaMethodField)).toString() == QLatin1String(kEmailMethod)) {
            challenge.method = SecondFactor::Email;
        }
        // Checked so a broken answer is caught here, not when the code is confirmed.
        response_fields::requireInteger(answer, field(kExpiresAtField), -kLatestInstant, kLatestInstant);
        co_return challenge;
    }
    throw local_api_errors::authState();
}

toolkit::ObjectTask<void> AuthRepository::confirmSentrelLogin(SentrelLoginChallenge challenge, QString code) {
    JsonPayload body{
        {field(kAuthChallengeIdField), challenge.challengeId},
        {field(kOtpCodeField), code},
    };
    auto posting = m_api.post(m_environment.accountUrl(field(kLoginMfaPath)), std::move(body));
    QJsonObject answer = co_await std::move(posting);
    auto saving = saveAccountSession(std::move(answer), challenge.username);
    co_await std::move(saving);
}

toolkit::ObjectTask<void> AuthRepository::saveAccountSession(QJsonObject answer, QString typedUsername) {
    // Both fields are checked before anything is written, so a malformed answer stores nothing.
    const QString accessToken = response_fields::requireText(answer, field(kSessionTokenField));
    const QString refreshToken = response_fields::requireText(answer, field(kRefreshTokenField));
    // The service's spelling of the name wins over the typed one, which may differ in case.
    const QJsonValue named = answer.value(field(kSessionUsernameField));
    const QString account =
        named.isString() && !named.toString().isEmpty() ? named.toString() : typedUsername;
    auto saving = m_vault.saveSession(accessToken, refreshToken);
    co_await std::move(saving);
    m_endedSessionAccount.reset();
    if (!account.isEmpty()) {
        auto naming = m_vault.saveSessionAccount(account);
        co_await std::move(naming);
    }
    emit sessionChanged();
}

toolkit::ObjectTask<std::optional<QString>> AuthRepository::sessionAccount() {
    auto reading = m_vault.readSessionAccount();
    std::optional<QString> account = co_await std::move(reading);
    if (account && account->isEmpty()) {
        co_return std::nullopt;
    }
    co_return account;
}

toolkit::ObjectTask<void> AuthRepository::refreshSentrelSession() {
    if (m_renewing) {
        auto finishing = qCoro(this, &AuthRepository::renewalFinished);
        const RenewalOutcome outcome = co_await std::move(finishing);
        if (outcome.failure) {
            std::rethrow_exception(outcome.failure);
        }
        co_return;
    }
    m_renewing = true;
    std::exception_ptr failure;
    try {
        auto renewing = renewSession();
        co_await std::move(renewing);
    } catch (...) {
        // Handed to every caller that waited, then to this one.
        failure = std::current_exception();
    }
    m_renewing = false;
    emit renewalFinished(RenewalOutcome{failure});
    if (failure) {
        std::rethrow_exception(failure);
    }
}

toolkit::ObjectTask<void> AuthRepository::signOutLocally() {
    auto clearing = m_vault.clearSession();
    co_await std::move(clearing);
    emit sessionChanged();
}

toolkit::ObjectTask<void> AuthRepository::renewSession() {
    auto reading = m_vault.readRefreshToken();
    const std::optional<QString> refreshToken = co_await std::move(reading);
    if (!refreshToken || refreshToken->isEmpty()) {
        throw local_api_errors::localRefreshRequired();
    }
    JsonPayload body{{field(kRefreshTokenField), *refreshToken}};
    auto posting = m_api.post(m_environment.accountUrl(field(kRefreshPath)), std::move(body));
    QJsonObject answer;
    std::exception_ptr refusal;
    try {
        answer = co_await std::move(posting);
    } catch (const VeltoraApiException& error) {
        if (error.code() != QLatin1String(api_error_code::kRefreshTokenInvalid)) {
            throw;
        }
        refusal = std::current_exception();
    }
    if (refusal) {
        // The service has ended this sign-in; holding on to it would leave the user signed in
        // with no session behind it.
        auto naming = sessionAccount();
        std::optional<QString> account = co_await std::move(naming);
        m_endedSessionAccount = account ? std::move(account) : QString();
        auto signingOut = signOutLocally();
        co_await std::move(signingOut);
        std::rethrow_exception(refusal);
    }
    const QString accessToken = response_fields::requireText(answer, field(kSessionTokenField));
    const QString nextRefreshToken = response_fields::requireText(answer, field(kRefreshTokenField));
    auto saving = m_vault.saveSession(accessToken, nextRefreshToken);
    co_await std::move(saving);
    const QJsonValue named = answer.value(field(kSessionUsernameField));
    if (named.isString() && !named.toString().isEmpty()) {
        auto naming = m_vault.saveSessionAccount(named.toString());
        co_await std::move(naming);
    }
}

toolkit::ObjectTask<void> AuthRepository::logout() {
    std::exception_ptr remoteFailure;
    try {
        auto reading = m_vault.readRefreshToken();
        const std::optional<QString> refreshToken = co_await std::move(reading);
        JsonPayload body{
            {field(kRefreshTokenField), refreshToken ? QJsonValue(*refreshToken) : QJsonValue()}};
        auto posting =
            m_api.post(m_environment.accountUrl(field(kLogoutPath)), std::move(body), Authenticated::Yes);
        co_await std::move(posting);
    } catch (...) {
        // Whatever kept the service from hearing of the sign-out, the local one happens first;
        // the failure is handed on right after.
        remoteFailure = std::current_exception();
    }
    // On this desktop the web view's cookies stay, as on the Mac; only the session goes.
    m_endedSessionAccount.reset();
    auto clearing = signOutLocally();
    co_await std::move(clearing);
    if (remoteFailure) {
        std::rethrow_exception(remoteFailure);
    }
}

toolkit::ObjectTask<QJsonObject> AuthRepository::requestWebSsoTicket(QString targetPath) {
    JsonPayload body{{field(kTargetPathField), targetPath}};
    auto posting =
        m_api.post(m_environment.accountUrl(field(kWebSsoTicketPath)), std::move(body), Authenticated::Yes);
    co_return co_await std::move(posting);
}

toolkit::ObjectTask<QUrl> AuthRepository::createWebSsoUri(QUrl target) {
    QString targetPath = target.path(QUrl::FullyEncoded);
    if (target.hasQuery()) {
        targetPath += QLatin1Char('?') + target.query(QUrl::FullyEncoded);
    }

    QJsonObject answer;
    bool sessionExpired = false;
    try {
        auto asking = requestWebSsoTicket(targetPath);
        answer = co_await std::move(asking);
    } catch (const VeltoraApiException& error) {
        if (error.code() != QLatin1String(api_error_code::kAuthenticationRequired)) {
            throw;
        }
        sessionExpired = true;
    }
    if (sessionExpired) {
        auto refreshing = refreshSentrelSession();
        co_await std::move(refreshing);
        auto askingAgain = requestWebSsoTicket(targetPath);
        answer = co_await std::move(askingAgain);
    }

    const QUrl exchange(response_fields::requireText(answer, field(kExchangeUrlField)), QUrl::StrictMode);
    // Exactly the official host: a subdomain could be served by someone else.
    if (!exchange.isValid() || exchange.scheme() != QLatin1String("https") ||
        exchange.host() != m_officialHost) {
        throw local_api_errors::webSsoOrigin();
    }
    co_return exchange;
}

QString generateSentrelLoginClientContext() {
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(sizeof(words), Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), sizeof(words));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace veltora
