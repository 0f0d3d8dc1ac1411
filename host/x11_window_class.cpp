#include "host/x11_window_class.h"

#include <xcb/xcb.h>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace veltora::host {

X11WindowClass::X11WindowClass(QByteArray applicationId, QObject* parent)
    : QObject(parent), m_applicationId(std::move(applicationId)) {}

bool X11WindowClass::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WinIdChange) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
            name(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

void X11WindowClass::name(QWidget* window) const {
    // The offscreen platform answers as an X11 application too, with no connection of its own.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection() ||
        !window->internalWinId()) {
        return;
    }
    // WM_CLASS is two strings, the instance and the class, each ending in a zero byte.
    const QByteArray instanceAndClass = m_applicationId + '\0' + m_applicationId + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->internalWinId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(instanceAndClass.size()),
                        instanceAndClass.constData());
    xcb_flush(x11->connection());
}

}  // namespace veltora::host
