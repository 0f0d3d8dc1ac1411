/*
 * Keeps values in a map and runs each coroutine call through arrive, which logs it, waits on a
 * zero-length timer and then throws if StorageFailures has a matching rule. The coroutines touch
 * the map only after that wait, so a read sees what other calls stored in the meantime, and a
 * failed write or removal leaves the entries as they were.
 */
#include "tests/support/in_memory_secure_storage.h"

#include "toolkit/platform/platform_service_error.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace veltora::test {

void PrintTo(const StorageCall& call, std::ostream* out) {
    // Indexed by the enum's value, so the order must match StorageOperation.
    static constexpr const char* names[] = {"read", "write", "remove"};
    *out << names[static_cast<int>(call.operation)] << ' ' << call.key.toStdString();
}

void StorageFailures::failOn(StorageOperation operation, QString key, QString code) {
    m_byCall[{operation, std::move(key)}] = std::move(code);
}

void StorageFailures::failAll(QString code) {
    m_everything = std::move(code);
}

void StorageFailures::clear() {
    m_byCall.clear();
    m_everything.reset();
}

void StorageFailures::check(StorageOperation operation, const QString& key) const {
    // The blanket failure wins: after failAll, a code set by failOn for this key is not reached.
    if (m_everything) {
        throw toolkit::PlatformServiceError(*m_everything, QStringLiteral("injected failure of every call"));
    }
    const auto found = m_byCall.find({operation, key});
    if (found != m_byCall.end()) {
        throw toolkit::PlatformServiceError(found->second, QStringLiteral("injected failure on ") + key);
    }
}

// The key is taken by value because a reference could dangle while the coroutine is suspended.
QCoro::Task<void> InMemorySecureStorage::arrive(StorageOperation operation, QString key) {
    // Logged before the wait, so the log keeps the order in which calls were made.
    m_calls.push_back({operation, key});
    QTimer laterTurn;
    laterTurn.setSingleShot(true);
    laterTurn.start(0);
    co_await laterTurn;
    // Checked after the wait, so a failure set or cleared while the call is pending still counts.
    m_failures.check(operation, key);
}

QCoro::Task<std::optional<QString>> InMemorySecureStorage::read(QString key) {
    auto arriving = arrive(StorageOperation::Read, key);
    co_await std::move(arriving);
    co_return value(key);
}

QCoro::Task<void> InMemorySecureStorage::write(QString key, QString value) {
    auto arriving = arrive(StorageOperation::Write, key);
    co_await std::move(arriving);
    m_entries[key] = std::move(value);
}

QCoro::Task<void> InMemorySecureStorage::remove(QString key) {
    auto arriving = arrive(StorageOperation::Remove, key);
    co_await std::move(arriving);
    m_entries.erase(key);
}

std::optional<QString> InMemorySecureStorage::value(const QString& key) const {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

QStringList InMemorySecureStorage::keys() const {
    QStringList result;
    for (const auto& [key, value] : m_entries) {
        result.append(key);
    }
    return result;
}

}  // namespace veltora::test
