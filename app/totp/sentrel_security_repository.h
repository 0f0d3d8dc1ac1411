#pragma once

#include "app/security/platform_security.h"
#include "app/totp/device_binding_state.h"

#include <QJsonObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora {

class SecureVault;
class ServerClockWatch;
class VeltoraApiClient;
class VeltoraEnvironmentConfig;

// Makes this machine the security device of the signed-in account and keeps the device's side of
// that relation in the vault. Holds no state between calls; the token screen reads the vault.
// Service failures pass through as VeltoraApiException, answers without a required text fail with
// MalformedResponseError, host failures arrive as toolkit::PlatformException before any request.
class SentrelSecurityRepository final {
public:
    SentrelSecurityRepository(VeltoraApiClient& api, const VeltoraEnvironmentConfig& config,
                              SecureVault& vault, PlatformSecurity platformSecurity);

    // Registers this device's key and stores the answer. A key the service has revoked for good
    // is replaced by a new one, once, so the device can be set up again.
    QCoro::Task<DeviceBindingState> bootstrapDevice();
    // Asks for the current state of this device's key and stores the answer. Never makes a key:
    // without one it fails with PlatformSecurity::kSigningKeyMissing.
    QCoro::Task<DeviceBindingState> refreshDeviceState();
    // Starts the e-mail check of a binding; returns its challenge id.
    QCoro::Task<QString> requestBindingVerification(QString password);
    // Completes it; returns the security token for the binding.
    QCoro::Task<QString> confirmBindingVerification(QString challengeId, QString code);
    // Binds the stored device to the account, then refreshes the stored state.
    QCoro::Task<void> bindCurrentDevice(QString securityToken, QString totpCode);
    // The service's clock as its answers tell it.
    ServerClockWatch& serverClock();

private:
    QCoro::Task<QJsonObject> postBootstrap();
    // Also records the signed-in account as the one the binding belongs to.
    QCoro::Task<DeviceBindingState> storeDeviceState(QJsonObject answer);
    // The signed-in account's name as the service gives it; none when it cannot be had now.
    QCoro::Task<std::optional<QString>> signedInAccountName();

    VeltoraApiClient& m_api;
    const VeltoraEnvironmentConfig& m_config;
    SecureVault& m_vault;
    PlatformSecurity m_platformSecurity;
};

}  // namespace veltora
