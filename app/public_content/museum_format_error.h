#pragma once

#include <stdexcept>

namespace veltora {

// A guide page that cannot be shown: the request fails and the page offers a retry. The message
// is never shown to the user.
class MuseumFormatError final : public std::runtime_error {
public:
    static constexpr char kUnavailable[] = "Public museum unavailable";
    static constexpr char kMainContentUnavailable[] = "Public museum main content unavailable";

    using std::runtime_error::runtime_error;
};

}  // namespace veltora
