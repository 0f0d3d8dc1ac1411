// A guide page from any bytes: read into blocks or refused with MuseumFormatError, within a
// memory bound; nothing else escapes. The address carries a fragment now and then, so the
// section search runs too.
#include "app/public_content/museum_format_error.h"
#include "app/public_content/public_museum_parser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool withFragment = (data[0] & 1) != 0;
    const QByteArray page(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QUrl address(withFragment ? QStringLiteral("https://veltora.net/en/guide/page#drops")
                                    : QStringLiteral("https://veltora.net/en/guide/page"));
    veltora::MuseumParseLimits limits;
    limits.maxMemory = std::size_t(64) << 20;
    try {
        (void)veltora::parsePublicMuseumBytes(page, address, QStringLiteral("veltora.net"), limits);
    } catch (const veltora::MuseumFormatError&) {
    }
    return 0;
}
