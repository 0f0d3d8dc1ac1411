#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// The secure key-value store (the desktop's Secret Service). Every failure of the store — locked,
// missing, refused — is thrown as PlatformServiceError; an absent key reads as std::nullopt.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace veltora::toolkit
