/*
 * Serves preference calls from a map in memory. The coroutine methods first pass through arrive,
 * which logs the call and may throw, and only then use the direct accessors or the map, so a
 * failed call changes no entry. An entry holds either a text or a list, and the two readers
 * convert when the stored kind is not the one asked for.
 */
#include "tests/support/in_memory_preference_store.h"

namespace veltora::test {

void InMemoryPreferenceStore::arrive(StorageOperation operation, const QString& key) {
    // Logged before the check, because check may throw and the call would then be missing from the
    // log.
    m_calls.push_back({operation, key});
    m_failures.check(operation, key);
}

void InMemoryPreferenceStore::setList(const QString& key, const QStringList& value) {
    // After an empty list is set, list gives nullopt, even if the key held a text before.
    if (value.isEmpty()) {
        m_entries.erase(key);
        return;
    }
    m_entries[key] = value;
}

std::optional<QString> InMemoryPreferenceStore::text(const QString& key) const {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&found->second)) {
        return *text;
    }
    // The desktop store turns a list into text only when it holds exactly one item.
    const auto& items = std::get<QStringList>(found->second);
    // setList drops empty lists, so any other size is two or more: {a, b} gives an empty string,
    // not nullopt.
    return items.size() == 1 ? items.first() : QString();
}

std::optional<QStringList> InMemoryPreferenceStore::list(const QString& key) const {
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&found->second)) {
        return QStringList{*text};
    }
    return std::get<QStringList>(found->second);
}

QCoro::Task<std::optional<QString>> InMemoryPreferenceStore::getString(QString key) {
    arrive(StorageOperation::Read, key);
    co_return text(key);
}

QCoro::Task<void> InMemoryPreferenceStore::setString(QString key, QString value) {
    arrive(StorageOperation::Write, key);
    setText(key, value);
    co_return;
}

QCoro::Task<std::optional<QStringList>> InMemoryPreferenceStore::getStringList(QString key) {
    arrive(StorageOperation::Read, key);
    co_return list(key);
}

QCoro::Task<void> InMemoryPreferenceStore::setStringList(QString key, QStringList value) {
    arrive(StorageOperation::Write, key);
    setList(key, value);
    co_return;
}

QCoro::Task<void> InMemoryPreferenceStore::remove(QString key) {
    arrive(StorageOperation::Remove, key);
    m_entries.erase(key);
    co_return;
}

}  // namespace veltora::test
