#include "host/main_window.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/run_task.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"
#include "toolkit/view_controller.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QOpenGLContext>
#include <QSignalSpy>

using namespace veltora;

namespace {

TEST(MainWindow, LoadsTheAppLibraryWithTitleAndMinimumSize) {
    host::MainWindow window;
    window.awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
    window.show();
    auto* engine = window.viewController()->engine();
    if (!engine->isRunning()) {
        QSignalSpy started(engine, &toolkit::Engine::started);
        ASSERT_TRUE(started.wait(5000)) << qPrintable(engine->lastError());
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("澄钥 · VELTORA"));
    EXPECT_EQ(window.minimumSize(), QSize(720, 600));
    ASSERT_NE(engine->rootWidget(), nullptr);
    EXPECT_EQ(engine->rootWidget()->parentWidget(), window.viewController());
}

TEST(MainWindow, RegistersThePlugInsInTheFixedOrderThenServesTheSecurityChannel) {
    host::MainWindow window;
    window.awakeFromNib("/nonexistent/libveltora_app.so");
    auto* engine = window.viewController()->engine();

    const QStringList expected{"VeltoraAppleUiPlugin",  "FileSelectorPlugin",    "SecureStoragePlugin",
                               "BiometricPromptPlugin", "PreferenceStorePlugin", "UrlLauncherPlugin",
                               "WebViewPlugin",         "HttpTransportPlugin",   "DesktopSettingsPlugin"};
    EXPECT_EQ(engine->plugins().registeredPlugins(), expected);
    const auto& services = engine->services();
    EXPECT_NE(services.fileSelector, nullptr);
    EXPECT_NE(services.secureStorage, nullptr);
    EXPECT_NE(services.biometricPrompt, nullptr);
    EXPECT_NE(services.preferenceStore, nullptr);
    EXPECT_NE(services.urlLauncher, nullptr);
    EXPECT_NE(services.webViewFactory, nullptr);
    EXPECT_NE(services.httpTransport, nullptr);

    // The service is on the engine's messenger and covers this window.
    ASSERT_NE(window.platformSecurity(), nullptr);
    toolkit::MethodChannel channel(engine->appMessenger(), host::TokenMacPlatformSecurity::kChannel);
    toolkit::EncodableValue on(
        toolkit::EncodableMap{{toolkit::EncodableValue("enabled"), toolkit::EncodableValue(true)}});
    EXPECT_TRUE(test::runTask(channel.invokeMethod(security_protocol::kSetSensitiveScreen, on)).isNull());
    ASSERT_NE(window.platformSecurity()->cover(), nullptr);
    EXPECT_EQ(window.platformSecurity()->cover()->parentWidget(), &window);
}

// Nothing of the web engine is loaded, and no GL context made, until the first web page opens.
TEST(MainWindow, StartsWithoutTheWebEngine) {
    host::MainWindow window;
    window.awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
    window.show();
    auto* engine = window.viewController()->engine();
    if (!engine->isRunning()) {
        QSignalSpy started(engine, &toolkit::Engine::started);
        ASSERT_TRUE(started.wait(5000)) << qPrintable(engine->lastError());
    }
    ASSERT_NE(engine->services().webViewFactory, nullptr);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6WebEngineCore")) << "QtWebEngine is mapped at start-up";
    EXPECT_FALSE(mapped.contains("libveltora_web_view")) << "the web view module is loaded at start-up";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
}

TEST(MainWindow, MissingAppLibraryShowsTheEngineError) {
    host::MainWindow window;
    window.awakeFromNib("/nonexistent/libveltora_app.so");
    EXPECT_FALSE(window.viewController()->engine()->lastError().isEmpty());
    EXPECT_NE(window.viewController()->findChild<QWidget*>("engineError"), nullptr);
}

}  // namespace
