#pragma once

#include "toolkit/encodable_value.h"
#include "toolkit/method_channel.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace veltora::toolkit {
class BinaryMessenger;
class PlatformViewRegistry;
class PlatformViewWidget;
}  // namespace veltora::toolkit

namespace veltora {

using GlassCallHandler = std::function<void(const QString& method, const toolkit::EncodableValue& arguments)>;

// Embeds one native glass view of the host and keeps it current: the parameters plus the theme's
// brightness ("dark") and the text direction ("rtl") go out as "update" whenever any of them
// changes; every message of the native view reaches `onCall`.
class AppleGlassView final : public QWidget {
    Q_OBJECT
public:
    AppleGlassView(toolkit::PlatformViewRegistry* views, toolkit::BinaryMessenger* messenger,
                   toolkit::EncodableMap parameters, GlassCallHandler onCall, QWidget* parent = nullptr);
    ~AppleGlassView() override;

    // The parameters with "dark" and "rtl" added.
    toolkit::EncodableMap params() const;
    const toolkit::EncodableMap& parameters() const { return m_parameters; }
    // A rebuild with new parameters: sends "update" when they differ.
    void setParameters(toolkit::EncodableMap parameters);
    // Sends "update" with params(), without waiting; nothing before the native view exists.
    void sendUpdate();

    int64_t viewId() const;
    bool hasChannel() const { return m_channel != nullptr; }
    QWidget* nativeView() const;

signals:
    void created(int64_t viewId);

protected:
    bool event(QEvent* event) override;

private:
    void onCreated(int64_t viewId);
    bool themeIsDark() const;
    bool isRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
    void syncSurfaceHitTesting();

    QPointer<toolkit::BinaryMessenger> m_messenger;
    toolkit::EncodableMap m_parameters;
    GlassCallHandler m_onCall;
    toolkit::PlatformViewWidget* m_platformView{nullptr};
    std::unique_ptr<toolkit::MethodChannel> m_channel;
    bool m_sentDark{false};
    bool m_sentRtl{false};
};

}  // namespace veltora
