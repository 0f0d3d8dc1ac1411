#include "host/plugins/platform_plugins.h"

#include "host/plugins/plugin_entries.h"
#include "veltora_apple_ui/plugin/veltora_apple_ui_plugin.h"

namespace veltora::host {

std::vector<NamedPlugin> platformPlugins(QWidget* window) {
    Q_UNUSED(window);
    // The fixed order: glass controls, file selector, secure storage, biometric prompt, preference
    // store, URL launcher, web view. The HTTP transport and the desktop settings come last: the
    // desktop needs them where another platform has them built in.
    return {
        {"VeltoraAppleUiPlugin", registerVeltoraAppleUiPlugin},
        {"FileSelectorPlugin", registerFileSelectorPlugin},
        {"SecureStoragePlugin", registerSecureStoragePlugin},
        {"BiometricPromptPlugin", registerBiometricPromptPlugin},
        {"PreferenceStorePlugin", registerPreferenceStorePlugin},
        {"UrlLauncherPlugin", registerUrlLauncherPlugin},
        {"WebViewPlugin", registerWebViewPlugin},
        {"HttpTransportPlugin", registerHttpTransportPlugin},
        {"DesktopSettingsPlugin", registerDesktopSettingsPlugin},
    };
}

}  // namespace veltora::host
