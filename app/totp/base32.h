#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace veltora {

// A secret text that is not Base32. The message is the one text every caller shows or matches.
class Base32FormatError final : public std::runtime_error {
public:
    Base32FormatError() : std::runtime_error(kMessage) {}

    static constexpr const char* kMessage = "Invalid base32 secret";
};

// Decodes the RFC 4648 alphabet leniently: case, white space, "=" and "-" may stand anywhere, and
// leftover bits are dropped without a length or padding check, because that is how the service
// hands secrets out and how users retype them. Any other character throws Base32FormatError;
// nothing partial is returned.
QByteArray decodeBase32(const QString& text);

}  // namespace veltora
