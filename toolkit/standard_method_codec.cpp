/*
 * Builds and parses method calls and their replies by placing several standard values one after
 * another in a single array. One position runs through all the reads of a message, and it must end
 * exactly at the last byte. Malformed input surfaces as CodecError.
 */
#include "standard_method_codec.h"

#include "standard_message_codec.h"

namespace veltora::toolkit {

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    QByteArray out;
    StandardMessageCodec::writeValue(out, call.method);
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& bytes) {
    qsizetype pos = 0;
    EncodableValue name = StandardMessageCodec::readValue(bytes, pos);
    if (!name.is<QString>()) {
        throw CodecError("method call without a method name");
    }
    EncodableValue args = StandardMessageCodec::readValue(bytes, pos);
    if (pos != bytes.size()) {
        throw CodecError("trailing bytes after method call");
    }
    return {name.get<QString>(), std::move(args)};
}

QByteArray StandardMethodCodec::encodeSuccess(const EncodableValue& result) {
    // The tag counts towards alignment: a 64-bit result has its type byte at offset 1 and its
    // number at offset 8.
    QByteArray out(1, '\0');
    StandardMessageCodec::writeValue(out, result);
    return out;
}

QByteArray StandardMethodCodec::encodeError(const QString& code, const std::optional<QString>& message,
                                            const EncodableValue& details) {
    QByteArray out(1, '\1');
    StandardMessageCodec::writeValue(out, code);
    // A missing message is written as null to keep its place, since the reader expects three
    // values.
    StandardMessageCodec::writeValue(out, message ? EncodableValue(*message) : EncodableValue());
    StandardMessageCodec::writeValue(out, details);
    return out;
}

MethodReply StandardMethodCodec::decodeReply(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        throw CodecError("empty reply envelope");
    }
    // Starts after the tag but reads from the whole array, which keeps the padding in step with
    // the writer.
    qsizetype pos = 1;
    MethodReply reply;
    const char tag = bytes[0];
    if (tag == 0) {
        reply.result = StandardMessageCodec::readValue(bytes, pos);
    } else if (tag == 1) {
        reply.success = false;
        EncodableValue code = StandardMessageCodec::readValue(bytes, pos);
        EncodableValue message = StandardMessageCodec::readValue(bytes, pos);
        reply.errorDetails = StandardMessageCodec::readValue(bytes, pos);
        // Checked once all three values are read, so a truncated envelope reports truncation
        // first. The code must be a string; only the message may be null.
        if (!code.is<QString>() || !(message.isNull() || message.is<QString>())) {
            throw CodecError("malformed error envelope");
        }
        reply.errorCode = code.get<QString>();
        if (message.is<QString>()) {
            reply.errorMessage = message.get<QString>();
        }
    } else {
        throw CodecError("unknown reply envelope tag");
    }
    if (pos != bytes.size()) {
        throw CodecError("trailing bytes after reply envelope");
    }
    return reply;
}

}  // namespace veltora::toolkit
