/*
 * Asynchronous access to strings and string lists by key. Reads return an optional, which keeps
 * "no value" distinct from an empty one; arguments go by value so a suspended coroutine holds its
 * own copies.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// The ordinary, non-secret user-defaults store.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    virtual QCoro::Task<void> setString(QString key, QString value) = 0;
    virtual QCoro::Task<std::optional<QStringList>> getStringList(QString key) = 0;
    virtual QCoro::Task<void> setStringList(QString key, QStringList value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace veltora::toolkit
