#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "toolkit/object_task.h"

#include <qcoro/qcorotask.h>

namespace veltora::test {

// Runs the event loop until `task` completes (or the safety limit passes) and returns its value,
// rethrowing what it threw.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            // Handed to the test, which rethrows it below.
            error = std::current_exception();
        }
        done = true;
        // A task that finished without suspending must not quit a loop that is not running yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    auto running = wrapper();
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done) {
        loop.exec();
    }
    if (!done) {
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    runTask<bool>(wrap(std::move(task)), limit);
}

// An object's coroutine: one that ended because its object went away throws TaskCancelled here.
template <typename T>
T runTask(toolkit::ObjectTask<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if constexpr (std::is_void_v<T>) {
        runTask(toolkit::asQCoroTask(std::move(task)), limit);
    } else {
        return runTask<T>(toolkit::asQCoroTask(std::move(task)), limit);
    }
}

// Runs what is queued, and what that queues in turn, until a few passes find nothing to do. A
// starved machine can let a timed wait run out before a chain of queued steps has run; this makes
// a wait mean the same on a loaded machine as on an idle one. Real I/O and timers still need time.
inline void settleQueuedEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        return;
    }
    int idlePasses = 0;
    for (int pass = 0; pass < 100'000 && idlePasses < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        idlePasses = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idlePasses + 1;
    }
}

// Lets queued events run for a while (for asserting that nothing happens, or letting what was
// started land), then settles what is still queued.
inline void spinEventLoop(std::chrono::milliseconds duration = std::chrono::milliseconds(20)) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    settleQueuedEvents();
}

}  // namespace veltora::test
