/*
 * Defines the logging categories, whose shared dotted prefix lets one wildcard filter rule cover
 * them.
 */
#include "host/host_log.h"

namespace veltora::host {

Q_LOGGING_CATEGORY(lcHost, "veltora.host")
Q_LOGGING_CATEGORY(lcHostPlugins, "veltora.host.plugins")
Q_LOGGING_CATEGORY(lcHostSecurity, "veltora.host.security")

}  // namespace veltora::host
