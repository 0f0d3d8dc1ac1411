#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class BinaryMessenger;
class MethodChannel;
}  // namespace veltora::toolkit

namespace veltora {

// The host answered the security channel with something other than the agreed shape.
class PlatformSecurityAnswerError final : public std::runtime_error {
public:
    explicit PlatformSecurityAnswerError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// The device signing key as the host describes it.
struct SigningKeyDescription {
    QString algorithm;
    QString publicKey;
};

// A handle without state on the host's security channel; any number of handles reach the same
// service. Failures of the host arrive as toolkit::PlatformException (code
// "platform_security_failed", or "unavailable" once the service is gone).
class PlatformSecurity final {
public:
    static constexpr const char* kChannel = "net.veltora.token/security";

    explicit PlatformSecurity(toolkit::BinaryMessenger* messenger);

    // Creates the key on first use, returns the same key afterwards.
    QCoro::Task<SigningKeyDescription> ensureSigningKey() const;
    // Completes once the host has applied it; callers need not wait.
    QCoro::Task<void> setSensitiveScreen(bool enabled) const;

private:
    std::shared_ptr<toolkit::MethodChannel> m_channel;
};

}  // namespace veltora
