#pragma once

#include "tests/support/in_memory_secure_storage.h"
#include "toolkit/platform/preference_store.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace veltora::test {

// The user-defaults store in memory, with the desktop store's quirks: like the QSettings plug-in
// it completes at once, an empty list is stored as no value, a one-item list reads back as text
// and a text reads back as a one-item list. Get calls count as reads, set calls as writes.
class InMemoryPreferenceStore final : public toolkit::PreferenceStore {
public:
    static constexpr char kDefaultFailureCode[] = "preferences_unavailable";

    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<std::optional<QStringList>> getStringList(QString key) override;
    QCoro::Task<void> setStringList(QString key, QStringList value) override;
    QCoro::Task<void> remove(QString key) override;

    // Direct access for seeding and checking, bypassing the call log and the failures.
    void setText(const QString& key, const QString& value) { m_entries[key] = value; }
    void setList(const QString& key, const QStringList& value);
    std::optional<QString> text(const QString& key) const;
    std::optional<QStringList> list(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.count(key) != 0; }

    const std::vector<StorageCall>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    void failOn(StorageOperation operation, QString key, QString code = kDefaultFailureCode) {
        m_failures.failOn(operation, std::move(key), std::move(code));
    }
    void failAll(QString code = kDefaultFailureCode) { m_failures.failAll(std::move(code)); }
    void clearFailures() { m_failures.clear(); }

private:
    void arrive(StorageOperation operation, const QString& key);

    std::map<QString, std::variant<QString, QStringList>> m_entries;
    std::vector<StorageCall> m_calls;
    StorageFailures m_failures;
};

}  // namespace veltora::test
