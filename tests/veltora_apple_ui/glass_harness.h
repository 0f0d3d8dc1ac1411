#pragma once

#include "tests/support/run_task.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/standard_message_codec.h"
#include "veltora_apple_ui/glass_protocol.h"
#include "veltora_apple_ui/plugin/glass_controls.h"
#include "veltora_apple_ui/plugin/veltora_apple_ui_plugin.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace veltora::test {

// An engine with the glass plug-in registered, creating views the way the app side does: encoded
// parameters through the view registry, then messages on the per-view channel.
class GlassHarness {
public:
    GlassHarness() {
        engine.plugins().registerPlugin(glass::kPluginName, host::registerVeltoraAppleUiPlugin);
    }

    // The created native view (owned by the harness), or none.
    host::GlassControls* create(const std::optional<toolkit::EncodableValue>& parameters,
                                QSize size = {300, 64}) {
        const QByteArray encoded =
            parameters ? toolkit::StandardMessageCodec::encode(*parameters) : QByteArray();
        host::GlassControls* created = nullptr;
        int64_t id = -1;
        engine.platformViews()->requestView(glass::kViewType, encoded, [&](int64_t viewId, QWidget* view) {
            id = viewId;
            created = qobject_cast<host::GlassControls*>(view);
        });
        spinEventLoop(std::chrono::milliseconds(5));
        if (created) {
            created->resize(size);
            // Shown (offscreen), so every resize lays the controls out at once.
            created->show();
            ids.push_back(id);
            views.emplace_back(created);
        }
        return created;
    }

    int64_t idOf(size_t index) const { return ids.at(index); }

    // Calls a method on a view's channel from the app side and returns the answer.
    toolkit::EncodableValue call(int64_t viewId, const QString& method,
                                 toolkit::EncodableValue arguments = {}) {
        toolkit::MethodChannel channel(engine.appMessenger(), host::GlassControls::channelName(viewId));
        return runTask(channel.invokeMethod(method, std::move(arguments)));
    }

    // Every message a view sends to the app, in order.
    struct Heard {
        QString method;
        toolkit::EncodableValue arguments;
    };
    std::vector<Heard>& listen(int64_t viewId) {
        auto channel = std::make_unique<toolkit::MethodChannel>(engine.appMessenger(),
                                                                host::GlassControls::channelName(viewId));
        auto& log = heard[viewId];
        channel->setMethodCallHandler(
            [&log](const toolkit::MethodCall& c, std::shared_ptr<toolkit::MethodResult> result) {
                log.push_back({c.method, c.arguments});
                result->success();
            });
        listeners.push_back(std::move(channel));
        return log;
    }

    toolkit::Engine engine;
    std::vector<int64_t> ids;
    std::vector<std::unique_ptr<host::GlassControls>> views;
    std::map<int64_t, std::vector<Heard>> heard;
    std::vector<std::unique_ptr<toolkit::MethodChannel>> listeners;
};

inline toolkit::EncodableValue textList(std::initializer_list<const char*> texts) {
    toolkit::EncodableList list;
    for (const char* t : texts) {
        list.emplace_back(t);
    }
    return toolkit::EncodableValue(list);
}

inline toolkit::EncodableValue parameters(
    std::initializer_list<std::pair<const char*, toolkit::EncodableValue>> entries) {
    toolkit::EncodableMap map;
    for (const auto& [key, value] : entries) {
        map[toolkit::EncodableValue(key)] = value;
    }
    return toolkit::EncodableValue(map);
}

}  // namespace veltora::test
