#pragma once

#include "toolkit/platform/secure_storage.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace veltora::test {

enum class StorageOperation {
    Read,
    Write,
    Remove,
};

// One call that reached a fake store, in arrival order (failed calls included).
struct StorageCall {
    StorageOperation operation;
    QString key;
    friend bool operator==(const StorageCall&, const StorageCall&) = default;
};

void PrintTo(const StorageCall& call, std::ostream* out);

// Decides which calls of a fake store fail: by operation and key, or all of them.
class StorageFailures final {
public:
    void failOn(StorageOperation operation, QString key, QString code);
    void failAll(QString code);
    void clear();
    // Throws toolkit::PlatformServiceError when the call is meant to fail.
    void check(StorageOperation operation, const QString& key) const;

private:
    std::map<std::pair<StorageOperation, QString>, QString> m_byCall;
    std::optional<QString> m_everything;
};

// The keyring in memory. Like the real store, every call completes on a later turn of the event
// loop, so overlapping operations interleave as they would against the Secret Service.
class InMemorySecureStorage final : public toolkit::SecureStorage {
public:
    static constexpr char kDefaultFailureCode[] = "keychain_other_error";

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Direct access for seeding and checking, bypassing the call log and the failures.
    void set(const QString& key, const QString& value) { m_entries[key] = value; }
    void erase(const QString& key) { m_entries.erase(key); }
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.count(key) != 0; }
    QStringList keys() const;

    const std::vector<StorageCall>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // From now on that call throws toolkit::PlatformServiceError with `code` and changes nothing.
    void failOn(StorageOperation operation, QString key, QString code = kDefaultFailureCode) {
        m_failures.failOn(operation, std::move(key), std::move(code));
    }
    // Every call fails, as with a locked or absent keyring.
    void failAll(QString code = kDefaultFailureCode) { m_failures.failAll(std::move(code)); }
    void clearFailures() { m_failures.clear(); }

private:
    QCoro::Task<void> arrive(StorageOperation operation, QString key);

    std::map<QString, QString> m_entries;
    std::vector<StorageCall> m_calls;
    StorageFailures m_failures;
};

}  // namespace veltora::test
