#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::host {

// One item of the desktop's Secret Service, never its plain-file fallback. Every failure other
// than "no such item" is thrown as TokenSecurityError (keychainFailure).
class KeyringItem final {
public:
    KeyringItem(QString service, QString key) : m_service(std::move(service)), m_key(std::move(key)) {}

    QCoro::Task<std::optional<QString>> read() const;
    QCoro::Task<void> write(QString value) const;
    // Removing an absent item succeeds.
    QCoro::Task<void> remove() const;

private:
    QString m_service;
    QString m_key;
};

}  // namespace veltora::host
