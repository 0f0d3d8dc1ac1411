/*
 * Checks that a plugin which throws while registering is logged as a warning and left out of the
 * registered list, while the plugins after it still get their turn. All three callbacks share the
 * registry's registrar, whose messenger is the hub's host side.
 */
#include "toolkit/plugin_registry.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/platform_view_registry.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace veltora::toolkit;

namespace {

// Global because the message handler is a plain function without user data; the test clears it
// before installing the handler.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        warnings << message;
    }
}

TEST(PluginRegistry, FailingPluginIsReportedAndTheNextStillRegisters) {
    MessengerHub hub;
    PlatformViewRegistry views;
    PlatformServices services;
    PluginRegistry registry(PluginRegistrar(hub.hostSide(), &views, &services));

    warnings.clear();
    auto previous = qInstallMessageHandler(collectWarnings);
    QStringList order;
    registry.registerPlugin("First", [&](PluginRegistrar&) { order << "First"; });
    registry.registerPlugin("Broken", [&](PluginRegistrar&) { throw std::runtime_error("no keyring"); });
    registry.registerPlugin("Last", [&](PluginRegistrar& r) {
        order << "Last";
        EXPECT_EQ(r.messenger(), hub.hostSide());
    });
    qInstallMessageHandler(previous);

    EXPECT_EQ(order, (QStringList{"First", "Last"}));
    EXPECT_EQ(registry.registeredPlugins(), (QStringList{"First", "Last"}));
    // Stops before the indexing below if no warning came.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("Broken"));
    EXPECT_TRUE(warnings[0].contains("no keyring"));
}

}  // namespace
