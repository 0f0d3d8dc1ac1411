#include "host/process_protection.h"

#include "build_settings.h"

#include <sys/resource.h>

namespace veltora::host {

bool protectProcessMemory() {
    if constexpr (build::kIsDevelopment) {
        return true;
    } else {
        const rlimit none{0, 0};
        return ::setrlimit(RLIMIT_CORE, &none) == 0;
    }
}

}  // namespace veltora::host
