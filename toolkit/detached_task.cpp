#include "toolkit/detached_task.h"

#include <exception>

namespace veltora::toolkit {

namespace {

// `what` is a literal: it outlives the task, so the pointer is safe across its suspensions.
QCoro::Task<void> observed(QCoro::Task<void> task, LoggingCategory category, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCWarning(category, "%s failed: %s", what, error.what());
    } catch (...) {
        // Nothing above awaits this task, so there is no one to rethrow to: the line is the trace.
        qCWarning(category, "%s failed with an exception of an unknown type", what);
    }
}

}  // namespace

void runDetached(QCoro::Task<void> task, LoggingCategory category, const char* what) {
    // The only task the project drops on purpose: `observed` catches everything, and a QCoro task
    // frees its own frame when it ends after its handle is gone.
    auto watching = observed(std::move(task), category, what);
    Q_UNUSED(watching);
}

}  // namespace veltora::toolkit
