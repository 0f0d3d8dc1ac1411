#pragma once

#include <QString>
#include <optional>

namespace veltora {

// The community session cookie ("name=value") in the "set-cookie" values of an answer, joined
// with commas; none when it is not there. The value stops at the first ";", "," or white space.
std::optional<QString> sessionCookieIn(const QString& joinedSetCookies);

}  // namespace veltora
