/*
 * Turns an EncodableValue into bytes and back. Writing appends to one growing array, choosing the
 * type byte from the alternative the variant holds and recursing into lists and maps. Reading
 * mirrors it through Reader, which moves the caller's position forward and throws CodecError as
 * soon as the input cannot be right. Both sides count padding from the start of the array, so a
 * value must be read at the same offset at which it was written.
 */
#include "standard_message_codec.h"

#include <QtEndian>
#include <bit>
#include <cstring>

namespace veltora::toolkit {

namespace {

// These numbers are the wire format, shared by writeValue and Reader::value, so an entry must keep
// its number. A byte without an entry, such as 5, ends in the unknown type error.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Deeply nested input must not exhaust the stack.
constexpr int kMaxDepth = 256;

template <typename T>
void writeRaw(QByteArray& out, T value) {
    T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof(T));
}

// Pads to the next multiple of `alignment`, counted from the start of `out`: at size 1 with
// alignment 8 it adds 7 zero bytes, at size 8 none. `out` must therefore hold the message from its
// first byte.
void writeAlignment(QByteArray& out, qsizetype alignment) {
    const qsizetype mod = out.size() % alignment;
    if (mod != 0) {
        out.append(alignment - mod, '\0');
    }
}

// Lengths up to 253 take one byte. 254 and 255 are markers for a 16-bit or 32-bit length, so a
// length of 254 itself already needs three bytes: the marker, then 254 as two bytes.
void writeSize(QByteArray& out, size_t size) {
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        writeRaw<uint16_t>(out, static_cast<uint16_t>(size));
    } else {
        out.append(static_cast<char>(255));
        writeRaw<uint32_t>(out, static_cast<uint32_t>(size));
    }
}

// Element by element: an empty vector's data() may be null, which memcpy must never see.
template <typename To, typename From>
std::vector<To> bitCastEach(const std::vector<From>& values) {
    std::vector<To> bits;
    bits.reserve(values.size());
    for (const From value : values) {
        bits.push_back(std::bit_cast<To>(value));
    }
    return bits;
}

// The padding comes after the count and is written for an empty list too; typedList skips it in
// the same place. Floating-point lists arrive here already cast to integers of the same width.
template <typename T>
void writeTypedList(QByteArray& out, Type type, const std::vector<T>& list) {
    out.append(static_cast<char>(type));
    writeSize(out, list.size());
    writeAlignment(out, sizeof(T));
    for (T v : list) {
        writeRaw<T>(out, v);
    }
}

// Reads through references: the position belongs to the caller, who sees how far reading got, and
// the byte array must outlive the reader. Each method checks the remaining length before it
// touches the data.
class Reader {
public:
    Reader(const QByteArray& in, qsizetype& pos) : m_in(in), m_pos(pos) {}

    void need(qsizetype n) {
        // Compares with what is left instead of adding n to the position, which could overflow for
        // a huge n.
        if (n < 0 || m_in.size() - m_pos < n) {
            throw CodecError("message truncated");
        }
    }
    uint8_t byte() {
        need(1);
        return static_cast<uint8_t>(m_in[m_pos++]);
    }
    template <typename T>
    T raw() {
        need(sizeof(T));
        T v;
        // Copied rather than cast, because the position need not suit T: a 32-bit integer follows
        // its type byte directly.
        std::memcpy(&v, m_in.constData() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return qFromLittleEndian(v);
    }
    void align(qsizetype alignment) {
        const qsizetype mod = m_pos % alignment;
        if (mod != 0) {
            need(alignment - mod);
            // The padding bytes are skipped without looking at their values.
            m_pos += alignment - mod;
        }
    }
    qsizetype size() {
        const uint8_t b = byte();
        if (b < 254) {
            return b;
        }
        if (b == 254) {
            return raw<uint16_t>();
        }
        return static_cast<qsizetype>(raw<uint32_t>());
    }
    QByteArray bytes(qsizetype n) {
        need(n);
        QByteArray out = m_in.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    template <typename T>
    std::vector<T> typedList() {
        const qsizetype count = size();
        align(sizeof(T));
        // Dividing avoids the overflow that count times element size could cause, and it keeps the
        // reservation below within the bytes present. With 20 bytes left, two 8-byte elements pass
        // and a count of 3 throws.
        if (count > (m_in.size() - m_pos) / static_cast<qsizetype>(sizeof(T))) {
            throw CodecError("message truncated");
        }
        std::vector<T> out;
        out.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            out.push_back(raw<T>());
        }
        return out;
    }
    qsizetype remaining() const { return m_in.size() - m_pos; }

    // Reads one value, calling itself for the items of lists and maps. The outermost value has
    // depth 0, so depth 256 is still accepted and 257 throws.
    EncodableValue value(int depth) {
        if (depth > kMaxDepth) {
            throw CodecError("message nested too deeply");
        }
        const uint8_t type = byte();
        switch (type) {
            case kNull:
                return {};
            case kTrue:
                return true;
            case kFalse:
                return false;
            case kInt32:
                return raw<int32_t>();
            case kInt64:
                // The padding follows the type byte: with the type at offset 0, the number starts
                // at offset 8.
                align(8);
                return raw<int64_t>();
            case kFloat64: {
                align(8);
                const uint64_t bits = raw<uint64_t>();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                return d;
            }
            case kString:
                // Malformed UTF-8 does not throw here; Qt puts replacement characters in its
                // place.
                return QString::fromUtf8(bytes(size()));
            case kBytes:
                return bytes(size());
            case kInt32List:
                return typedList<int32_t>();
            case kInt64List:
                return typedList<int64_t>();
            case kFloat64List:
                return bitCastEach<double>(typedList<uint64_t>());
            case kFloat32List:
                return bitCastEach<float>(typedList<uint32_t>());
            case kList: {
                const qsizetype count = size();
                // Every value takes at least one byte: a count beyond the rest is a lie.
                if (count > remaining()) {
                    throw CodecError("message truncated");
                }
                // No reservation from the count: a count is only a claim, and a reservation per nested
                // list would cost (rest of the message x value size) each before a value is read.
                EncodableList list;
                for (qsizetype i = 0; i < count; ++i) {
                    list.push_back(value(depth + 1));
                }
                return list;
            }
            case kMap: {
                const qsizetype count = size();
                // An entry takes at least two bytes, one for the key and one for the value. With 5
                // bytes left a count of 2 passes and 3 throws.
                if (count > remaining() / 2) {
                    throw CodecError("message truncated");
                }
                EncodableMap map;
                for (qsizetype i = 0; i < count; ++i) {
                    // Read in a statement of its own, because the order in which call arguments
                    // are evaluated is unspecified and the key comes first on the wire. If a key
                    // repeats, the later value wins.
                    EncodableValue key = value(depth + 1);
                    map.insert_or_assign(std::move(key), value(depth + 1));
                }
                return map;
            }
            default:
                throw CodecError("unknown type byte " + std::to_string(type));
        }
    }

private:
    const QByteArray& m_in;
    qsizetype& m_pos;
};

}  // namespace

void StandardMessageCodec::writeValue(QByteArray& out, const EncodableValue& value) {
    const auto& v = value.variant();
    if (std::holds_alternative<std::monostate>(v)) {
        out.append(static_cast<char>(kNull));
    } else if (const auto* b = std::get_if<bool>(&v)) {
        out.append(static_cast<char>(*b ? kTrue : kFalse));
    } else if (const auto* i = std::get_if<int32_t>(&v)) {
        out.append(static_cast<char>(kInt32));
        // Not padded, unlike the 64-bit kinds; the reader takes it straight after the type byte.
        writeRaw<int32_t>(out, *i);
    } else if (const auto* l = std::get_if<int64_t>(&v)) {
        out.append(static_cast<char>(kInt64));
        writeAlignment(out, 8);
        writeRaw<int64_t>(out, *l);
    } else if (const auto* d = std::get_if<double>(&v)) {
        out.append(static_cast<char>(kFloat64));
        writeAlignment(out, 8);
        uint64_t bits;
        std::memcpy(&bits, d, sizeof bits);
        writeRaw<uint64_t>(out, bits);
    } else if (const auto* s = std::get_if<QString>(&v)) {
        // Converted before the size is written, since the size counts UTF-8 bytes, not characters:
        // "é" is one QChar but two bytes.
        const QByteArray utf8 = s->toUtf8();
        out.append(static_cast<char>(kString));
        writeSize(out, utf8.size());
        out.append(utf8);
    } else if (const auto* bytes = std::get_if<QByteArray>(&v)) {
        out.append(static_cast<char>(kBytes));
        writeSize(out, bytes->size());
        out.append(*bytes);
    } else if (const auto* li = std::get_if<std::vector<int32_t>>(&v)) {
        writeTypedList(out, kInt32List, *li);
    } else if (const auto* ll = std::get_if<std::vector<int64_t>>(&v)) {
        writeTypedList(out, kInt64List, *ll);
    } else if (const auto* ld = std::get_if<std::vector<double>>(&v)) {
        writeTypedList(out, kFloat64List, bitCastEach<uint64_t>(*ld));
    } else if (const auto* lf = std::get_if<std::vector<float>>(&v)) {
        writeTypedList(out, kFloat32List, bitCastEach<uint32_t>(*lf));
    } else if (const auto* list = std::get_if<EncodableList>(&v)) {
        out.append(static_cast<char>(kList));
        writeSize(out, list->size());
        for (const auto& item : *list) {
            writeValue(out, item);
        }
    } else if (const auto* map = std::get_if<EncodableMap>(&v)) {
        out.append(static_cast<char>(kMap));
        writeSize(out, map->size());
        for (const auto& [key, item] : *map) {
            writeValue(out, key);
            writeValue(out, item);
        }
    }
}

// Leaves `pos` just after the value, ready for the next call. Pass the whole message, not a slice
// from `pos`, or the padding would be counted from the wrong start.
EncodableValue StandardMessageCodec::readValue(const QByteArray& in, qsizetype& pos) {
    Reader reader(in, pos);
    return reader.value(0);
}

QByteArray StandardMessageCodec::encode(const EncodableValue& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

EncodableValue StandardMessageCodec::decode(const QByteArray& bytes) {
    qsizetype pos = 0;
    EncodableValue value = readValue(bytes, pos);
    // A complete value followed by more bytes is rejected here, while empty input has already
    // thrown when the type byte was read.
    if (pos != bytes.size()) {
        throw CodecError("trailing bytes after message");
    }
    return value;
}

}  // namespace veltora::toolkit
