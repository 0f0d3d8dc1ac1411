#include "host/security/token_mac_platform_security.h"

namespace veltora::host {

TokenMacPlatformSecurity::TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window)
    : m_window(window) {
    Q_UNUSED(messenger);
}

TokenMacPlatformSecurity::~TokenMacPlatformSecurity() = default;

}  // namespace veltora::host
