#include "host/security/keyring_item.h"

#include "host/security/token_security_error.h"
#include "toolkit/platform/platform_service_error.h"

namespace veltora::host {

namespace {

// The storage and key are copies in the frame: the item may be gone before the keyring answers.
QCoro::Task<std::optional<QString>> readItem(KeychainSecureStorage storage, QString key) {
    try {
        auto reading = storage.read(key);
        co_return co_await std::move(reading);
    } catch (const toolkit::PlatformServiceError&) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
}

QCoro::Task<void> writeItem(KeychainSecureStorage storage, QString key, QString value) {
    try {
        auto writing = storage.write(key, value);
        co_await std::move(writing);
    } catch (const toolkit::PlatformServiceError&) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
}

QCoro::Task<void> removeItem(KeychainSecureStorage storage, QString key) {
    try {
        auto removing = storage.remove(key);
        co_await std::move(removing);
    } catch (const toolkit::PlatformServiceError&) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> KeyringItem::read() const {
    return readItem(m_storage, m_key);
}

QCoro::Task<void> KeyringItem::write(QString value) const {
    return writeItem(m_storage, m_key, std::move(value));
}

QCoro::Task<void> KeyringItem::remove() const {
    return removeItem(m_storage, m_key);
}

}  // namespace veltora::host
