/*
 * Sorts a caught failure by its dynamic type into a message key; the exception_ptr overload
 * rethrows its failure to reach the object inside, then hands that to the overload for exceptions.
 */
#include "app/totp/local_fault_message_key.h"

#include "app/totp/base32.h"
#include "toolkit/platform/platform_service_error.h"

namespace veltora {

std::optional<QString> localFaultMessageKey(const std::exception& failure) {
    if (dynamic_cast<const toolkit::PlatformServiceError*>(&failure)) {
        return QStringLiteral("vault_unavailable");
    }
    if (dynamic_cast<const Base32FormatError*>(&failure)) {
        return QStringLiteral("token_secret_invalid");
    }
    return std::nullopt;
}

std::optional<QString> localFaultMessageKey(const std::exception_ptr& failure) {
    // std::rethrow_exception must not be given a null pointer, so "no failure" is answered here
    // with no key.
    if (!failure) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return localFaultMessageKey(error);
    } catch (...) {
        // Only read here, never handled: every other failure keeps its screen's own message.
        return std::nullopt;
    }
}

}  // namespace veltora
