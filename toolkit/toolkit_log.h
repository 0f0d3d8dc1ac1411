#pragma once

#include <QLoggingCategory>

namespace veltora::toolkit {

// The engine layer's own lines: channels, platform views and plug-in registration.
Q_DECLARE_LOGGING_CATEGORY(lcToolkit)

}  // namespace veltora::toolkit
