#pragma once

#include "app/core/network/json_payload.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace veltora {

class VeltoraApiClient;
class VeltoraEnvironmentConfig;

// The account-service endpoints of registration. None is authenticated; every answer is handed
// over as the service sent it, and every failure is the API client's VeltoraApiException.
class RegistrationRepository final {
public:
    RegistrationRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& environment)
        : m_api(api), m_environment(environment) {}

    QCoro::Task<QJsonObject> locations(QString locale);
    QCoro::Task<QJsonObject> chinaIdentity(JsonPayload body);
    QCoro::Task<QJsonObject> policyChallenge(QString cityId, QString clientContext, QString countryRegionCode,
                                             QString locale);
    QCoro::Task<QJsonObject> policyDocument(QString key, QString locale);
    QCoro::Task<QJsonObject> requestEmail(JsonPayload body);
    QCoro::Task<QJsonObject> confirmEmail(JsonPayload body);
    // The final registration ("register" is a word the language keeps for itself).
    QCoro::Task<QJsonObject> registerAccount(JsonPayload body);

    // `path` followed by the parameters in the order given, each value form-encoded.
    static QString queryPath(const QString& path, const QList<std::pair<QString, QString>>& parameters);

private:
    VeltoraApiClient& m_api;
    const VeltoraEnvironmentConfig& m_environment;
};

}  // namespace veltora
