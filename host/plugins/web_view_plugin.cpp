#include "host/plugins/plugin_entries.h"

#include <stdexcept>

namespace veltora::host {

void registerWebViewPlugin(toolkit::PluginRegistrar&) {
    throw std::runtime_error("not built yet");
}

}  // namespace veltora::host
