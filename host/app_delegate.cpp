#include "host/app_delegate.h"

#include <QApplication>
#include <QIcon>

namespace veltora::host {

void AppDelegate::configure(QApplication& app) {
    QApplication::setApplicationName("VELTORA Token");
    QApplication::setApplicationDisplayName("VELTORA Token");
    QApplication::setOrganizationName("VELTORA");
    QApplication::setOrganizationDomain("veltora.net");
    QApplication::setApplicationVersion("2.1.0");
    // The desktop file name lets the shell match the window to net.veltora.token.desktop.
    QGuiApplication::setDesktopFileName("net.veltora.token");
    QApplication::setWindowIcon(QIcon(":/net.veltora.token/icon.svg"));
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace veltora::host
