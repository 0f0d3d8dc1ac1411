#include "host/app_delegate.h"

#include "build_settings.h"
#include "host/app_identity.h"
#include "host/x11_window_class.h"
#include "toolkit/scroll_area_accessible.h"

#include <QApplication>
#include <QIcon>

namespace veltora::host {

void AppDelegate::nameApplication() {
    // QSettings places the settings file by these two names.
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppIdentity.settingsApplication));
    QCoreApplication::setOrganizationName(QString::fromUtf8(kAppIdentity.settingsOrganization));
    QCoreApplication::setOrganizationDomain("veltora.net");
    QCoreApplication::setApplicationVersion(build::kAppVersion);
}

void AppDelegate::configure(QApplication& app) {
    nameApplication();
    // No display name: Qt would append it to every window title, and the title is the product's alone.
    // The desktop file name lets the shell match the window to its desktop entry (the Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppIdentity.applicationId));
    QApplication::setWindowIcon(QIcon(":/net.veltora.token/icon.svg"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        app.installEventFilter(new X11WindowClass(kAppIdentity.applicationId, &app));
    }
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // Before any window: a screen reader that walks the tree while a page opens or closes would
    // otherwise crash the program inside Qt's scroll-area interface.
    toolkit::installScrollAreaAccessible();
}

}  // namespace veltora::host
