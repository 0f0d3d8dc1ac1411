#pragma once

namespace veltora::toolkit {
class PluginRegistrar;
}

namespace veltora::host {

// The glass-controls plug-in: registers the factory of "net.veltora/apple-native-glass" views.
class VeltoraAppleUiPlugin final {
public:
    static void registerWithRegistrar(toolkit::PluginRegistrar& registrar);
};

void registerVeltoraAppleUiPlugin(toolkit::PluginRegistrar& registrar);

}  // namespace veltora::host
