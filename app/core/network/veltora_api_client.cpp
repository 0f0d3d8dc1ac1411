#include "app/core/network/veltora_api_client.h"

#include "app/core/network/response_fields.h"
#include "app/core/storage/secure_vault.h"
#include "toolkit/platform/http_transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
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

constexpr char kOkField[] = "ok";
constexpr char kErrorField[] = "error";
constexpr char kErrorIdField[] = "error_id";
constexpr char kHttpReferencePrefix[] = "http-";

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
    bool m_timedOut { false };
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
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (error != QNetworkReply::NoError && !statusError) {
        return std::nullopt;
    }
    return status.toInt();
}

struct MediaType {
    QByteArray essence;
    std::optional<QByteArray> charset;
};

MediaType parseContentType(const QByteArray& header) {
    const QList<QByteArray> parts = header.split(';');
    MediaType media;
    media.essence = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        media.charset = value;
        break;
    }
    return media;
}

bool isJsonMediaType(const QByteArray& essence) {
    return essence == kJsonMediaType || (essence.startsWith("application/") && essence.endsWith("+json"));
}

// The body as text by its declared charset; JSON without one is UTF-8, anything else Latin-1.
std::optional<QString> decodeBody(const QByteArray& contentType, const QByteArray& body) {
    const MediaType media = parseContentType(contentType);
    QStringDecoder decoder = media.charset ? QStringDecoder(media.charset->constData())
        : isJsonMediaType(media.essence)   ? QStringDecoder(QStringConverter::Utf8)
                                           : QStringDecoder(QStringConverter::Latin1);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Any JSON value. QJsonDocument only takes an object or an array at the top, so the text is read
// as the single element of an array.
std::optional<QJsonValue> parseJson(const QString& text) {
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().first();
}

bool isPresent(const QJsonValue& value) {
    return !value.isNull() && !value.isUndefined();
}

VeltoraApiException serviceError(const QJsonObject& answer, int status) {
    const QJsonValue errorId = answer.value(QLatin1String(kErrorIdField));
    const QJsonValue error = answer.value(QLatin1String(kErrorField));
    QString reference = isPresent(errorId) ? response_fields::textForm(errorId)
                                           : QLatin1String(kHttpReferencePrefix) + QString::number(status);
    QString code =
        isPresent(error) ? response_fields::textForm(error) : QString::fromLatin1(api_error_code::kRequestFailed);
    return VeltoraApiException(std::move(reference), std::move(code), status);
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
                                   std::chrono::milliseconds requestTimeout, std::chrono::milliseconds retryDelay)
    : m_transport(transport), m_vault(vault), m_localeTagProvider(std::move(localeTagProvider)),
      m_legalRegionProvider(std::move(legalRegionProvider)), m_requestTimeout(requestTimeout),
      m_retryDelay(retryDelay) {}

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

    const QByteArray body = payload ? payload->toJson() : QByteArray();
    ReplyHandle reply(m_transport.send(request, method, body));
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
    // The time limit covers the head only; the body may take as long as it takes.
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.get(), &QNetworkReply::finished);
        co_await std::move(finishing);
        if (!reply) {
            throw local_api_errors::networkUnavailable();
        }
    }

    const std::optional<int> status = completeAnswerStatus(*reply.get());
    if (!status) {
        throw local_api_errors::networkUnavailable();
    }
    const std::optional<QString> text = decodeBody(reply->rawHeader("Content-Type"), reply->readAll());
    if (!text) {
        throw local_api_errors::networkUnavailable();
    }
    const std::optional<QJsonValue> value = parseJson(*text);
    if (!value) {
        throw local_api_errors::networkUnavailable();
    }
    if (!value->isObject()) {
        throw local_api_errors::responseShape();
    }
    QJsonObject answer = value->toObject();
    const bool refused = answer.value(QLatin1String(kOkField)) == QJsonValue(false);
    if (*status >= 200 && *status <= 299 && !refused) {
        co_return answer;
    }
    throw serviceError(answer, *status);
}

}  // namespace veltora

#include "veltora_api_client.moc"
