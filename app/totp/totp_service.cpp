#include "app/totp/totp_service.h"

#include <QtEndian>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "app/totp/base32.h"

namespace veltora {

namespace {

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestCtxFree>;

// Fetching the algorithm is the costly part of a digest in OpenSSL 3: done once, kept for the
// process. It holds no key.
const EVP_MD* sha256() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(
        EVP_MD_fetch(nullptr, OSSL_DIGEST_NAME_SHA2_256, nullptr), &EVP_MD_free);
    if (!md) {
        throw std::runtime_error("SHA-256 is not available from OpenSSL");
    }
    return md.get();
}

// Key material on the stack, wiped however the computation ends.
template <size_t N>
struct WipedBytes final {
    std::array<unsigned char, N> bytes{};
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The decoded secret lives for one computation and is wiped before its memory is given back.
class KeyBytes final {
public:
    explicit KeyBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ~KeyBytes() {
        if (!m_bytes.isEmpty()) {
            OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
        }
    }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;

    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_bytes.constData()); }
    size_t size() const { return size_t(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

constexpr size_t kBlockSize = 64;  // SHA-256's block
constexpr size_t kDigestSize = 32;
using Mac = std::array<unsigned char, kDigestSize>;

void digest(EVP_MD_CTX* ctx, const unsigned char* head, size_t headSize, const unsigned char* tail,
            size_t tailSize, unsigned char* out) {
    unsigned int length = 0;
    if (EVP_DigestInit_ex2(ctx, sha256(), nullptr) != 1 || EVP_DigestUpdate(ctx, head, headSize) != 1 ||
        (tailSize > 0 && EVP_DigestUpdate(ctx, tail, tailSize) != 1) ||
        EVP_DigestFinal_ex(ctx, out, &length) != 1 || length != kDigestSize) {
        throw std::runtime_error("SHA-256 failed");
    }
}

// HMAC-SHA-256 as RFC 2104 writes it, over one digest context. OpenSSL's MAC layer duplicates a
// context and allocates for every key, which costs more than hashing an 8-byte message; this
// makes one context per call, reused for both passes, and keeps the padded key on the stack.
Mac hmacSha256(const KeyBytes& key, const std::array<unsigned char, 8>& message) {
    DigestCtx ctx(EVP_MD_CTX_new());
    if (!ctx) {
        throw std::runtime_error("SHA-256 failed");
    }
    WipedBytes<kBlockSize> pad;
    if (key.size() > kBlockSize) {
        digest(ctx.get(), key.data(), key.size(), nullptr, 0, pad.bytes.data());
    } else if (key.size() > 0) {
        std::memcpy(pad.bytes.data(), key.data(), key.size());
    }
    for (unsigned char& byte : pad.bytes) {
        byte ^= 0x36;
    }
    WipedBytes<kDigestSize> inner;
    digest(ctx.get(), pad.bytes.data(), pad.bytes.size(), message.data(), message.size(), inner.bytes.data());
    for (unsigned char& byte : pad.bytes) {
        byte ^= 0x36 ^ 0x5c;
    }
    Mac mac{};
    digest(ctx.get(), pad.bytes.data(), pad.bytes.size(), inner.bytes.data(), inner.bytes.size(), mac.data());
    return mac;
}

}  // namespace

TotpSnapshot TotpService::generate(const QDateTime& time, const QString& secretBase32,
                                   qint64 offsetSeconds) const {
    if (!time.isValid()) {
        // Qt gives no defined instant for an invalid date-time; a code for it would be arbitrary.
        throw TotpArgumentError("the time is not a valid date-time");
    }
    return generateAtMsecs(time.toMSecsSinceEpoch(), secretBase32, offsetSeconds);
}

TotpSnapshot TotpService::generateNow(const QString& secretBase32, qint64 offsetSeconds,
                                      const TotpClock& clock) const {
    return generateAtMsecs(clock(), secretBase32, offsetSeconds);
}

TotpSnapshot TotpService::generateAtMsecs(qint64 msecsSinceEpoch, const QString& secretBase32,
                                          qint64 offsetSeconds) const {
    // Whole seconds truncate toward zero. The sum wraps rather than overflows, so even an absurd
    // offset gives a defined code instead of undefined behaviour.
    const qint64 t = qint64(quint64(msecsSinceEpoch / 1000) + quint64(offsetSeconds));
    const qint64 counter = t / m_periodSeconds;
    const qint64 intoStep = ((t % m_periodSeconds) + m_periodSeconds) % m_periodSeconds;

    std::array<unsigned char, 8> message{};
    qToBigEndian(quint64(counter), message.data());

    const KeyBytes key(decodeBase32(secretBase32));
    const Mac mac = hmacSha256(key, message);

    const int offset = mac[31] & 0x0F;
    const quint32 truncated = (quint32(mac[offset] & 0x7F) << 24) | (quint32(mac[offset + 1]) << 16) |
                              (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
    const qint64 value = qint64(truncated) % m_modulus;

    return TotpSnapshot(QString::number(value).rightJustified(m_digits, u'0'),
                        int(m_periodSeconds - intoStep));
}

}  // namespace veltora
