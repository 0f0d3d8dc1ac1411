#pragma once

#include "app/localization/app_locale.h"

#include <QString>
#include <QtGlobal>

namespace veltora {

// What the code card says while the codes follow the service's clock: which way and how far it
// lies from this computer's. Empty for no offset.
QString serverTimeNote(const AppLocale& locale, qint64 offsetSeconds);

}  // namespace veltora
