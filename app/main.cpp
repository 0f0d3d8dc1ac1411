#include "app/veltora_token_bootstrap.h"
#include "toolkit/engine.h"

#include <QtDebug>

// The App library's entry: the engine calls it once, on the GUI thread, after the host has
// registered its plug-ins.
extern "C" Q_DECL_EXPORT int veltora_app_main(veltora::toolkit::Engine* engine) {
    if (!engine) {
        return 1;
    }
    auto* root = new veltora::VeltoraTokenBootstrap(*engine);
    engine->setRootWidget(root);
    return 0;
}
