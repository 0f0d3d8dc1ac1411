#include "host/main_window.h"

#include "host/plugins/platform_plugins.h"
#include "host/security/token_mac_platform_security.h"
#include "host/single_instance.h"
#include "toolkit/engine.h"
#include "toolkit/view_controller.h"

#include <qpa/qplatformnativeinterface.h>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace veltora::host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("澄钥 · VELTORA"));
    if (const QScreen* opensOn = screen()) {
        const QRect available = opensOn->availableGeometry();
        QRect frame(QPoint(), initialSize(available));
        frame.moveCenter(available.center());
        setGeometry(frame);
    } else {
        resize(kPreferredSize);
    }
    // Ctrl+Q, as every desktop app quits: the windows close (a dialog open beside the main window
    // too), and the last one closed ends the program.
    auto* quit = new QAction(this);
    quit->setObjectName("quitAction");
    // The platform's own keys for Quit, and Ctrl+Q where it names none (a desktop without a theme
    // of its own, the offscreen platform).
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) {
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    quit->setShortcuts(quitKeys);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
    addAction(quit);
}

QSize MainWindow::initialSize(const QRect& availableGeometry) {
    // A tenth of the screen is left for the window manager's frame and title bar.
    const QSize room = availableGeometry.size() * 0.9;
    return kPreferredSize.boundedTo(room).expandedTo(kMinimumContentSize.boundedTo(availableGeometry.size()));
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

void MainWindow::bringToFront(const QVariantMap& platformData) {
    const QString startupId = platformData.value(SingleInstance::kDesktopStartupId).toString();
    const QString activationToken = platformData.value(SingleInstance::kActivationToken).toString();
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
    // Qt's Wayland plug-in reads the launch's token from the environment when the window asks to be
    // activated; without it the compositor leaves the window where it is. The token is for this one
    // activation: no program the app starts later may inherit it.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    activateWindow();
    if (!activationToken.isEmpty()) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
}

void MainWindow::registerPlugins() {
    auto& plugins = m_viewController->engine()->plugins();
    for (const auto& plugin : platformPlugins(this)) {
        plugins.registerPlugin(plugin.name, plugin.registerWith);
    }
}

}  // namespace veltora::host
