#include "host/app_delegate.h"

#include "build_settings.h"

#include <QApplication>
#include <QIcon>

namespace veltora::host {

void AppDelegate::nameApplication() {
    QCoreApplication::setApplicationName("VELTORA Token");
    QCoreApplication::setOrganizationName("VELTORA");
    QCoreApplication::setOrganizationDomain("veltora.net");
    QCoreApplication::setApplicationVersion(build::kAppVersion);
}

void AppDelegate::configure(QApplication& app) {
    nameApplication();
    QApplication::setApplicationDisplayName("VELTORA Token");
    // The desktop file name lets the shell match the window to net.veltora.token.desktop.
    QGuiApplication::setDesktopFileName("net.veltora.token");
    QApplication::setWindowIcon(QIcon(":/net.veltora.token/icon.svg"));
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace veltora::host
