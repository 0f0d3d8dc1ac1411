/*
 * Builds the service layer's error and the fixed errors raised on this side. Each fixed error is a
 * function-local static, made at its first use and handed out by const reference; throwing it
 * copies it, so the shared value stays unchanged. They carry no HTTP status, which leaves callers
 * to tell them apart by code and, where codes are shared, by reference.
 */
#include "app/core/network/veltora_api_exception.h"

namespace veltora {

VeltoraApiException::VeltoraApiException(QString errorReference, QString code, std::optional<int> httpStatus)
    : m_errorReference(std::move(errorReference)), m_code(std::move(code)), m_httpStatus(httpStatus) {
    // Composed once here, so what() can be noexcept and return a pointer that lasts as long as the
    // error. It reads the members because the parameters have been moved from. A 500 gives
    // "request_failed (http-500, HTTP 500)"; without a status the part after the comma is left
    // out.
    m_what = (m_code + QStringLiteral(" (") + m_errorReference).toStdString();
    if (m_httpStatus) {
        m_what += ", HTTP " + std::to_string(*m_httpStatus);
    }
    m_what += ")";
}

namespace local_api_errors {

const VeltoraApiException& localAuthRequired() {
    static const VeltoraApiException error(QStringLiteral("local-auth-required"),
                                           QString::fromLatin1(api_error_code::kAuthenticationRequired));
    return error;
}

const VeltoraApiException& responseShape() {
    static const VeltoraApiException error(QStringLiteral("response-shape"),
                                           QString::fromLatin1(api_error_code::kInvalidResponse));
    return error;
}

const VeltoraApiException& networkUnavailable() {
    // The one fixed error whose code makes a GET worth a second try.
    static const VeltoraApiException error(QStringLiteral("network-unavailable"),
                                           QString::fromLatin1(api_error_code::kNetworkUnavailable));
    return error;
}

const VeltoraApiException& localRefreshRequired() {
    static const VeltoraApiException error(QStringLiteral("local-refresh-required"),
                                           QString::fromLatin1(api_error_code::kAuthenticationRequired));
    return error;
}

const VeltoraApiException& authState() {
    static const VeltoraApiException error(QStringLiteral("auth-state"),
                                           QString::fromLatin1(api_error_code::kInvalidResponse));
    return error;
}

const VeltoraApiException& webSsoOrigin() {
    static const VeltoraApiException error(QStringLiteral("web-sso-origin"),
                                           QString::fromLatin1(api_error_code::kInvalidResponse));
    return error;
}

}  // namespace local_api_errors

}  // namespace veltora
