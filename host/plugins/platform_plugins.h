#pragma once

#include "toolkit/plugin_registry.h"

#include <QString>
#include <vector>

class QWidget;

namespace veltora::host {

struct NamedPlugin {
    QString name;
    toolkit::PluginRegisterFunction registerWith;
};

// The host's native plug-ins, in the order the main window registers them.
std::vector<NamedPlugin> platformPlugins(QWidget* window);

}  // namespace veltora::host
