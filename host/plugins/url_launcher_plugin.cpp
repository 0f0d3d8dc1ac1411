/*
 * Hands web and other links to the desktop's handler through one launcher shared by the process.
 */
#include "host/plugins/plugin_entries.h"

#include "toolkit/platform/url_launcher.h"
#include "toolkit/plugin_registry.h"

#include <QDesktopServices>

namespace veltora::host {

namespace {

class DesktopUrlLauncher final : public toolkit::UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override {
        // A relative URL such as "page/one" is valid but has no scheme to choose a handler by.
        if (!url.isValid() || url.scheme().isEmpty()) {
            co_return false;
        }
        co_return QDesktopServices::openUrl(url);
    }
};

}  // namespace

void registerUrlLauncherPlugin(toolkit::PluginRegistrar& registrar) {
    static DesktopUrlLauncher launcher;
    registrar.services().urlLauncher = &launcher;
}

}  // namespace veltora::host
