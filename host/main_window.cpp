#include "host/main_window.h"

#include "host/plugins/platform_plugins.h"
#include "host/security/token_mac_platform_security.h"
#include "toolkit/engine.h"
#include "toolkit/view_controller.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QRect>

namespace veltora::host {

namespace {
constexpr QSize kInitialSize{1100, 760};
constexpr QSize kMinimumContentSize{720, 600};
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("澄钥 · VELTORA"));
    resize(kInitialSize);
}

MainWindow::~MainWindow() = default;

void MainWindow::awakeFromNib(const QString& appLibraryPath) {
    m_viewController = new toolkit::ViewController(nullptr, appLibraryPath);
    const QRect frame = geometry();
    setCentralWidget(m_viewController);
    // Installing the controller must not resize the window to the controller's own size.
    setGeometry(frame);
    update();
    registerPlugins();
    setMinimumSize(kMinimumContentSize);
    m_platformSecurity =
        std::make_unique<TokenMacPlatformSecurity>(m_viewController->engine()->hostMessenger(), this);
}

void MainWindow::bringToFront(const QString& startupId) {
    // An X11 window manager lets a window take the focus for a launch it knows by its startup id;
    // other platforms offer no such function and the raise below is all there is.
    if (auto* native = QGuiApplication::platformNativeInterface(); native && !startupId.isEmpty()) {
        using SetStartupId = void (*)(const char*);
        // Qt hands every such function out under one generic type; the X11 one takes the id.
        if (auto function = native->nativeResourceFunctionForIntegration("setstartupid")) {
            reinterpret_cast<SetStartupId>(reinterpret_cast<void (*)()>(function))(
                startupId.toUtf8().constData());
        }
    }
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::registerPlugins() {
    auto& plugins = m_viewController->engine()->plugins();
    for (const auto& plugin : platformPlugins(this)) {
        plugins.registerPlugin(plugin.name, plugin.registerWith);
    }
}

}  // namespace veltora::host
