#pragma once

#include "host/plugins/plugin_entries.h"
#include "toolkit/platform/web_view.h"
#include "toolkit/plugin_registry.h"

namespace veltora::test {

// The host's real web view (QtWebEngine), registered once per suite as the program registers it.
// For suites that link the host's plug-ins.
inline toolkit::WebViewFactory* realWebViews() {
    static toolkit::PlatformServices services;
    static const bool registered = [] {
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        host::registerWebViewPlugin(registrar);
        return true;
    }();
    Q_UNUSED(registered);
    return services.webViewFactory;
}

}  // namespace veltora::test
