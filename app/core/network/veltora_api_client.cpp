#include "app/core/network/veltora_api_client.h"

#include "app/core/network/api_answer.h"
#include "app/core/network/bounded_body.h"
#include "app/core/storage/secure_vault.h"
#include "toolkit/platform/http_transport.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

#include <qcoro/qcorosignal.h>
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
constexpr char kBearerPrefix[] = "Bearer ";

// Replies belong to the caller of the transport; this hands them back to Qt once the attempt is
// over, also after an abort, and tolerates a reply that its manager already took down.
class ReplyHandle final {
public:
    explicit ReplyHandle(QNetworkReply* reply) : m_reply(reply) {}
    ~ReplyHandle() {
        if (m_reply) {
            m_reply->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    QNetworkReply* get() const { return m_reply.data(); }
    QNetworkReply* operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
};

// Settles once the response head is in, the reply ended without one, or the limit passed.
class ResponseHeadWatch final : public QObject {
    Q_OBJECT
public:
    ResponseHeadWatch(QNetworkReply* reply, std::chrono::milliseconds limit) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ResponseHeadWatch::settled);
        connect(reply, &QNetworkReply::readyRead, this, &ResponseHeadWatch::settled);
        connect(reply, &QNetworkReply::finished, this, &ResponseHeadWatch::settled);
        connect(reply, &QObject::destroyed, this, &ResponseHeadWatch::settled);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            emit settled();
        });
        m_timer.start(limit);
    }
    bool timedOut() const { return m_timedOut; }

signals:
    void settled();

private:
    QTimer m_timer;
    bool m_timedOut{false};
};

bool headArrived(const QNetworkReply& reply) {
    return reply.isFinished() || reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// True when the head came within `limit`.
QCoro::Task<bool> waitForHead(QNetworkReply* reply, std::chrono::milliseconds limit) {
    if (headArrived(*reply)) {
        co_return true;
    }
    ResponseHeadWatch watch(reply, limit);
    auto settled = qCoro(&watch, &ResponseHeadWatch::settled);
    co_await std::move(settled);
    co_return !watch.timedOut();
}

QCoro::Task<void> pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire a little early; the delay is a lower bound.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

// The status of a complete HTTP answer, whatever the status; none when the exchange broke
// (no connection, TLS, a connection closed mid-body, an abort).
std::optional<int> completeAnswerStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    // Qt reports a 4xx or 5xx status as a content, protocol-operation or server error; those
    // answers are whole. Any other error means the exchange itself failed.
    const int error = reply.error();
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        error == QNetworkReply::ProtocolInvalidOperationError ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (error != QNetworkReply::NoError && !statusError) {
        return std::nullopt;
    }
    return status.toInt();
}

bool isRetryable(const VeltoraApiException& error) {
    const std::optional<int>& status = error.httpStatus();
    if (status && (*status == 502 || *status == 503 || *status == 504)) {
        return true;
    }
    return error.code() == QLatin1String(api_error_code::kNetworkUnavailable);
}

}  // namespace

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
    , m_bodyLimits(bodyLimits) {}

QCoro::Task<QJsonObject> VeltoraApiClient::get(QUrl uri, Authenticated authenticated) {
    auto sending = send(QByteArray(kGet), std::move(uri), authenticated);
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> VeltoraApiClient::post(QUrl uri, JsonPayload payload, Authenticated authenticated) {
    auto sending = send(QByteArray(kPost), std::move(uri), authenticated, std::move(payload));
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> VeltoraApiClient::send(QByteArray method, QUrl uri, Authenticated authenticated,
                                                std::optional<JsonPayload> payload) {
    // Only a GET is safe to repeat: a POST may have taken effect before its answer was lost.
    const int attempts = method == kGet ? 2 : 1;
    for (int attempt = 1;; ++attempt) {
        try {
            auto once = sendOnce(method, uri, authenticated, payload);
            co_return co_await std::move(once);
        } catch (const VeltoraApiException& error) {
            if (attempt >= attempts || !isRetryable(error)) {
                throw;
            }
        }
        auto waiting = pause(m_retryDelay);
        co_await std::move(waiting);
    }
}

QCoro::Task<QJsonObject> VeltoraApiClient::sendOnce(QByteArray method, QUrl uri, Authenticated authenticated,
                                                    std::optional<JsonPayload> payload) {
    QNetworkRequest request(uri);
    request.setRawHeader(kAcceptHeader, kJsonMediaType);
    request.setRawHeader(kContentTypeHeader, kJsonBodyType);
    request.setRawHeader(kAcceptLanguageHeader, m_localeTagProvider().toUtf8());
    request.setRawHeader(kLegalRegionHeader, m_legalRegionProvider().toUtf8());
    request.setRawHeader(kApiVersionHeader, kApiVersion);

    if (authenticated == Authenticated::Yes) {
        // A vault failure is the caller's to see as it is.
        auto reading = m_vault.readAccessToken();
        const std::optional<QString> token = co_await std::move(reading);
        if (!token || token->isEmpty()) {
            throw local_api_errors::localAuthRequired();
        }
        request.setRawHeader(kAuthorizationHeader, kBearerPrefix + token->toUtf8());
    }

    const QByteArray requestBody = payload ? payload->toJson() : QByteArray();
    ReplyHandle reply(m_transport.send(request, method, requestBody));
    if (!reply) {
        throw local_api_errors::networkUnavailable();
    }

    auto headArrival = waitForHead(reply.get(), m_requestTimeout);
    const bool inTime = co_await std::move(headArrival);
    if (!reply) {
        throw local_api_errors::networkUnavailable();
    }
    if (!inTime) {
        reply->abort();
        throw local_api_errors::networkUnavailable();
    }
    m_serverClock.observe(reply->rawHeader("Date"), QDateTime::currentMSecsSinceEpoch());
    // The body has a time limit and a size limit of its own, counted from the head.
    auto reading = readBoundedBody(reply.get(), m_bodyLimits);
    const std::optional<QByteArray> body = co_await std::move(reading);
    if (!body || !reply) {
        throw local_api_errors::networkUnavailable();
    }

    const std::optional<int> status = completeAnswerStatus(*reply.get());
    if (!status) {
        throw local_api_errors::networkUnavailable();
    }
    co_return readApiAnswer(*status, reply->rawHeader("Content-Type"), *body);
}

}  // namespace veltora

#include "veltora_api_client.moc"
