#pragma once

#include <stdexcept>

namespace veltora {

// A community client used against its rules: built for another origin, or asked for a path
// outside the board. A programming error; nothing is sent.
class CommunityArgumentError final : public std::invalid_argument {
public:
    static constexpr char kOriginMessage[] = "Community requires the official HTTPS origin";
    static constexpr char kRouteMessage[] = "Invalid community route";

    using std::invalid_argument::invalid_argument;
};

}  // namespace veltora
