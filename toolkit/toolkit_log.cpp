/*
 * Defines the logging category that the toolkit's messages go through.
 */
#include "toolkit/toolkit_log.h"

namespace veltora::toolkit {

Q_LOGGING_CATEGORY(lcToolkit, "veltora.toolkit")

}  // namespace veltora::toolkit
