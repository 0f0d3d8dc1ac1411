/*
 * Sends JSON calls through a transport it is handed and gives back either the answer's object or
 * an exception. get and post lead to send, which decides whether to try again, and each try is one
 * sendOnce: fixed headers, the bearer token from the vault if asked for, then a bounded exchange
 * whose answer is parsed. The head of an answer also passes through an observer that feeds the
 * clock warning and, under stricter conditions, the token's time offset. Calls may still be
 * suspended when the client is destroyed, so a coroutine that needs a member after an await first
 * checks a QPointer taken before it.
 */
#include "app/core/network/veltora_api_client.h"

#include "app/core/network/api_answer.h"
#include "app/core/network/bounded_exchange.h"
#include "app/core/storage/secure_vault.h"
#include "toolkit/object_task.h"
#include "toolkit/platform/http_transport.h"

#include "build_settings.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace veltora {

namespace {

constexpr char kAcceptHeader[] = "accept";
constexpr char kContentTypeHeader[] = "content-type";
constexpr char kAcceptLanguageHeader[] = "Accept-Language";
constexpr char kLegalRegionHeader[] = "X-VELTORA-Legal-Region";
constexpr char kApiVersionHeader[] = "X-VELTORA-API-Version";
constexpr char kAuthorizationHeader[] = "authorization";

constexpr char kJsonMediaType[] = "application/json";
constexpr char kJsonBodyType[] = "application/json; charset=utf-8";
constexpr char kApiVersion[] = "1";
// The blank at the end is part of the value: the token is appended to it directly.
constexpr char kBearerPrefix[] = "Bearer ";

// The timer lives in the coroutine's own frame, so it stays valid while the caller is suspended
// and needs no parent object.
QCoro::Task<void> pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire a little early; the delay is a lower bound.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

// Judges only the error, not the method: send allows a second try to GET alone. A 503 or a
// time-out says yes; a 404, a 500 with another code or a missing access token says no, as the same
// call would likely meet the same answer.
bool isRetryable(const VeltoraApiException& error) {
    const std::optional<int>& status = error.httpStatus();
    if (status && (*status == 502 || *status == 503 || *status == 504)) {
        return true;
    }
    return error.code() == QLatin1String(api_error_code::kNetworkUnavailable);
}

}  // namespace

// The transport and the vault are held by reference and must outlive the client. The time follower
// gets the same vault, so the offset it stores lies beside the binding it belongs to.
VeltoraApiClient::VeltoraApiClient(toolkit::HttpTransport& transport, SecureVault& vault,
                                   TextProvider localeTagProvider, TextProvider legalRegionProvider,
                                   std::chrono::milliseconds requestTimeout,
                                   std::chrono::milliseconds retryDelay, BodyLimits bodyLimits)
    : m_transport(transport)
    , m_vault(vault)
    , m_localeTagProvider(std::move(localeTagProvider))
    , m_legalRegionProvider(std::move(legalRegionProvider))
    , m_requestTimeout(requestTimeout)
    , m_retryDelay(retryDelay)
    , m_bodyLimits(bodyLimits)
    , m_serverTime(vault)
    , m_clock(&QDateTime::currentMSecsSinceEpoch)
    , m_officialHost(QString::fromLatin1(build::kOfficialHost)) {}

namespace {

// The codes follow only a clock nobody between here and the service could have set: https with the
// certificate checked for the official host's name (a development build sends that host to the
// local backend's address and checks its name all the same).
bool answeredByOfficialHost(const QNetworkReply& reply, const QString& officialHost) {
    const QUrl url = reply.url();
    // A request may name the host to check the certificate against; when it names none, TLS checks
    // the host of the URL, and so does this.
    const QString checkedName =
        reply.request().peerVerifyName().isEmpty() ? url.host() : reply.request().peerVerifyName();
    const QSslConfiguration tls = reply.sslConfiguration();
    // All the conditions must hold together. A matching name alone proves nothing over plain http,
    // or where the certificate was not asked for.
    return url.scheme() == QLatin1String("https") &&
           checkedName.compare(officialHost, Qt::CaseInsensitive) == 0 &&
           reply.attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool() &&
           tls.peerVerifyMode() != QSslSocket::VerifyNone && !tls.peerCertificate().isNull();
}

}  // namespace

// The clock and the official host are copied when the request is sent, so a later setClock or
// setOfficialHost takes effect with the next request, not with one under way.
std::function<void(const QNetworkReply&)> VeltoraApiClient::watchServerClock() {
    // A head may arrive after the client is gone: the observer holds what it needs, and the two
    // watchers only weakly.
    return [watch = QPointer<ServerClockWatch>(&m_serverClock),
            follower = QPointer<ServerTimeFollower>(&m_serverTime), clock = m_clock,
            officialHost = m_officialHost](const QNetworkReply& reply) {
        const QByteArray date = reply.rawHeader("Date");
        const qint64 nowMs = clock();
        // The warning hears the answer of whichever host was asked; only the follower below is
        // bound to the official one.
        if (watch) {
            watch->observe(date, nowMs);
        }
        const std::optional<qint64> serverSeconds = ServerClockWatch::parseHttpDate(date);
        if (follower && serverSeconds && answeredByOfficialHost(reply, officialHost)) {
            // Uses the same rounding and the same reading of the clock as the watch. A Date of
            // 1000 s seen at 1040500 ms gives 1000 - 1040 = -40: the service is 40 seconds behind
            // this computer.
            follower->observe(*serverSeconds - nowMs / 1000);
        }
    };
}

QCoro::Task<QJsonObject> VeltoraApiClient::get(QUrl uri, Authenticated authenticated) {
    auto sending = send(QByteArray(kGet), std::move(uri), authenticated);
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> VeltoraApiClient::post(QUrl uri, JsonPayload payload, Authenticated authenticated) {
    auto sending = send(QByteArray(kPost), std::move(uri), authenticated, std::move(payload));
    co_return co_await std::move(sending);
}

// The loop has no bound of its own; it ends by returning an answer or throwing. A GET that meets
// 503 and then 200 returns the second answer; one that meets 503 and then 404 throws the 404,
// since attempt 2 is the last. The method is compared as exact bytes, so "get" would count as
// another method and be tried once.
QCoro::Task<QJsonObject> VeltoraApiClient::send(QByteArray method, QUrl uri, Authenticated authenticated,
                                                std::optional<JsonPayload> payload) {
    // Only a GET is safe to repeat: a POST may have taken effect before its answer was lost.
    const int attempts = method == kGet ? 2 : 1;
    // Copied before the first await: by the time a failed attempt comes back, the client and its
    // members may be gone.
    const std::chrono::milliseconds retryDelay = m_retryDelay;
    const QPointer<const QObject> alive = lifetime();
    for (int attempt = 1;; ++attempt) {
        try {
            // The URL and the payload are passed as copies, so a second attempt starts from the
            // same request as the first.
            auto once = sendOnce(method, uri, authenticated, payload);
            co_return co_await std::move(once);
        } catch (const VeltoraApiException& error) {
            if (attempt >= attempts || !isRetryable(error)) {
                throw;
            }
        }
        // The wait stands outside the handler because C++ does not allow co_await inside a catch
        // block.
        auto waiting = pause(retryDelay);
        co_await std::move(waiting);
        // sendOnce reads members straight away, so the check has to come before the loop goes
        // round.
        if (!alive) {
            throw toolkit::TaskCancelled();
        }
    }
}

QCoro::Task<QJsonObject> VeltoraApiClient::sendOnce(QByteArray method, QUrl uri, Authenticated authenticated,
                                                    std::optional<JsonPayload> payload) {
    QNetworkRequest request(uri);
    request.setRawHeader(kAcceptHeader, kJsonMediaType);
    request.setRawHeader(kContentTypeHeader, kJsonBodyType);
    // Both providers are asked again at each attempt, so a change of language or region reaches
    // the next request without rebuilding the client.
    request.setRawHeader(kAcceptLanguageHeader, m_localeTagProvider().toUtf8());
    request.setRawHeader(kLegalRegionHeader, m_legalRegionProvider().toUtf8());
    request.setRawHeader(kApiVersionHeader, kApiVersion);

    if (authenticated == Authenticated::Yes) {
        const QPointer<const QObject> alive = lifetime();
        // A vault failure is the caller's to see as it is.
        auto reading = m_vault.readAccessToken();
        const std::optional<QString> token = co_await std::move(reading);
        if (!alive) {
            throw toolkit::TaskCancelled();
        }
        // An empty token counts as none, and the call ends here before anything is sent.
        if (!token || token->isEmpty()) {
            throw local_api_errors::localAuthRequired();
        }
        request.setRawHeader(kAuthorizationHeader, kBearerPrefix + token->toUtf8());
    }

    const QByteArray requestBody = payload ? payload->toJson() : QByteArray();
    // Every failure to get a whole answer is the same to the caller: no usable answer.
    auto exchange = boundedExchange(
        m_transport.send(request, method, requestBody), ExchangeLimits{m_requestTimeout, m_bodyLimits},
        [](ExchangeFailure) { return std::make_exception_ptr(local_api_errors::networkUnavailable()); },
        watchServerClock());
    // Nothing after this await touches the client, only the answer held in this frame, so no
    // lifetime check follows.
    const ExchangeAnswer answer = co_await std::move(exchange);
    co_return readApiAnswer(answer.status, answer.header("Content-Type"), answer.body);
}

// The client is not a QObject and cannot be tracked by QPointer itself; a member that is one
// stands in, as it is destroyed with the client.
const QObject* VeltoraApiClient::lifetime() const {
    return &m_serverClock;
}

}  // namespace veltora
