#pragma once

#include "host/plugins/plugin_entries.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/platform/platform_services.h"
#include "toolkit/plugin_registry.h"

namespace veltora::test {

// The host's real HTTP transport (QNetworkAccessManager), registered as the host registers it.
// Suites that use it link veltora_host_core.
inline toolkit::HttpTransportFactory& platformHttpTransports() {
    static toolkit::PlatformServices services;
    if (!services.httpTransport) {
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        host::registerHttpTransportPlugin(registrar);
    }
    return *services.httpTransport;
}

}  // namespace veltora::test
