/*
 * Registers one keychain store by address; being static, it outlives this call and serves later
 * registrations too.
 */
#include "host/plugins/plugin_entries.h"

#include "host/plugins/keychain_secure_storage.h"
#include "toolkit/plugin_registry.h"

namespace veltora::host {

void registerSecureStoragePlugin(toolkit::PluginRegistrar& registrar) {
    static KeychainSecureStorage storage;
    registrar.services().secureStorage = &storage;
}

}  // namespace veltora::host
