// The race object of withinTimeLimit is a QObject; its meta-object lives here.
#include "host/security/tpm_time_limit.h"
