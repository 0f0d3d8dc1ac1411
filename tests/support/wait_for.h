#pragma once

#include "tests/support/run_task.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>

namespace veltora::test {

// Generous: a debug build on a loaded two-core machine is slow, and a wait that holds early
// costs nothing.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(20);

// Turns a real event loop until `done` holds or `limit` passes; true when it held. A real loop,
// not processEvents: deferred deletions run in turn, as the keyring's jobs need.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return done();
        }
        spinEventLoop(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace veltora::test
