#pragma once

#include <QByteArray>
#include <QObject>

class QWidget;

namespace veltora::host {

// Under X11, names the window class of every top-level window the app opens (the main window, its
// dialogs) after the application id, as the Wayland app id is: docks match a window to its desktop
// entry by the class (the entry's StartupWMClass), and Qt's own class is the program's name.
// Installed on the application; it sets the class when the native window is made, before the
// window manager first sees it mapped.
class X11WindowClass final : public QObject {
    Q_OBJECT
public:
    explicit X11WindowClass(QByteArray applicationId, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void name(QWidget* window) const;

    QByteArray m_applicationId;
};

}  // namespace veltora::host
