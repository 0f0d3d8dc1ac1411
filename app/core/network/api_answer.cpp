/*
 * Turns a raw HTTP answer into a JSON object or an exception, in stages: the content type picks a
 * decoder, the decoded text is parsed, and only then do the status and the "ok" field decide
 * between success and service error. Because the body is judged first, a 502 with an HTML page
 * ends as network-unavailable and not as a service error.
 */
#include "app/core/network/api_answer.h"

#include "app/core/network/response_fields.h"
#include "app/core/network/veltora_api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QStringDecoder>
#include <optional>

namespace veltora {

namespace {

constexpr char kJsonMediaType[] = "application/json";
constexpr char kOkField[] = "ok";
constexpr char kErrorField[] = "error";
constexpr char kErrorIdField[] = "error_id";
constexpr char kHttpReferencePrefix[] = "http-";

struct MediaType {
    QByteArray essence;
    // Unset when the header names no charset, which lets decodeBody() choose a default by media
    // type.
    std::optional<QByteArray> charset;
};

// Splits the header at semicolons: Application/JSON; Charset="UTF-8" gives the essence
// "application/json" and the charset "UTF-8", without its quotes. The first charset parameter
// wins.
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
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        media.charset = value;
        break;
    }
    return media;
}

bool isJsonMediaType(const QByteArray& essence) {
    // The suffix form covers types such as "application/problem+json".
    return essence == kJsonMediaType || (essence.startsWith("application/") && essence.endsWith("+json"));
}

// The body as text by its declared charset; JSON without one is UTF-8, anything else Latin-1.
std::optional<QString> decodeBody(const QByteArray& contentType, const QByteArray& body) {
    const MediaType media = parseContentType(contentType);
    QStringDecoder decoder = media.charset                    ? QStringDecoder(media.charset->constData())
                             : isJsonMediaType(media.essence) ? QStringDecoder(QStringConverter::Utf8)
                                                              : QStringDecoder(QStringConverter::Latin1);
    // Qt has no decoder for the charset the service named.
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(body);
    // Asked only after the decoding, since the error flag is set by bytes that do not fit the
    // charset.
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
    // The element count matters: empty text becomes "[]" with none, and "1,2" becomes "[1,2]" with
    // two. Both parse without error, yet neither was a single JSON value.
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1) {
        return std::nullopt;
    }
    return wrapped.array().first();
}

// A missing key reads as undefined; an explicit null is treated the same way, so both get the
// fallbacks in serviceError().
bool isPresent(const QJsonValue& value) {
    return !value.isNull() && !value.isUndefined();
}

// Fills in whatever the service left out: status 503 with only "error":"busy" gives the reference
// "http-503" and the code "busy". Identifiers that are not strings are accepted through
// textForm().
VeltoraApiException serviceError(const QJsonObject& answer, int status) {
    const QJsonValue errorId = answer.value(QLatin1String(kErrorIdField));
    const QJsonValue error = answer.value(QLatin1String(kErrorField));
    QString reference = isPresent(errorId) ? response_fields::textForm(errorId)
                                           : QLatin1String(kHttpReferencePrefix) + QString::number(status);
    QString code = isPresent(error) ? response_fields::textForm(error)
                                    : QString::fromLatin1(api_error_code::kRequestFailed);
    return VeltoraApiException(std::move(reference), std::move(code), status);
}

}  // namespace

QJsonObject readApiAnswer(int status, const QByteArray& contentType, const QByteArray& body) {
    const std::optional<QString> text = decodeBody(contentType, body);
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
    // Only a literal false refuses. A missing "ok", or the string "false", does not, while false
    // turns even a 200 into a service error.
    const bool refused = answer.value(QLatin1String(kOkField)) == QJsonValue(false);
    if (status >= 200 && status <= 299 && !refused) {
        return answer;
    }
    throw serviceError(answer, status);
}

}  // namespace veltora
