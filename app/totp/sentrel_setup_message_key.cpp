/*
 * Looks the error's code up in a fixed table of code and message key; several codes share a key,
 * and a code not listed gets the general "sentrel_service_unavailable".
 */
#include "app/totp/sentrel_setup_message_key.h"

#include "app/core/network/veltora_api_exception.h"

#include <array>
#include <utility>

namespace veltora {

QString sentrelSetupMessageKey(const VeltoraApiException& error) {
    static constexpr std::array<std::pair<const char*, const char*>, 7> kByCode{{
        {"device_replacement_required", "device_replacement_required"},
        {"device_key_revoked", "device_key_revoked"},
        {"cross_account_device_binding_forbidden", "cross_account_device_binding_forbidden"},
        {"device_invalid", "device_setup_rejected"},
        {"device_public_key_invalid", "device_setup_rejected"},
        {"authentication_required", "account_session_expired"},
        {"refresh_token_invalid", "account_session_expired"},
    }};
    // Codes must match whole and in the same case: "device_invalid" gives "device_setup_rejected",
    // while "DEVICE_INVALID" would fall through to the general key.
    for (const auto& [code, key] : kByCode) {
        if (error.code() == QLatin1String(code)) {
            return QString::fromLatin1(key);
        }
    }
    return QStringLiteral("sentrel_service_unavailable");
}

}  // namespace veltora
