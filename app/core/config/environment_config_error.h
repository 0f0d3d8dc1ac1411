#pragma once

#include <stdexcept>

namespace veltora {

// The build's environment is unusable: a packaging fault that stops start-up, never a user error.
class EnvironmentConfigError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace veltora
