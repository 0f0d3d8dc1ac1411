// Method calls and reply envelopes from any bytes: a decoded one re-encodes to what decodes the
// same, anything else raises CodecError.
#include "toolkit/standard_message_codec.h"
#include "toolkit/standard_method_codec.h"

#include <cstdint>
#include <cstdlib>

using namespace veltora::toolkit;

namespace {

// Bytes are compared with the first re-encoding, not with the input, so an input the encoder would
// have written differently still passes.
void checkCall(const QByteArray& input) {
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(input);
        const QByteArray encoded = StandardMethodCodec::encodeMethodCall(call);
        if (StandardMethodCodec::encodeMethodCall(StandardMethodCodec::decodeMethodCall(encoded)) !=
            encoded) {
            std::abort();
        }
    } catch (const CodecError&) {
    }
}

// The success flag alone picks the envelope: a success drops the error fields, an error drops the
// result.
QByteArray encodeReply(const MethodReply& reply) {
    return reply.success
               ? StandardMethodCodec::encodeSuccess(reply.result)
               : StandardMethodCodec::encodeError(reply.errorCode, reply.errorMessage, reply.errorDetails);
}

void checkReply(const QByteArray& input) {
    try {
        const QByteArray encoded = encodeReply(StandardMethodCodec::decodeReply(input));
        // Comparing encodings instead of replies keeps a NaN in the result or details from
        // counting as a mismatch.
        if (encodeReply(StandardMethodCodec::decodeReply(encoded)) != encoded) {
            std::abort();
        }
    } catch (const CodecError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Both checks get the same bytes, and each catches its own CodecError, so input refused as a
    // call is still tried as a reply.
    checkCall(input);
    checkReply(input);
    return 0;
}
