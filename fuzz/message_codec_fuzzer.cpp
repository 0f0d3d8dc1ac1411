// Any bytes either decode to a value that survives a round trip or raise CodecError.
#include "toolkit/standard_message_codec.h"

#include <cstdint>
#include <cstdlib>

using veltora::toolkit::CodecError;
using veltora::toolkit::StandardMessageCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const veltora::toolkit::EncodableValue value = StandardMessageCodec::decode(input);
        // Encodings are compared, not values: a NaN is never equal to itself.
        const QByteArray encoded = StandardMessageCodec::encode(value);
        if (StandardMessageCodec::encode(StandardMessageCodec::decode(encoded)) != encoded) {
            std::abort();
        }
    } catch (const CodecError&) {
    }
    return 0;
}
