#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace veltora::toolkit {
class BinaryMessenger;
}

namespace veltora::host {

// The native half of the device security: the signing key and the window's privacy cover, served
// on the security channel.
class TokenMacPlatformSecurity final : public QObject {
    Q_OBJECT
public:
    TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window);
    ~TokenMacPlatformSecurity() override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace veltora::host
