#pragma once

#include <stdexcept>

namespace veltora {

// An exchange with the board that gave no usable answer: no response head in time, a body that
// took too long or grew too large, a broken connection, or a body that is not UTF-8 JSON.
class CommunityExchangeError final : public std::runtime_error {
public:
    enum class Kind { Timeout, BodyTooLarge, Transport, Format };

    CommunityExchangeError(Kind kind, const char* what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

}  // namespace veltora
