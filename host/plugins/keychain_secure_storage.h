#pragma once

#include "host/app_identity.h"
#include "toolkit/platform/secure_storage.h"

#include <QString>

namespace veltora::host {

// The secure key-value store on the desktop's Secret Service, through qtkeychain. Every item
// lives under one service name; the key is the item's key. qtkeychain's plain-text fallback stays
// off: a keyring that is locked, missing or refuses is a toolkit::PlatformServiceError, never an empty
// read and never a file on disk.
class KeychainSecureStorage final : public toolkit::SecureStorage {
public:
    static constexpr const char* kServiceName = kAppIdentity.keyringService;

    explicit KeychainSecureStorage(QString serviceName = QString::fromLatin1(kServiceName))
        : m_serviceName(std::move(serviceName)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString& serviceName() const { return m_serviceName; }

private:
    QString m_serviceName;
};

}  // namespace veltora::host
