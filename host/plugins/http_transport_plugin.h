#pragma once

#include <QString>

namespace veltora::host {

// Whether a development build, pointed at the local reference backend, sends requests for `host`
// there: the official host, the two alternative domains, any of their subdomains, and the
// human-check provider. `host` is in lower case, as QUrl gives it.
bool isDevelopmentBackendHost(const QString& host);

}  // namespace veltora::host
