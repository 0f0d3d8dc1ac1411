/*
 * Derives one-time codes from a shared secret and the time, and checks codes that users enter. The
 * time is divided into steps, the step number is signed with HMAC-SHA-256, and part of the digest
 * is reduced to a fixed number of decimal digits. Verification first turns the Base32 secret back
 * into key bytes, then repeats that derivation for neighbouring steps. Nothing is kept between
 * calls.
 */
#include "devserver/dev_totp.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <memory>
#include <stdexcept>

#include "devserver/dev_random.h"

namespace veltora::devserver {

namespace {
// A character's position is its 5-bit value (A is 0, 2 is 26). Encoding and decoding share this
// table, so reordering it would change the key that an existing secret yields.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::vector<unsigned char> hmacSha256(const std::vector<unsigned char>& key, const unsigned char* data,
                                      std::size_t size) {
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          EVP_MAC_free);
    if (!mac) {
        throw std::runtime_error("HMAC is not available");
    }
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                  EVP_MAC_CTX_free);
    // The parameter constructor takes a non-const pointer, hence the local array; size 0 makes it
    // measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
    static const unsigned char emptyKey = 0;
    const unsigned char* keyData = key.empty() ? &emptyKey : key.data();
    std::vector<unsigned char> out(32);
    std::size_t outSize = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), keyData, key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data, size) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &outSize, out.size()) != 1) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    out.resize(outSize);
    return out;
}
}  // namespace

// Needs digits from 1 to 9: a larger power of ten overflows the 32-bit modulus, and 0 makes the
// padding length wrap around.
std::string DevTotp::codeForCounter(const std::vector<unsigned char>& key, std::int64_t counter, int digits) {
    unsigned char message[8];
    auto value = static_cast<std::uint64_t>(counter);
    // The counter is hashed as eight bytes, most significant first, so both sides must use this
    // order to get the same code.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    const auto mac = hmacSha256(key, message, sizeof message);
    // The low four bits of the last byte pick an offset from 0 to 15, so the four bytes read end
    // at index 18 at most, within the 32-byte digest. Masking the top bit leaves a 31-bit number.
    const unsigned offset = mac.back() & 0x0F;
    const std::uint32_t number = (std::uint32_t(mac[offset] & 0x7F) << 24) |
                                 (std::uint32_t(mac[offset + 1]) << 16) |
                                 (std::uint32_t(mac[offset + 2]) << 8) | std::uint32_t(mac[offset + 3]);
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) {
        modulus *= 10;
    }
    std::string code = std::to_string(number % modulus);
    // Restores leading zeros: with six digits, 1234 becomes "001234".
    return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

std::string DevTotp::codeAt(const std::vector<unsigned char>& key, std::int64_t unixSeconds,
                            int periodSeconds, int digits) {
    return codeForCounter(key, unixSeconds / periodSeconds, digits);
}

bool DevTotp::verify(const std::string& secretBase32, const std::string& code, std::int64_t unixSeconds) {
    const auto key = decodeBase32(secretBase32);
    // The length check also keeps code[i] in range in the comparison below.
    if (!key || code.size() != static_cast<std::size_t>(kDigits)) {
        return false;
    }
    const std::int64_t counter = unixSeconds / kPeriodSeconds;
    bool match = false;
    // Every candidate is computed, so the answer does not depend on which step matched.
    for (std::int64_t drift = -1; drift <= 1; ++drift) {
        const std::string expected = codeForCounter(*key, counter + drift, kDigits);
        unsigned char diff = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Differences accumulate instead of ending the loop, so timing does not reveal the
            // first wrong digit.
            diff |= static_cast<unsigned char>(expected[i] ^ code[i]);
        }
        match = match || diff == 0;
    }
    return match;
}

std::string DevTotp::encodeBase32(const std::vector<unsigned char>& bytes) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kAlphabet[(buffer >> bits) & 0x1F]);
        }
    }
    // Leftover bits are filled with zeros on the right, and no '=' is added. The single byte 0xFF
    // gives 31 and then 111 widened to 28, hence "74".
    if (bits > 0) {
        out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1F]);
    }
    return out;
}

// Skips separators and padding, accepts lower case, and returns nullopt on any other character.
// Trailing bits short of a byte are dropped: "74" gives 0xFF and discards two bits.
std::optional<std::vector<unsigned char>> DevTotp::decodeBase32(const std::string& text) {
    std::vector<unsigned char> out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=' || c == ' ' || c == '-') {
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        const char* found = nullptr;
        for (const char* p = kAlphabet; *p; ++p) {
            if (*p == c) {
                found = p;
            }
        }
        if (!found) {
            return std::nullopt;
        }
        // At most seven bits wait from before and five are added, so twelve bits are enough.
        buffer = ((buffer << 5) | unsigned(found - kAlphabet)) & 0xFFF;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::string DevTotp::newSecretBase32() {
    return encodeBase32(randomBytes(32));
}

}  // namespace veltora::devserver
