#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <stdexcept>

namespace veltora::toolkit {

// Thrown when bytes are not a well-formed message of the standard codec.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard binary message codec: one type byte, then the payload, little-endian, with 8-byte
// values and typed-list elements aligned to their size from the start of the message.
class StandardMessageCodec final {
public:
    static QByteArray encode(const EncodableValue& value);
    // Rejects truncated input, unknown type bytes and trailing bytes.
    static EncodableValue decode(const QByteArray& bytes);

    // Building blocks for the method codec, which concatenates several values in one message.
    static void writeValue(QByteArray& out, const EncodableValue& value);
    static EncodableValue readValue(const QByteArray& in, qsizetype& pos);
};

}  // namespace veltora::toolkit
