/*
 * Carries the security service's own failures as exceptions whose what() text is the name of their
 * Kind. The kind itself stays readable for code that has to branch on it.
 */
#pragma once

#include <stdexcept>

namespace veltora::host {

// The security service's own failures; the channel reports each by the type's name alone.
class TokenSecurityError final : public std::runtime_error {
public:
    enum class Kind {
        publicKeyUnavailable,
        invalidPayload,
        signingFailed,
        keyCreationFailed,
        keychainFailure,
    };

    // The base is built before m_kind, so kindName is static and works from the argument.
    explicit TokenSecurityError(Kind kind) : std::runtime_error(kindName(kind)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

    static constexpr const char* kTypeName = "TokenSecurityError";

private:
    static const char* kindName(Kind kind) {
        switch (kind) {
            case Kind::publicKeyUnavailable:
                return "publicKeyUnavailable";
            case Kind::invalidPayload:
                return "invalidPayload";
            case Kind::signingFailed:
                return "signingFailed";
            case Kind::keyCreationFailed:
                return "keyCreationFailed";
            case Kind::keychainFailure:
                return "keychainFailure";
        }
        // Reached only by a value outside the five enumerators, each of which returns above.
        return "unknown";
    }

    Kind m_kind;
};

}  // namespace veltora::host
