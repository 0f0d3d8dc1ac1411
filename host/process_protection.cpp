#include "host/process_protection.h"

#include "build_settings.h"

#include <sys/prctl.h>

namespace veltora::host {

bool protectProcessMemory() {
    if constexpr (build::kIsDevelopment) {
        return true;
    } else {
        return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    }
}

}  // namespace veltora::host
