#include "app/public_content/museum_worker_pool.h"

#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace veltora {

namespace {

// Low enough that the interface thread wins every contest for the core, high enough that the
// parse still gets most of a busy machine's spare time (the lowest value would starve it there).
constexpr int kWorkerNice = 10;
constexpr int kWorkerThreads = 2;

Q_GLOBAL_STATIC(QThreadPool, workers)

}  // namespace

QThreadPool& museumWorkerPool() {
    QThreadPool* pool = workers();
    static const bool sized = [pool] {
        pool->setMaxThreadCount(kWorkerThreads);
        return true;
    }();
    (void)sized;
    return *pool;
}

void lowerWorkerPriority() {
    // On Linux each thread has a nice value of its own; the pool's threads keep it between tasks,
    // which is why the pool is the Museum's and not the application's.
    const auto thread = id_t(::syscall(SYS_gettid));
    if (::getpriority(PRIO_PROCESS, thread) < kWorkerNice) {
        ::setpriority(PRIO_PROCESS, thread, kWorkerNice);
    }
}

}  // namespace veltora
