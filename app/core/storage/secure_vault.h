#pragma once

#include "app/core/storage/storage_keys.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class SecureStorage;
}

namespace veltora {

// The app's only persistent store for secrets and the two secret-side preferences, over the
// desktop's secure key-value store. Every key the app keeps in the keyring is named here and
// nowhere else. A store failure reaches the caller unchanged (toolkit::PlatformError).
class SecureVault final {
public:
    explicit SecureVault(toolkit::SecureStorage& storage) : m_storage(storage) {}

    QCoro::Task<std::optional<QString>> readAccessToken();
    QCoro::Task<std::optional<QString>> readRefreshToken();
    QCoro::Task<void> saveSession(QString accessToken, QString refreshToken);
    QCoro::Task<void> clearSession();

    QCoro::Task<std::optional<QString>> readDeviceId();
    QCoro::Task<std::optional<QString>> readBindingCode();
    QCoro::Task<std::optional<QString>> readBindingStatus();
    QCoro::Task<void> saveDeviceBindingState(QString deviceId, QString bindingCode, QString status);
    QCoro::Task<void> clearDeviceBindingState();

    QCoro::Task<std::optional<QString>> readBindingId();
    QCoro::Task<std::optional<QString>> readTotpSecret();
    QCoro::Task<void> saveTotpBinding(QString bindingId, QString base32Secret);
    QCoro::Task<void> clearTotpBinding();
    // Absent or not a decimal integer reads as 0.
    QCoro::Task<qint64> readTimeOffsetSeconds();

    QCoro::Task<std::optional<QString>> readPreferredLocale();
    QCoro::Task<void> savePreferredLocale(QString tag);
    // True only for the stored text "true".
    QCoro::Task<bool> readBiometricUnlockEnabled();
    QCoro::Task<void> saveBiometricUnlockEnabled(bool enabled);

private:
    QCoro::Task<std::optional<QString>> read(const char* key);
    QCoro::Task<void> write(const char* key, QString value);
    QCoro::Task<void> remove(const char* key);

    toolkit::SecureStorage& m_storage;
};

}  // namespace veltora
