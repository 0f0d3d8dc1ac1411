#pragma once

#include <string>
#include <vector>

namespace veltora::devserver {

// Bytes from OpenSSL's CSPRNG; throws when it cannot deliver.
std::vector<unsigned char> randomBytes(std::size_t count);
std::string randomHex(std::size_t byteCount);
// URL-safe Base64 without padding: for tokens, tickets and identifiers.
std::string randomToken(std::size_t byteCount = 32);
// `length` characters from an alphabet without look-alikes (no 0/O, 1/I).
std::string randomCode(std::size_t length, const std::string& alphabet);
std::string randomDigits(std::size_t length);

// Tokens are kept as digests so the state file never holds a usable token.
std::string sha256Hex(const std::string& text);

}  // namespace veltora::devserver
