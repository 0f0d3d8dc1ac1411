#pragma once

#include <QString>

namespace veltora {

// An account name as the service masks what it shows of an account: its first character, then
// "***" ("demo" reads d***). Enough for its owner to know it, not enough to sign in with.
QString maskedAccountName(const QString& accountName);

}  // namespace veltora
