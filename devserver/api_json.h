#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veltora::devserver {

// Envelope fields every answer of the service carries.
inline constexpr char kOkField[] = "ok";
inline constexpr char kErrorField[] = "error";
inline constexpr char kErrorIdField[] = "error_id";
inline constexpr char kMessageField[] = "message";

inline constexpr char kApiVersionHeader[] = "X-VELTORA-API-Version";
inline constexpr char kAuthorizationHeader[] = "authorization";
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

// A refusal of the service: becomes {"ok": false, "error": code, "error_id": …} with `status`.
class ApiError final : public std::runtime_error {
public:
    ApiError(int status, std::string code, std::string message = {});
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }

private:
    int m_status{400};
    std::string m_code;
};

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

enum class ApiVersionCheck { Required, NotRequired };

// Wraps a handler so that ApiError and JSON mistakes become the error envelope. With
// ApiVersionCheck::Required the request must carry the account service's API version header.
RouteHandler apiRoute(RouteHandler handler, ApiVersionCheck check = ApiVersionCheck::Required);

void sendJson(httplib::Response& res, int status, const QJsonObject& body);
// {"ok": true} merged with `fields`.
void sendOk(httplib::Response& res, QJsonObject fields = {});
void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message = {});

// The request body as a JSON object; anything else is refused with "invalid_request".
QJsonObject jsonBody(const httplib::Request& req);

// Typed members of a request body; a missing member or one of the wrong type is "invalid_request".
QString requireString(const QJsonObject& body, const char* key);
bool requireBool(const QJsonObject& body, const char* key);
QJsonObject requireObject(const QJsonObject& body, const char* key);
QJsonArray requireArray(const QJsonObject& body, const char* key);
// Present and a string, or absent/null; another type is "invalid_request".
std::optional<QString> optionalString(const QJsonObject& body, const char* key);

// A query parameter that must be present (it may be empty).
QString requireParam(const httplib::Request& req, const char* key);
std::optional<QString> optionalParam(const httplib::Request& req, const char* key);

std::string bearerToken(const httplib::Request& req);
// The value of one cookie of the request's Cookie header, or empty.
std::string cookieValue(const httplib::Request& req, const std::string& name);

}  // namespace veltora::devserver
