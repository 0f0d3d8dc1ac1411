#include "host/main_window.h"
#include "host/security/privacy_cover.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/web_view.h"
#include "toolkit/view_controller.h"

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace veltora;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// Longer than the common limit: the compositor and the web engine start together.
bool waitFor(const std::function<bool()>& done) {
    return test::waitFor(done, std::chrono::seconds(30));
}

// The whole window under a Wayland compositor (run_under_weston): the App library's screens with
// the glass sidebar, the privacy cover and the web view, as on X11. One window for the suite, as in
// the program: the App library's start-up reads the keyring, and those reads end after the window
// only in a process that outlives it.
class WaylandWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_window = new host::MainWindow;
        s_window->awakeFromNib(qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY"));
        s_window->show();
    }
    static void TearDownTestSuite() {
        delete s_window;
        s_window = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland")
            << "run under tests/host/wayland/run_under_weston";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), 20000));
        auto* engine = window.viewController()->engine();
        ASSERT_TRUE(waitFor([engine] { return engine->rootWidget() != nullptr; }))
            << qPrintable(engine->lastError());
    }

    static inline host::MainWindow* s_window{nullptr};
    host::MainWindow& window{*s_window};
};

TEST_F(WaylandWindowTest, TheGlassSidebarAndThePrivacyCoverWork) {
    // The shell's sidebar is a glass view the host builds on the app's request.
    ASSERT_TRUE(waitFor([this] {
        auto* glass = window.findChild<QWidget*>("glassControls");
        return glass && glass->isVisible() && glass->width() > 0 && glass->height() > 0;
    }));
    EXPECT_NE(window.findChild<QWidget*>("navigationButton0"), nullptr);

    toolkit::MethodChannel channel(window.viewController()->engine()->appMessenger(),
                                   host::TokenMacPlatformSecurity::kChannel);
    EncodableValue on(EncodableMap{{EncodableValue("enabled"), EncodableValue(true)}});
    ASSERT_TRUE(test::runTask(channel.invokeMethod("setSensitiveScreen", on)).isNull());
    auto* cover = window.platformSecurity()->cover();
    ASSERT_NE(cover, nullptr);
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        Qt::ApplicationInactive);
    EXPECT_TRUE(cover->isVisibleTo(&window));
    EXPECT_EQ(cover->geometry(), window.rect());
    QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        Qt::ApplicationActive);
    EXPECT_FALSE(cover->isVisibleTo(&window));
}

TEST_F(WaylandWindowTest, TheWebViewRendersAPageAndCarriesItsMessages) {
    auto* factory = window.viewController()->engine()->services().webViewFactory;
    ASSERT_NE(factory, nullptr);
    auto view = factory->create(window.centralWidget());
    view->widget()->setGeometry(0, 0, 400, 300);
    view->widget()->show();
    view->widget()->raise();
    QStringList messages;
    view->addJavaScriptChannel("TokenBridge", [&messages](const QString& text) { messages << text; });
    view->loadHtml(
        "<html><body style=\"margin:0;background:rgb(255,0,0)\">"
        "<script>TokenBridge.postMessage('ready');</script></body></html>",
        QUrl("https://veltora.net/"));
    ASSERT_TRUE(waitFor([&messages] { return messages.contains("ready"); }));
    // The page's own colour arrives on screen: the view draws under this compositor, not just loads.
    EXPECT_TRUE(waitFor([&view] {
        const QImage shot = view->widget()->grab().toImage();
        return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(255, 0, 0);
    }));
}

}  // namespace
