/*
 * Checks the binary form that StandardMessageCodec gives to an EncodableValue. Values are encoded
 * and decoded again and must compare equal, sizes and padding are checked byte by byte, and
 * malformed bytes must end in a CodecError. The byte strings with zeros in them are built with an
 * explicit length, as they would otherwise stop at the first zero.
 */
#include "toolkit/standard_message_codec.h"

#include <gtest/gtest.h>

using namespace veltora::toolkit;

namespace {

struct RoundTrip {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
    const auto& value = GetParam().value;
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(value)), value);
}

// Mixes string, int32 and null keys in one map and puts a list inside a map inside a map, so that
// keys go through the same typed encoding as values and nesting is followed down.
EncodableMap nestedMap() {
    EncodableMap inner{{EncodableValue("k"), EncodableValue(EncodableList{1, "two", 3.0})}};
    return {{EncodableValue("inner"), EncodableValue(inner)},
            {EncodableValue(int32_t(7)), EncodableValue(true)},
            {EncodableValue(), EncodableValue(QByteArray("\0\1\2", 3))}};
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. The int64 case is 2 to the power of 40, which does not fit 32 bits, and the empty
// typed lists cover a count with no elements behind it.
INSTANTIATE_TEST_SUITE_P(
    EveryType, CodecRoundTrip,
    ::testing::Values(RoundTrip{"null", EncodableValue()}, RoundTrip{"true", EncodableValue(true)},
                      RoundTrip{"false", EncodableValue(false)},
                      RoundTrip{"int32", EncodableValue(int32_t(-123456))},
                      RoundTrip{"int64", EncodableValue(int64_t(1) << 40)},
                      RoundTrip{"float64", EncodableValue(3.141592653589793)},
                      RoundTrip{"string", EncodableValue(QStringLiteral("澄钥 · VELTORA ไทย"))},
                      RoundTrip{"bytes", EncodableValue(QByteArray("\x04\xff\x00", 3))},
                      RoundTrip{"int32List", EncodableValue(std::vector<int32_t>{1, -2, 3})},
                      RoundTrip{"int64List", EncodableValue(std::vector<int64_t>{INT64_MIN, 0, INT64_MAX})},
                      RoundTrip{"float64List", EncodableValue(std::vector<double>{0.5, -1e300})},
                      RoundTrip{"float32List", EncodableValue(std::vector<float>{1.5f, -2.25f})},
                      RoundTrip{"emptyInt32List", EncodableValue(std::vector<int32_t>{})},
                      RoundTrip{"emptyFloat64List", EncodableValue(std::vector<double>{})},
                      RoundTrip{"emptyFloat32List", EncodableValue(std::vector<float>{})},
                      RoundTrip{"list",
                                EncodableValue(EncodableList{EncodableValue(), 1, "x", EncodableList{}})},
                      RoundTrip{"nested", EncodableValue(nestedMap())},
                      RoundTrip{"emptyMap", EncodableValue(EncodableMap{})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardMessageCodec, SizesUseTheirThreeForms) {
    struct Case {
        int length;
        int headerBytes;  // type byte plus size bytes
    };
    // The lengths sit on both sides of each change of form. Up to 253 the size is one byte, so the
    // header is 1 + 1 = 2. From 254 a marker byte and two size bytes follow the type, 1 + 3 = 4.
    // From 65536 it is a marker and four bytes, 1 + 5 = 6.
    for (const Case c : {Case{253, 2}, Case{254, 4}, Case{65535, 4}, Case{65536, 6}}) {
        const QByteArray payload(c.length, 'a');
        const QByteArray encoded = StandardMessageCodec::encode(EncodableValue(payload));
        EXPECT_EQ(encoded.size(), c.length + c.headerBytes) << c.length;
        EXPECT_EQ(StandardMessageCodec::decode(encoded), EncodableValue(payload)) << c.length;
    }
}

TEST(StandardMessageCodec, AlignsEightByteValuesAfterOddOffsets) {
    // A list [true, int64]: type 12, count 1... the int64's payload must start on a multiple of 8.
    const EncodableValue value(EncodableList{true, int64_t(0x0102030405060708)});
    const QByteArray encoded = StandardMessageCodec::encode(value);
    // 12, 2, 1(true), 4(int64 type) at offsets 0..3, then 4 bytes of padding, then the payload.
    ASSERT_EQ(encoded.size(), 16);
    EXPECT_EQ(encoded.mid(4, 4), QByteArray(4, '\0'));
    // The lowest byte of 0x0102030405060708 comes first, so the payload is little-endian.
    EXPECT_EQ(static_cast<uint8_t>(encoded[8]), 0x08);
    EXPECT_EQ(StandardMessageCodec::decode(encoded), value);

    const EncodableValue doubles(EncodableList{"a", std::vector<double>{1.0}});
    const QByteArray d = StandardMessageCodec::encode(doubles);
    // 12,2, 7,1,'a', 11,1, then padding to 8.
    ASSERT_EQ(d.size(), 16);
    // The seven bytes before it fill offsets 0 to 6, so one byte of padding brings the double to
    // offset 8 and the total to 16.
    EXPECT_EQ(d.mid(7, 1), QByteArray(1, '\0'));
    EXPECT_EQ(StandardMessageCodec::decode(d), doubles);
}

TEST(StandardMessageCodec, RejectsMalformedInputWithoutReadingPastIt) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each entry breaks one rule. The huge size claims 0x7fffffff bytes with none behind it, and
    // the list claims 65535 elements, so a count has to be held against the bytes that are left.
    // The map has a null key but no value, the typed list pads to offset 8 and then has one byte
    // for two elements, and the trailing case is a complete null with a byte left over. The string
    // literal is split because "ab" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated int32", QByteArray("\x03\x01\x02", 3)},
        {"truncated string", QByteArray("\x07\x05"
                                        "ab",
                                        4)},
        {"huge size", QByteArray("\x08\xff\xff\xff\xff\x7f", 6)},
        {"list count beyond data", QByteArray("\x0c\xfe\xff\xff", 4)},
        {"map missing value", QByteArray("\x0d\x01\x00", 3)},
        {"typed list truncated", QByteArray("\x0a\x02\x00\x00\x00\x00\x00\x00\x01", 9)},
        {"unknown type", QByteArray("\x05", 1)},
        {"unknown type 15", QByteArray("\x0f", 1)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), CodecError) << c.name;
    }
}

TEST(StandardMessageCodec, RejectsNestingDeeperThanTheLimit) {
    QByteArray bytes;
    // Each pair opens a list of one element, so the next pair lies one level deeper: 100000 levels
    // in 200001 bytes.
    for (int i = 0; i < 100000; ++i) {
        bytes.append("\x0c\x01", 2);
    }
    // A null closes the innermost list. The input is complete, so only its depth can be the reason
    // for the error, which must come before the recursion uses up the stack.
    bytes.append('\0');
    EXPECT_THROW(StandardMessageCodec::decode(bytes), CodecError);
}

}  // namespace
