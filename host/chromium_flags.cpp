#include "host/chromium_flags.h"

#include <QByteArray>
#include <QtGlobal>
#include <unistd.h>

namespace veltora::host {

void relaxChromiumForRoot() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty(kChromiumFlagsVariable)) {
        qputenv(kChromiumFlagsVariable, QByteArrayLiteral("--no-sandbox --disable-gpu"));
    }
}

}  // namespace veltora::host
