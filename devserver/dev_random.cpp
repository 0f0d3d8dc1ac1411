/*
 * Draws bytes from OpenSSL and turns them into text: hex, URL-safe Base64, or characters picked
 * from an alphabet. The random text helpers all reach the source through randomBytes, so a failed
 * draw arrives at their callers as an exception and never as short or zeroed output. sha256Hex
 * stands apart and gives the same text for the same input.
 */
#include "devserver/dev_random.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <QByteArray>
#include <stdexcept>

namespace veltora::devserver {

std::vector<unsigned char> randomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random source failed");
    }
    return bytes;
}

std::string randomHex(std::size_t byteCount) {
    const auto bytes = randomBytes(byteCount);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toHex()
        .toStdString();
}

std::string randomToken(std::size_t byteCount) {
    const auto bytes = randomBytes(byteCount);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string randomCode(std::size_t length, const std::string& alphabet) {
    std::string out;
    // Rejection sampling keeps every character equally likely.
    const unsigned limit = 256 - (256 % alphabet.size());
    // For the ten digits 256 % 10 is 6, so the limit is 250: byte 137 gives 137 % 10 = 7, byte 253
    // is dropped. Dropped bytes leave the text short, and the next pass draws again. The alphabet
    // must hold 1 to 256 characters, or the limit cannot work.
    while (out.size() < length) {
        for (unsigned char byte : randomBytes(length)) {
            if (byte < limit && out.size() < length) {
                out.push_back(alphabet[byte % alphabet.size()]);
            }
        }
    }
    return out;
}

std::string randomDigits(std::size_t length) {
    return randomCode(length, "0123456789");
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size))
        .toHex()
        .toStdString();
}

}  // namespace veltora::devserver
