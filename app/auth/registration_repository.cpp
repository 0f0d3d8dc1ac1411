/*
 * Turns each step of a registration into one call to the account service. A call completes a fixed
 * path into an address through the environment config, with queryPath() adding parameters where
 * there are some, and then awaits the API client's GET or POST. Locations, the policy challenge
 * and the policy document are read with GET; the calls that take a JSON body use POST. Nothing is
 * remembered between calls, and the client and the config are held by reference, so both must
 * outlive the repository.
 */
#include "app/auth/registration_repository.h"

#include "app/core/config/veltora_environment_config.h"
#include "app/core/network/veltora_api_client.h"

#include <QUrl>

namespace veltora {

namespace {

constexpr char kLocationsPath[] = "/api/account/region-city-registry";
constexpr char kChinaIdentityPath[] = "/api/china-identity/submit";
constexpr char kPolicyChallengePath[] = "/api/account/policies/required";
constexpr char kPolicyDocumentPath[] = "/api/account/policies/document";
constexpr char kRequestEmailPath[] = "/api/account/email-verification/request";
constexpr char kConfirmEmailPath[] = "/api/account/email-verification/confirm";
constexpr char kRegisterPath[] = "/api/account/register";

// application/x-www-form-urlencoded: unreserved characters stay, a space becomes "+", the rest
// is percent-encoded ("+" itself as %2B).
QString formEncode(const QString& value) {
    // Encoding first and swapping spaces afterwards is unambiguous, because a literal percent sign
    // has already become %25. "a b+c" goes to "a%20b%2Bc" and then "a+b%2Bc", while a typed "%20"
    // ends as "%2520", which the swap does not touch.
    QByteArray encoded = QUrl::toPercentEncoding(value, QByteArray(), QByteArray());
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

}  // namespace

QString RegistrationRepository::queryPath(const QString& path,
                                          const QList<std::pair<QString, QString>>& parameters) {
    QString result = path;
    // The first pair is joined with "?" and later ones with "&": "/p" with a = "1 2" and b = "x"
    // gives "/p?a=1+2&b=x", and an empty list leaves the path as it was. The path must not carry a
    // query already, and names are written unencoded.
    QChar separator = QLatin1Char('?');
    for (const auto& [name, value] : parameters) {
        result += separator + name + QLatin1Char('=') + formEncode(value);
        separator = QLatin1Char('&');
    }
    return result;
}

QCoro::Task<QJsonObject> RegistrationRepository::locations(QString locale) {
    const QUrl uri = m_environment.accountUrl(queryPath(QLatin1String(kLocationsPath), {{"locale", locale}}));
    auto call = m_api.get(uri);
    co_return co_await std::move(call);
}

QCoro::Task<QJsonObject> RegistrationRepository::chinaIdentity(JsonPayload body) {
    auto call = m_api.post(m_environment.accountUrl(QLatin1String(kChinaIdentityPath)), std::move(body));
    co_return co_await std::move(call);
}

// All four arguments are strings, so a swapped pair still compiles. Their order here differs from
// the order in the query, which starts with the country.
QCoro::Task<QJsonObject> RegistrationRepository::policyChallenge(QString cityId, QString clientContext,
                                                                 QString countryRegionCode, QString locale) {
    const QUrl uri = m_environment.accountUrl(
        queryPath(QLatin1String(kPolicyChallengePath), {{"country_region_code", countryRegionCode},
                                                        {"city_id", cityId},
                                                        {"locale", locale},
                                                        {"client_context", clientContext}}));
    auto call = m_api.get(uri);
    co_return co_await std::move(call);
}

QCoro::Task<QJsonObject> RegistrationRepository::policyDocument(QString key, QString locale) {
    const QUrl uri = m_environment.accountUrl(
        queryPath(QLatin1String(kPolicyDocumentPath), {{"key", key}, {"locale", locale}}));
    auto call = m_api.get(uri);
    co_return co_await std::move(call);
}

QCoro::Task<QJsonObject> RegistrationRepository::requestEmail(JsonPayload body) {
    auto call = m_api.post(m_environment.accountUrl(QLatin1String(kRequestEmailPath)), std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<QJsonObject> RegistrationRepository::confirmEmail(JsonPayload body) {
    auto call = m_api.post(m_environment.accountUrl(QLatin1String(kConfirmEmailPath)), std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<QJsonObject> RegistrationRepository::registerAccount(JsonPayload body) {
    auto call = m_api.post(m_environment.accountUrl(QLatin1String(kRegisterPath)), std::move(body));
    co_return co_await std::move(call);
}

}  // namespace veltora
