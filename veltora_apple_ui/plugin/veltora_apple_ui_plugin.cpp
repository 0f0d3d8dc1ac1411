/*
 * Ties the glass view type to a new factory in the registrar's view registry; the free function
 * only forwards to the static method.
 */
#include "veltora_apple_ui/plugin/veltora_apple_ui_plugin.h"

#include "toolkit/plugin_registry.h"
#include "veltora_apple_ui/glass_protocol.h"
#include "veltora_apple_ui/plugin/glass_factory.h"

#include <stdexcept>

namespace veltora::host {

void VeltoraAppleUiPlugin::registerWithRegistrar(toolkit::PluginRegistrar& registrar) {
    // Must precede the dereferences below. The factory keeps the messenger's address, so the
    // messenger has to outlive it.
    if (!registrar.messenger() || !registrar.platformViews()) {
        throw std::runtime_error("the glass views need a messenger and a view registry");
    }
    registrar.platformViews()->registerFactory(
        glass::kViewType, std::make_unique<GlassFactory>(*registrar.messenger(), registrar.settings()));
}

void registerVeltoraAppleUiPlugin(toolkit::PluginRegistrar& registrar) {
    VeltoraAppleUiPlugin::registerWithRegistrar(registrar);
}

}  // namespace veltora::host
