#pragma once

class QThreadPool;

namespace veltora {

// The threads guide pages are parsed and their pictures decoded on. They run below the
// interface's priority: on a single core a 6 MB page would otherwise hold the window still
// while it is read. Each task calls lowerWorkerPriority() first.
QThreadPool& museumWorkerPool();

// Lowers the calling thread's scheduling priority; a no-op when it already is low.
void lowerWorkerPriority();

}  // namespace veltora
