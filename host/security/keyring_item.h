#pragma once

#include "host/plugins/keychain_secure_storage.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::host {

// One item of the desktop's Secret Service, through the same keyring wrapper as the app's secure
// storage (never its plain-file fallback, the same lock check). Every failure other than "no
// such item" is thrown as TokenSecurityError (keychainFailure), the security channel's own type.
class KeyringItem final {
public:
    KeyringItem(QString service, QString key) : m_storage(std::move(service)), m_key(std::move(key)) {}

    QCoro::Task<std::optional<QString>> read() const;
    QCoro::Task<void> write(QString value) const;
    // Removing an absent item succeeds.
    QCoro::Task<void> remove() const;

private:
    // The wrapper keeps no state between calls; the copy each call makes lives in its frame.
    KeychainSecureStorage m_storage;
    QString m_key;
};

}  // namespace veltora::host
