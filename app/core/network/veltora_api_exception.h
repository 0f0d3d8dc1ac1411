#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace veltora {

// The one error of the service layer. `errorReference` is for diagnostics only (the service's
// "error_id", "http-<status>" or a fixed local reference); screens map `code` to a message.
// `httpStatus` is absent when no answer came or the error was raised here.
class VeltoraApiException : public std::exception {
public:
    VeltoraApiException(QString errorReference, QString code, std::optional<int> httpStatus = std::nullopt);

    const QString& errorReference() const { return m_errorReference; }
    const QString& code() const { return m_code; }
    const std::optional<int>& httpStatus() const { return m_httpStatus; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_errorReference;
    QString m_code;
    std::optional<int> m_httpStatus;
    std::string m_what;
};

// Error codes that callers test by name.
namespace api_error_code {
inline constexpr char kAuthenticationRequired[] = "authentication_required";
inline constexpr char kInvalidResponse[] = "invalid_response";
inline constexpr char kNetworkUnavailable[] = "network_unavailable";
inline constexpr char kRequestFailed[] = "request_failed";
inline constexpr char kDeviceNotFound[] = "device_not_found";
inline constexpr char kDeviceInvalid[] = "device_invalid";
inline constexpr char kDeviceKeyRevoked[] = "device_key_revoked";
inline constexpr char kRefreshTokenInvalid[] = "refresh_token_invalid";
}  // namespace api_error_code

// The fixed local errors of the service layer, one value each.
namespace local_api_errors {
// An authenticated call found no access token, or an empty one.
const VeltoraApiException& localAuthRequired();
// The answer is JSON but not an object.
const VeltoraApiException& responseShape();
// No usable answer: no connection, TLS failure, time-out, a body that is not text or not JSON.
const VeltoraApiException& networkUnavailable();
// A session refresh without a stored refresh token.
const VeltoraApiException& localRefreshRequired();
// Sign-in answered with a status this app does not know.
const VeltoraApiException& authState();
// The single-sign-on link does not lead to the official host.
const VeltoraApiException& webSsoOrigin();
}  // namespace local_api_errors

}  // namespace veltora
