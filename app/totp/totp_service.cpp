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
#include "toolkit/secure_buffer.h"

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

constexpr size_t kBlockSize = 64;  // SHA-256's block
constexpr size_t kDigestSize = 32;
using Mac = std::array<unsigned char, kDigestSize>;

// The decoded secret and the padded keys made from it, in pages that core dumps leave out. One
// set of pages per thread, reused: mapping pages for every code would cost more than the code.
// Wiped however the computation ends.
class KeyScratch final {
public:
    explicit KeyScratch(const QString& secretBase32) {
        QByteArray decoded = decodeBase32(secretBase32);
        m_keySize = size_t(decoded.size());
        const size_t needed = kBlockSize + kDigestSize + m_keySize;
        thread_local std::unique_ptr<toolkit::SecureBuffer> pages;
        if (!pages || pages->size() < needed) {
            pages.reset();
            try {
                pages = std::make_unique<toolkit::SecureBuffer>(needed);
            } catch (...) {
                // Wiped before the failure goes on: the decoded key never outlives this call.
                OPENSSL_cleanse(decoded.data(), size_t(decoded.size()));
                throw;
            }
        }
        m_pages = pages.get();
        if (m_keySize > 0) {
            std::memcpy(key(), decoded.constData(), m_keySize);
            OPENSSL_cleanse(decoded.data(), m_keySize);
        }
    }
    ~KeyScratch() { m_pages->wipe(); }
    KeyScratch(const KeyScratch&) = delete;
    KeyScratch& operator=(const KeyScratch&) = delete;

    unsigned char* pad() { return m_pages->data(); }
    unsigned char* inner() { return m_pages->data() + kBlockSize; }
    unsigned char* key() { return m_pages->data() + kBlockSize + kDigestSize; }
    size_t keySize() const { return m_keySize; }

private:
    toolkit::SecureBuffer* m_pages{nullptr};
    size_t m_keySize{0};
};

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
// makes one context per call, reused for both passes, and keeps the padded key in the scratch.
Mac hmacSha256(KeyScratch& key, const std::array<unsigned char, 8>& message) {
    DigestCtx ctx(EVP_MD_CTX_new());
    if (!ctx) {
        throw std::runtime_error("SHA-256 failed");
    }
    unsigned char* pad = key.pad();
    if (key.keySize() > kBlockSize) {
        digest(ctx.get(), key.key(), key.keySize(), nullptr, 0, pad);
    } else if (key.keySize() > 0) {
        std::memcpy(pad, key.key(), key.keySize());
    }
    for (size_t i = 0; i < kBlockSize; ++i) {
        pad[i] ^= 0x36;
    }
    digest(ctx.get(), pad, kBlockSize, message.data(), message.size(), key.inner());
    for (size_t i = 0; i < kBlockSize; ++i) {
        pad[i] ^= 0x36 ^ 0x5c;
    }
    Mac mac{};
    digest(ctx.get(), pad, kBlockSize, key.inner(), kDigestSize, mac.data());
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

    KeyScratch key(secretBase32);
    const Mac mac = hmacSha256(key, message);

    const int offset = mac[31] & 0x0F;
    const quint32 truncated = (quint32(mac[offset] & 0x7F) << 24) | (quint32(mac[offset + 1]) << 16) |
                              (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
    const qint64 value = qint64(truncated) % m_modulus;

    return TotpSnapshot(QString::number(value).rightJustified(m_digits, u'0'),
                        int(m_periodSeconds - intoStep));
}

}  // namespace veltora
