/*
 * Checks the layer that puts method calls and their replies into StandardMessageCodec values. A
 * call must come back with its name and arguments, and a reply envelope must decode to either a
 * result or an error with code, message and details. Envelopes or calls that break the format must
 * throw CodecError.
 */
#include "toolkit/standard_method_codec.h"
#include "toolkit/standard_message_codec.h"

#include <gtest/gtest.h>

using namespace veltora::toolkit;

namespace {

TEST(StandardMethodCodec, MethodCallRoundTrips) {
    const MethodCall call{"signChallenge", QByteArray("\x01\x02", 2)};
    const MethodCall decoded =
        StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);
}

TEST(StandardMethodCodec, EnvelopesCarryResultOrError) {
    // Holds the whole expected reply, so each case also checks that the fields of the other kind
    // stay empty: no error code on success, no result on failure.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool success;
        EncodableValue result;
        QString code;
        std::optional<QString> message;
        EncodableValue details;
    };
    const EncodableValue details(EncodableMap{{EncodableValue("k"), EncodableValue(1)}});
    const Case cases[] = {
        {"success",
         StandardMethodCodec::encodeSuccess(EncodableValue("ok")),
         true,
         EncodableValue("ok"),
         {},
         {},
         {}},
        {"null result", StandardMethodCodec::encodeSuccess({}), true, {}, {}, {}, {}},
        {"error, null message",
         StandardMethodCodec::encodeError("unavailable", std::nullopt),
         false,
         {},
         "unavailable",
         std::nullopt,
         {}},
        {"error with details",
         StandardMethodCodec::encodeError("platform_security_failed", "TokenSecurityError", details),
         false,
         {},
         "platform_security_failed",
         QString("TokenSecurityError"),
         details},
    };
    for (const auto& c : cases) {
        const MethodReply reply = StandardMethodCodec::decodeReply(c.bytes);
        EXPECT_EQ(reply.success, c.success) << c.name;
        EXPECT_EQ(reply.result, c.result) << c.name;
        EXPECT_EQ(reply.errorCode, c.code) << c.name;
        EXPECT_EQ(reply.errorMessage, c.message) << c.name;
        EXPECT_EQ(reply.errorDetails, c.details) << c.name;
    }
    // Null message travels as the null value, not as an empty string.
    EXPECT_EQ(StandardMethodCodec::encodeError("x", std::nullopt).right(2), QByteArray(2, '\0'));
}

TEST(StandardMethodCodec, RejectsMalformedEnvelopes) {
    // In order: no envelope at all, a first byte that is neither 0 for success nor 1 for error, a
    // success whose null result is followed by a spare byte, and an error whose code is an int32
    // instead of a string.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x02\x00", 2), QByteArray("\x00\x00\x00", 3),
                                    QByteArray("\x01\x03\x00\x00\x00\x00\x00\x00", 8)}) {
        EXPECT_THROW(StandardMethodCodec::decodeReply(bytes), CodecError);
    }
    // A valid encoded value, but an integer stands where the method name should be, so decoding
    // the value alone is not enough.
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(StandardMessageCodec::encode(EncodableValue(1))),
                 CodecError);
}

}  // namespace
