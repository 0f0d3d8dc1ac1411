#pragma once

#include <QLoggingCategory>

// The host program's logging categories, one per area. Lines never carry a secret.
namespace veltora::host {

Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcHostPlugins)
Q_DECLARE_LOGGING_CATEGORY(lcHostSecurity)

}  // namespace veltora::host
