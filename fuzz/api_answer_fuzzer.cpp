// An answer of the account service from any bytes: the first byte picks the status, the bytes up
// to the first newline are the content type, the rest is the body. Reading it yields an object or
// raises VeltoraApiException; nothing else escapes.
#include "app/core/network/api_answer.h"
#include "app/core/network/veltora_api_exception.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr int kStatuses[] = {200, 201, 204, 400, 401, 404, 409, 429, 500, 502, 503};
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype newline = rest.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray("application/json") : rest.left(newline);
    const QByteArray body = newline < 0 ? rest : rest.mid(newline + 1);
    try {
        (void)veltora::readApiAnswer(status, contentType, body);
    } catch (const veltora::VeltoraApiException&) {
    }
    return 0;
}
