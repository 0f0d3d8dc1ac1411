#include "host/chromium_flags.h"

#include <unistd.h>
#include <QByteArray>
#include <QtGlobal>

namespace veltora::host {

void relaxChromiumForRoot() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty(kChromiumFlagsVariable)) {
        qputenv(kChromiumFlagsVariable, QByteArrayLiteral("--no-sandbox --disable-gpu"));
    }
}

}  // namespace veltora::host
