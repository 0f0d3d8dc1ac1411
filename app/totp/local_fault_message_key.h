#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace veltora {

// The message key for a fault of this computer rather than of the service: the keyring that
// cannot be read or written ("vault_unavailable"), a stored secret that is not Base32
// ("token_secret_invalid"). None for anything else, which keeps the screen's own message.
std::optional<QString> localFaultMessageKey(const std::exception& failure);
std::optional<QString> localFaultMessageKey(const std::exception_ptr& failure);

}  // namespace veltora
