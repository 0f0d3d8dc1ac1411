#pragma once

#include "app/core/storage/storage_keys.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class SecureStorage;
}

namespace veltora {

// The app's only persistent store for secrets and the two secret-side preferences, over the
// desktop's secure key-value store. Every key the app keeps in the keyring is named here and
// nowhere else. A store failure reaches the caller unchanged (toolkit::PlatformServiceError).
//
// The keyring stays the store of record: every write and removal goes to it at once (a write of
// the very value the vault knows it holds is no change and is left out), and only after it
// succeeded does the vault remember the value. A value read or written once is then
// answered from memory for the life of the process, so the token's once-a-second reads cost no
// D-Bus round trip. Changes that another program makes to our items are seen at the next start.
//
// A single read or write may outlive the vault (its answer then only reaches the caller); the
// operations of several steps need the vault for their whole run, as the root's services have.
class SecureVault final {
public:
    explicit SecureVault(toolkit::SecureStorage& storage) : m_storage(storage) {}

    // Called with true when a call to the keyring has waited `patience` (a locked keyring waits
    // for the desktop's unlock prompt), and with false once that call is answered.
    using PromptWatcher = std::function<void(bool waiting)>;
    static constexpr std::chrono::milliseconds kDefaultPromptPatience{1500};
    void setPromptWatcher(PromptWatcher watcher,
                          std::chrono::milliseconds patience = kDefaultPromptPatience) {
        m_promptWatcher = std::move(watcher);
        m_promptPatience = patience;
    }

    QCoro::Task<std::optional<QString>> readAccessToken();
    QCoro::Task<std::optional<QString>> readRefreshToken();
    QCoro::Task<void> saveSession(QString accessToken, QString refreshToken);
    // Removes the session account too.
    QCoro::Task<void> clearSession();
    QCoro::Task<std::optional<QString>> readSessionAccount();
    QCoro::Task<void> saveSessionAccount(QString accountName);

    QCoro::Task<std::optional<QString>> readDeviceId();
    QCoro::Task<std::optional<QString>> readBindingCode();
    QCoro::Task<std::optional<QString>> readBindingStatus();
    QCoro::Task<void> saveDeviceBindingState(QString deviceId, QString bindingCode, QString status);
    // Removes the bound account and the token binding too.
    QCoro::Task<void> clearDeviceBindingState();
    QCoro::Task<std::optional<QString>> readBoundAccount();
    QCoro::Task<void> saveBoundAccount(QString accountName);

    QCoro::Task<std::optional<QString>> readBindingId();
    QCoro::Task<std::optional<QString>> readTotpSecret();
    QCoro::Task<void> saveTotpBinding(QString bindingId, QString base32Secret);
    QCoro::Task<void> clearTotpBinding();
    // Absent or not a decimal integer reads as 0.
    QCoro::Task<qint64> readTimeOffsetSeconds();
    // 0 removes the key: a clock that agrees with the service's needs no offset.
    QCoro::Task<void> saveTimeOffsetSeconds(qint64 seconds);

    QCoro::Task<std::optional<QString>> readPreferredLocale();
    QCoro::Task<void> savePreferredLocale(QString tag);
    // True only for the stored text "true".
    QCoro::Task<bool> readBiometricUnlockEnabled();
    QCoro::Task<void> saveBiometricUnlockEnabled(bool enabled);

private:
    // What the store holds under one key, as last read or written here.
    struct Known {
        std::optional<QString> value;
    };

    QCoro::Task<std::optional<QString>> read(const char* key);
    QCoro::Task<void> write(const char* key, QString value);
    QCoro::Task<void> remove(const char* key);

    QCoro::Task<void> store(const char* key, std::optional<QString> value);

    struct Memory {
        std::map<std::string_view, Known> known;
        // Counts the writes and removals started per key: a read or write that finds it moved on
        // while it waited must not remember what it saw, since a later change may already be stored.
        std::map<std::string_view, quint64> changes;
    };

    toolkit::SecureStorage& m_storage;
    PromptWatcher m_promptWatcher;
    std::chrono::milliseconds m_promptPatience{kDefaultPromptPatience};
    // Shared with the calls under way, which may answer after the vault is gone: they remember
    // nothing then.
    std::shared_ptr<Memory> m_memory{std::make_shared<Memory>()};
};

}  // namespace veltora
