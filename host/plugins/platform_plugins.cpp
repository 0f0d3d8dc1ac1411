#include "host/plugins/platform_plugins.h"

namespace veltora::host {

std::vector<NamedPlugin> platformPlugins(QWidget* window) {
    Q_UNUSED(window);
    std::vector<NamedPlugin> plugins;
    // Order matters: glass controls, file selector, secure storage, biometric prompt, preference
    // store, URL launcher, web view; then the HTTP transport, which the desktop needs in addition.
    return plugins;
}

}  // namespace veltora::host
