#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltora::devserver {

// The service's own one-time codes: HMAC-SHA-256 over the big-endian step counter, dynamic
// truncation, decimal digits. Independent of the app's generator on purpose, so that a sign-in
// that succeeds proves both sides compute the same code.
class DevTotp final {
public:
    static constexpr int kPeriodSeconds = 60;
    static constexpr int kDigits = 6;

    static std::string codeAt(const std::vector<unsigned char>& key, std::int64_t unixSeconds,
                              int periodSeconds = kPeriodSeconds, int digits = kDigits);
    static std::string codeForCounter(const std::vector<unsigned char>& key, std::int64_t counter,
                                      int digits);
    // Accepts the code of the current step and of one step either side (clock drift).
    static bool verify(const std::string& secretBase32, const std::string& code, std::int64_t unixSeconds);

    static std::string encodeBase32(const std::vector<unsigned char>& bytes);
    // Upper or lower case, "=" padding and blanks tolerated; none on any other character.
    static std::optional<std::vector<unsigned char>> decodeBase32(const std::string& text);
    // A fresh 32-byte secret in Base32.
    static std::string newSecretBase32();
};

}  // namespace veltora::devserver
