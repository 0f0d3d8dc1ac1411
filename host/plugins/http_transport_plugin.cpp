#include "host/plugins/plugin_entries.h"

#include <stdexcept>

namespace veltora::host {

void registerHttpTransportPlugin(toolkit::PluginRegistrar&) {
    throw std::runtime_error("not built yet");
}

}  // namespace veltora::host
