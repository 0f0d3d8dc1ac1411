#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace veltora::host {

// Asks the desktop's authority (polkit) whether this process may act, letting its agent ask the
// user for a fingerprint or the login password. Anything but a clear yes is a no.
class PolkitAuthority final {
public:
    // The action the host asks for before each signature; its policy ships in
    // host/resources/net.veltora.token.policy.
    static constexpr const char* kSignChallengeAction = "net.veltora.token.sign-challenge";

    explicit PolkitAuthority(QDBusConnection bus = QDBusConnection::systemBus(),
                             std::chrono::milliseconds timeout = std::chrono::minutes(5))
        : m_bus(std::move(bus)), m_timeout(timeout) {}

    QCoro::Task<bool> checkAuthorization(QString actionId) const;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};

}  // namespace veltora::host
