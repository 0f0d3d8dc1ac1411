/*
 * Puts one function-static fingerprint prompt, shared by every registration, into the registrar's
 * services as a plain pointer.
 */
#include "host/plugins/fprintd_biometric_prompt.h"
#include "host/plugins/plugin_entries.h"
#include "toolkit/plugin_registry.h"

namespace veltora::host {

void registerBiometricPromptPlugin(toolkit::PluginRegistrar& registrar) {
    static FprintdBiometricPrompt prompt;
    registrar.services().biometricPrompt = &prompt;
}

}  // namespace veltora::host
