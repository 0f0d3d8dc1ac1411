#pragma once

#include "toolkit/platform/security_protocol.h"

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

// Whether asking for the signing key may make one. Only setting the device up may: a refresh
// that made a key would present a device the service does not know.
enum class KeyCreation { Allowed, Refused };

// A handle without state on the host's security channel; any number of handles reach the same
// service. Failures of the host arrive as toolkit::PlatformException (code
// "platform_security_failed", or "unavailable" once the service is gone).
class PlatformSecurity final {
public:
    static constexpr const char* kChannel = security_protocol::kChannel;
    // The error code when no usable key is stored and none may be made.
    static constexpr const char* kSigningKeyMissing = security_protocol::kSigningKeyMissing;

    explicit PlatformSecurity(toolkit::BinaryMessenger* messenger);

    // Creates the key on first use, returns the same key afterwards. Refused: fails with
    // kSigningKeyMissing instead of making a key.
    QCoro::Task<SigningKeyDescription> ensureSigningKey(KeyCreation creation = KeyCreation::Allowed) const;
    // Removes the key for good; the next allowed ensureSigningKey makes a new one.
    QCoro::Task<void> deleteSigningKey() const;
    // Completes once the host has applied it; callers need not wait.
    QCoro::Task<void> setSensitiveScreen(bool enabled) const;
    // The same without a reply, for a caller that is going away: nothing is left waiting for an
    // answer that may come after the app stopped reading them.
    void sendSensitiveScreen(bool enabled) const;

private:
    std::shared_ptr<toolkit::MethodChannel> m_channel;
};

}  // namespace veltora
