/*
 * Passes the factory's one messenger and settings to every view, so all views share them.
 */
#include "veltora_apple_ui/plugin/glass_factory.h"

#include "veltora_apple_ui/plugin/glass_controls.h"

namespace veltora::host {

QWidget* GlassFactory::create(int64_t viewId, const toolkit::EncodableValue& arguments, QWidget* parent) {
    return new GlassControls(viewId, arguments, m_messenger, m_settings, parent);
}

}  // namespace veltora::host
