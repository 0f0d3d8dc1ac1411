// The community session cookie searched in any "set-cookie" text: when found, it is the cookie's
// name, "=", and a value without ";", "," or white space, and it stands in the text.
#include "app/community/community_api.h"
#include "app/community/session_cookie.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> cookie = veltora::sessionCookieIn(text);
    if (!cookie) {
        return 0;
    }
    const QString prefix = QLatin1String(veltora::community_api::kSessionCookieName) + QLatin1Char('=');
    const QString value = cookie->mid(prefix.size());
    const bool wellFormed = cookie->startsWith(prefix) && !value.isEmpty() &&
                            !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char(',')) &&
                            !value.contains(QLatin1Char(' ')) && text.contains(*cookie);
    if (!wellFormed) {
        std::abort();
    }
    return 0;
}
