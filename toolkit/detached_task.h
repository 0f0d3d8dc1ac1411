#pragma once

#include "toolkit/object_task.h"

#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// What Q_DECLARE_LOGGING_CATEGORY declares: the function that yields the category.
using LoggingCategory = const QLoggingCategory& (*)();

// Starts `task` with nobody awaiting it: the one way work may run on by itself here. A dropped
// QCoro::Task loses its exception; this one logs it under `category` as "<what> failed: <reason>"
// and never passes it on. `what` is a literal that names the work; it must never carry data, and
// no error type of this project puts a secret into its message.
void runDetached(QCoro::Task<void> task, LoggingCategory category, const char* what);

namespace detail {
template <typename T>
QCoro::Task<void> withoutResult(QCoro::Task<T> task) {
    T result = co_await std::move(task);
    Q_UNUSED(result);
}

template <typename T>
QCoro::Task<void> untilEndOrCancelled(ObjectTask<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T result = co_await std::move(task);
            Q_UNUSED(result);
        }
    } catch (const TaskCancelled&) {
        // Its object went away and the work ended with it: nothing failed.
    }
}
}  // namespace detail

// The same for work whose result nobody reads.
template <typename T>
void runDetached(QCoro::Task<T> task, LoggingCategory category, const char* what) {
    runDetached(detail::withoutResult(std::move(task)), category, what);
}

// The same for an object's own coroutine: one that ends because its object is gone is no failure.
template <typename T>
void runDetached(ObjectTask<T> task, LoggingCategory category, const char* what) {
    runDetached(detail::untilEndOrCancelled(std::move(task)), category, what);
}

}  // namespace veltora::toolkit
