#pragma once

#include "app/core/network/bounded_body.h"
#include "app/core/network/json_payload.h"
#include "app/core/network/server_clock_watch.h"
#include "app/core/network/server_time_follower.h"
#include "app/core/network/veltora_api_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkReply;

namespace veltora::toolkit {
class HttpTransport;
}

namespace veltora {

class SecureVault;

enum class Authenticated {
    No,
    Yes,
};

// The one client of the account service: the headers every call carries, the bearer token, a
// time limit on each attempt until the response head and another on its body, a size limit on
// the body, and one more try for a failed GET.
// Results are the answer's JSON object; failures are VeltoraApiException, except that a failure
// to read the vault reaches the caller unchanged. Holds no per-call state.
class VeltoraApiClient final {
public:
    using TextProvider = std::function<QString()>;
    // This computer's time in milliseconds since 1970.
    using Clock = std::function<qint64()>;

    static constexpr char kGet[] = "GET";
    static constexpr char kPost[] = "POST";
    static constexpr std::chrono::milliseconds kDefaultRetryDelay{350};
    // No answer of the service comes near this size; a body that has not ended by then never will.
    static constexpr BodyLimits kDefaultBodyLimits{4 * 1024 * 1024, std::chrono::seconds(30)};

    VeltoraApiClient(toolkit::HttpTransport& transport, SecureVault& vault, TextProvider localeTagProvider,
                     TextProvider legalRegionProvider, std::chrono::milliseconds requestTimeout,
                     std::chrono::milliseconds retryDelay = kDefaultRetryDelay,
                     BodyLimits bodyLimits = kDefaultBodyLimits);

    // `uri` is absolute: callers resolve their path against an origin of the environment.
    QCoro::Task<QJsonObject> get(QUrl uri, Authenticated authenticated = Authenticated::No);
    QCoro::Task<QJsonObject> post(QUrl uri, JsonPayload payload,
                                  Authenticated authenticated = Authenticated::No);

    // GET is tried twice when the first failure is 502, 503, 504 or no usable answer; every
    // other method once.
    QCoro::Task<QJsonObject> send(QByteArray method, QUrl uri, Authenticated authenticated,
                                  std::optional<JsonPayload> payload = std::nullopt);
    QCoro::Task<QJsonObject> sendOnce(QByteArray method, QUrl uri, Authenticated authenticated,
                                      std::optional<JsonPayload> payload);

    // Every answer's Date header against this computer's clock.
    ServerClockWatch& serverClock() { return m_serverClock; }
    // The token's time offset, from the answers of the official host over verified TLS.
    ServerTimeFollower& serverTime() { return m_serverTime; }
    // Tests set this computer's clock; `officialHost` is the one host whose clock is followed.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setOfficialHost(QString officialHost) { m_officialHost = std::move(officialHost); }

private:
    // Gone with the client: a call that finds it gone after an await ends with
    // toolkit::TaskCancelled instead of reading the client.
    const QObject* lifetime() const;
    // What each answer's head is shown to: the clock warning and the time offset.
    std::function<void(const QNetworkReply&)> watchServerClock();

    toolkit::HttpTransport& m_transport;
    SecureVault& m_vault;
    TextProvider m_localeTagProvider;
    TextProvider m_legalRegionProvider;
    std::chrono::milliseconds m_requestTimeout;
    std::chrono::milliseconds m_retryDelay;
    BodyLimits m_bodyLimits;
    ServerClockWatch m_serverClock;
    ServerTimeFollower m_serverTime;
    Clock m_clock;
    QString m_officialHost;
};

}  // namespace veltora
