// Any text either decodes to at most five bytes per eight characters of its upper-case form (case
// mapping may lengthen it: "ß" is "SS") or raises Base32FormatError; nothing else escapes.
#include "app/totp/base32.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QByteArray secret = veltora::decodeBase32(text);
        if (secret.size() * 8 > text.toUpper().size() * 5) {
            std::abort();
        }
    } catch (const veltora::Base32FormatError&) {
    }
    return 0;
}
