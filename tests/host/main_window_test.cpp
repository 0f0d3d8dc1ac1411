#include "host/main_window.h"
#include "host/app_delegate.h"
#include "host/app_identity.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_for.h"
#include "toolkit/engine.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"
#include "toolkit/view_controller.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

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

// The first window fits the screen it opens on, with room for the window manager's frame, but is
// never smaller than the least size unless the screen itself is.
TEST(MainWindow, TheFirstWindowFitsTheScreenItOpensOn) {
    struct Screen {
        QRect available;
        QSize expected;
    };
    const Screen screens[] = {
        {{0, 0, 1920, 1052}, {1100, 760}}, {{0, 27, 1366, 741}, {1100, 667}},
        {{0, 0, 1280, 800}, {1100, 720}},  {{0, 0, 1024, 600}, {922, 600}},
        {{1920, 0, 640, 480}, {640, 480}},
    };
    for (const Screen& screen : screens) {
        EXPECT_EQ(host::MainWindow::initialSize(screen.available), screen.expected)
            << screen.available.width() << "x" << screen.available.height();
    }

    host::MainWindow window;
    ASSERT_NE(window.screen(), nullptr);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_EQ(window.size(), host::MainWindow::initialSize(available));
    EXPECT_TRUE(available.contains(window.geometry()));
}

// The X11 properties of a window, one a line, as xprop prints them.
QStringList x11Properties(const QWidget& window, const QStringList& names) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), QStringList{"-id", QString::number(window.winId())} + names);
    if (!xprop.waitForFinished(10000)) {
        return {QStringLiteral("xprop did not answer")};
    }
    return QString::fromUtf8(xprop.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// On X11 every window's class is the application id, as the desktop entry's StartupWMClass and the
// Wayland app id, and the main window's title is the product's title alone.
TEST(MainWindow, OnX11TheWindowClassIsTheApplicationIdAndTheTitleIsTheProducts) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    }
    host::AppDelegate::configure(*qApp);
    host::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString windowClass =
        QStringLiteral("WM_CLASS(STRING) = \"%1\", \"%1\"").arg(host::kAppIdentity.applicationId);
    EXPECT_EQ(x11Properties(window, {"WM_CLASS", "_NET_WM_NAME"}),
              (QStringList{windowClass, QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"澄钥 · VELTORA\"")}));

    QDialog dialog(&window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(x11Properties(dialog, {"WM_CLASS"}), QStringList{windowClass});
}

// The program's set-up gives scroll areas an interface that a screen reader can ask for a child it
// counted before a scroll bar hid (a page covered or closed meanwhile): it hears of none, where
// Qt's own interface reads past its list and crashes the program.
TEST(AppDelegate, ScrollAreasAnswerNoneForAChildCountedBeforeTheirScrollBarHid) {
    host::AppDelegate::configure(*qApp);
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(200, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(iface, nullptr);
    ASSERT_EQ(iface->childCount(), 2);

    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(1), nullptr);
    EXPECT_EQ(iface->child(0)->object(), area.viewport());
}

// Ctrl+Q closes the window, and a dialog open beside it, which ends the program, wherever the
// keyboard is in the window.
TEST(MainWindow, CtrlQClosesTheWindows) {
    host::MainWindow window;
    auto* quit = window.findChild<QAction*>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    auto* inside = new QLineEdit;
    window.setCentralWidget(inside);
    window.show();
    QDialog beside(&window);
    beside.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(test::waitFor([&] { return !window.isVisible() && !beside.isVisible(); }));
}

TEST(MainWindow, MissingAppLibraryShowsTheEngineError) {
    host::MainWindow window;
    window.awakeFromNib("/nonexistent/libveltora_app.so");
    EXPECT_FALSE(window.viewController()->engine()->lastError().isEmpty());
    EXPECT_NE(window.viewController()->findChild<QWidget*>("engineError"), nullptr);
}

}  // namespace
