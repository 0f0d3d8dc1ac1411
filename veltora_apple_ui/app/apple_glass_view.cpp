/*
 * Wraps a platform view and keeps it informed over a method channel that exists only once the
 * native view has been created. The creation parameters carry the first state; later changes to
 * parameters, palette or layout direction go through sendUpdate. The last sent brightness and
 * direction are remembered, so events that alter neither cause no message.
 */
#include "veltora_apple_ui/app/apple_glass_view.h"

#include "toolkit/platform_view_widget.h"
#include "toolkit/standard_message_codec.h"
#include "veltora_apple_ui/glass_protocol.h"

#include <QEvent>
#include <QVBoxLayout>

namespace veltora {

using toolkit::EncodableMap;
using toolkit::EncodableValue;

AppleGlassView::AppleGlassView(toolkit::PlatformViewRegistry* views, toolkit::BinaryMessenger* messenger,
                               EncodableMap parameters, GlassCallHandler onCall, QWidget* parent)
    : QWidget(parent)
    , m_messenger(messenger)
    , m_parameters(std::move(parameters))
    , m_onCall(std::move(onCall)) {
    setObjectName("appleGlassView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sentDark = themeIsDark();
    m_sentRtl = isRightToLeft();
    m_platformView = new toolkit::PlatformViewWidget(
        views, glass::kViewType, toolkit::StandardMessageCodec::encode(EncodableValue(params())), this);
    layout->addWidget(m_platformView);
    connect(m_platformView, &toolkit::PlatformViewWidget::created, this, &AppleGlassView::onCreated);
    syncSurfaceHitTesting();
}

// The channel's destructor stops listening; late messages are then answered by nobody.
AppleGlassView::~AppleGlassView() = default;

int64_t AppleGlassView::viewId() const {
    return m_platformView->viewId();
}

QWidget* AppleGlassView::nativeView() const {
    return m_platformView->nativeView();
}

bool AppleGlassView::themeIsDark() const {
    // Judged by the window colour: black has lightness 0 and white 1, so anything below the middle
    // counts as dark.
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

EncodableMap AppleGlassView::params() const {
    EncodableMap map = m_parameters;
    // Set on a copy, replacing entries the caller may have supplied under these two keys.
    map[EncodableValue(glass::kDark)] = EncodableValue(themeIsDark());
    map[EncodableValue(glass::kRtl)] = EncodableValue(isRightToLeft());
    return map;
}

void AppleGlassView::setParameters(EncodableMap parameters) {
    // Compares the maps without "dark" and "rtl", whose changes event() handles.
    if (parameters == m_parameters) {
        return;
    }
    m_parameters = std::move(parameters);
    syncSurfaceHitTesting();
    sendUpdate();
}

void AppleGlassView::syncSurfaceHitTesting() {
    // A plain glass panel lets every click reach the app's surface below it.
    const EncodableValue parameters(m_parameters);
    const auto* mode = parameters.find(glass::kMode);
    // A mode that is missing, not a string or unknown counts as the surface; only navigation and
    // browser take mouse events.
    const bool surface =
        !mode || !mode->is<QString>() ||
        (mode->get<QString>() != glass::kModeNavigation && mode->get<QString>() != glass::kModeBrowser);
    setAttribute(Qt::WA_TransparentForMouseEvents, surface);
}

void AppleGlassView::onCreated(int64_t viewId) {
    // The channel name ends in the view id, so it cannot be built before creation.
    m_channel = std::make_unique<toolkit::MethodChannel>(m_messenger,
                                                         glass::kChannelPrefix + QString::number(viewId));
    // The handler holds a guarded pointer, because a call may still reach it when the widget is
    // gone.
    QPointer<AppleGlassView> self(this);
    m_channel->setMethodCallHandler(
        [self](const toolkit::MethodCall& call, std::shared_ptr<toolkit::MethodResult> result) {
            // Answered before the callback runs, so the reply does not depend on what the callback
            // does, even if it destroys this widget.
            result->success();
            if (self && self->m_onCall) {
                self->m_onCall(call.method, call.arguments);
            }
        });
    emit created(viewId);
    // Catches up on changes made since the creation parameters were encoded, when sendUpdate had
    // no channel to use.
    sendUpdate();
}

void AppleGlassView::sendUpdate() {
    m_sentDark = themeIsDark();
    m_sentRtl = isRightToLeft();
    if (!m_channel) {
        return;
    }
    m_channel->sendMethod(glass::kUpdate, EncodableValue(params()));
}

bool AppleGlassView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::LayoutDirectionChange:
            // A palette change that leaves the window colour on the same side of the middle sends
            // nothing.
            if (themeIsDark() != m_sentDark || isRightToLeft() != m_sentRtl) {
                sendUpdate();
            }
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace veltora
