#pragma once

namespace veltora::toolkit {
class PluginRegistrar;
}

namespace veltora::host {

// One registration function per platform plug-in, each in its own <name>_plugin.cpp. A plug-in
// that cannot work on this machine throws; the registry reports it and goes on.
void registerFileSelectorPlugin(toolkit::PluginRegistrar& registrar);
void registerSecureStoragePlugin(toolkit::PluginRegistrar& registrar);
void registerBiometricPromptPlugin(toolkit::PluginRegistrar& registrar);
void registerPreferenceStorePlugin(toolkit::PluginRegistrar& registrar);
void registerUrlLauncherPlugin(toolkit::PluginRegistrar& registrar);
void registerWebViewPlugin(toolkit::PluginRegistrar& registrar);
void registerHttpTransportPlugin(toolkit::PluginRegistrar& registrar);
void registerDesktopSettingsPlugin(toolkit::PluginRegistrar& registrar);

}  // namespace veltora::host
