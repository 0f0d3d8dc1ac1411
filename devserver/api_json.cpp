#include "devserver/api_json.h"

#include <httplib.h>
#include <QJsonDocument>
#include <QJsonParseError>

#include "devserver/dev_random.h"

namespace veltora::devserver {

ApiError::ApiError(int status, std::string code, std::string message)
    : std::runtime_error(message.empty() ? code : message), m_status(status), m_code(std::move(code)) {}

void sendJson(httplib::Response& res, int status, const QJsonObject& body) {
    res.status = status;
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(text.toStdString(), kJsonContentType);
    res.set_header("Cache-Control", "no-store");
}

void sendOk(httplib::Response& res, QJsonObject fields) {
    fields.insert(kOkField, true);
    sendJson(res, 200, fields);
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    QJsonObject body{
        {kOkField, false},
        {kErrorField, QString::fromStdString(code)},
        {kErrorIdField, QString::fromStdString("err_" + randomHex(8))},
    };
    if (!message.empty()) {
        body.insert(kMessageField, QString::fromStdString(message));
    }
    sendJson(res, status, body);
}

RouteHandler apiRoute(RouteHandler handler, ApiVersionCheck check) {
    return [handler = std::move(handler), check](const httplib::Request& req, httplib::Response& res) {
        try {
            if (check == ApiVersionCheck::Required && req.get_header_value(kApiVersionHeader) != "1") {
                throw ApiError(400, "api_version_unsupported", "X-VELTORA-API-Version must be 1");
            }
            handler(req, res);
        } catch (const ApiError& error) {
            sendError(res, error.status(), error.code(),
                      error.what() == error.code() ? std::string() : error.what());
        } catch (const std::exception& error) {
            // A fault of this server, not of the caller: answer like a real service would, as a 500 envelope.
            sendError(res, 500, "internal_error", error.what());
        }
    };
}

QJsonObject jsonBody(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0) {
        throw ApiError(415, "unsupported_media_type", "the body must be application/json");
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError) {
        throw ApiError(400, "invalid_json", error.errorString().toStdString());
    }
    if (!doc.isObject()) {
        throw ApiError(400, "invalid_request", "the body must be a JSON object");
    }
    return doc.object();
}

namespace {
[[noreturn]] void badField(const char* key, const char* expected) {
    throw ApiError(400, "invalid_request", std::string("\"") + key + "\" must be " + expected);
}
}  // namespace

QString requireString(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString()) {
        badField(key, "a string");
    }
    return value.toString();
}

bool requireBool(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isBool()) {
        badField(key, "a boolean");
    }
    return value.toBool();
}

QJsonObject requireObject(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isObject()) {
        badField(key, "an object");
    }
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isArray()) {
        badField(key, "a list");
    }
    return value.toArray();
}

std::optional<QString> optionalString(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        badField(key, "a string or null");
    }
    return value.toString();
}

QString requireParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) {
        throw ApiError(400, "invalid_request", std::string("query parameter \"") + key + "\" is required");
    }
    return QString::fromStdString(req.get_param_value(key));
}

std::optional<QString> optionalParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) {
        return std::nullopt;
    }
    return QString::fromStdString(req.get_param_value(key));
}

std::string bearerToken(const httplib::Request& req) {
    const std::string value = req.get_header_value(kAuthorizationHeader);
    static const std::string prefix = "Bearer ";
    if (value.size() <= prefix.size() || value.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return value.substr(prefix.size());
}

std::string cookieValue(const httplib::Request& req, const std::string& name) {
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        const QString header = QString::fromStdString(req.get_header_value("Cookie", i));
        for (const QString& part : header.split(';')) {
            const QString pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && pair.left(eq) == QString::fromStdString(name)) {
                return pair.mid(eq + 1).toStdString();
            }
        }
    }
    return {};
}

}  // namespace veltora::devserver
