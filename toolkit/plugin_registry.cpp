#include "plugin_registry.h"

#include "toolkit/toolkit_log.h"

#include <QtDebug>
#include <exception>

namespace veltora::toolkit {

bool PluginRegistry::registerPlugin(const QString& name, const PluginRegisterFunction& registerWith) {
    try {
        registerWith(m_registrar);
    } catch (const std::exception& error) {
        qCWarning(lcToolkit, "Failed to register plugin %s: %s", qPrintable(name), error.what());
        return false;
    } catch (...) {
        // A plug-in may throw anything; start-up goes on without it either way.
        qCWarning(lcToolkit, "Failed to register plugin %s", qPrintable(name));
        return false;
    }
    m_registered.append(name);
    return true;
}

}  // namespace veltora::toolkit
