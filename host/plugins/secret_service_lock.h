#pragma once

#include <qcoro/qcorotask.h>

namespace veltora::host {

// Whether the Secret Service's default collection, where qtkeychain keeps its items, is locked.
// A locked collection hides its items from a lookup or a removal, and when the unlock prompt
// cannot be shown qtkeychain hears "not found" or "done": those answers only hold while the
// collection is unlocked. False when the Secret Service cannot be asked (another back end, no
// default collection): then qtkeychain's answer stands.
QCoro::Task<bool> defaultCollectionLocked();

}  // namespace veltora::host
