#include "app/totp/totp_service.h"

#include <QtEndian>
#include <array>
#include <memory>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "app/totp/base32.h"

namespace veltora {

namespace {

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// Fetching the algorithm and its digest is the costly part of a MAC in OpenSSL 3; a keyless
// context holding both is made once and duplicated for each code. It never holds a key.
const EVP_MAC_CTX& hmacSha256Template() {
    static const MacCtx keyless = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        if (mac == nullptr) {
            throw std::runtime_error("HMAC is not available from OpenSSL");
        }
        MacCtx ctx(EVP_MAC_CTX_new(mac));
        EVP_MAC_free(mac);  // the context holds its own reference
        char digest[] = OSSL_DIGEST_NAME_SHA2_256;
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        if (!ctx || EVP_MAC_CTX_set_params(ctx.get(), params) != 1) {
            throw std::runtime_error("HMAC-SHA-256 is not available from OpenSSL");
        }
        return ctx;
    }();
    return *keyless;
}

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

    // Never null: OpenSSL reads a null key as "keep the previous key", not as the empty key.
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_bytes.constData()); }
    size_t size() const { return size_t(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

using Mac = std::array<unsigned char, 32>;

Mac hmacSha256(const KeyBytes& key, const std::array<unsigned char, 8>& message) {
    MacCtx ctx(EVP_MAC_CTX_dup(&hmacSha256Template()));
    Mac mac{};
    size_t length = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), nullptr) != 1 ||
        EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx.get(), mac.data(), &length, mac.size()) != 1 || length != mac.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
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
