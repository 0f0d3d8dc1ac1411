#pragma once

#include "toolkit/platform_view_registry.h"
#include "toolkit/standard_message_codec.h"

namespace veltora::toolkit {
class BinaryMessenger;
class PlatformSettings;
}  // namespace veltora::toolkit

namespace veltora::host {

// Builds one GlassControls per embedded glass view, talking on the registrar's messenger.
class GlassFactory final : public toolkit::PlatformViewFactory {
public:
    // The creation parameters arrive encoded with the standard message codec.
    using CreateArgsCodec = toolkit::StandardMessageCodec;

    // Only with a messenger: the views cannot speak without one.
    explicit GlassFactory(toolkit::BinaryMessenger& messenger, toolkit::PlatformSettings* settings = nullptr)
        : m_messenger(&messenger), m_settings(settings) {}
    GlassFactory() = delete;

    QWidget* create(int64_t viewId, const toolkit::EncodableValue& arguments, QWidget* parent) override;

private:
    toolkit::BinaryMessenger* m_messenger;
    toolkit::PlatformSettings* m_settings;
};

}  // namespace veltora::host
