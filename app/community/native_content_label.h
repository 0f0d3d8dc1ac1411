#pragma once

#include "app/localization/app_locale.h"

#include <QString>

namespace veltora {

// The four fixed community texts that have their own table rather than a string key.
enum class NativeContentKey { Seed, Empty, Block, Unblock };

// The text in `locale`: Traditional Chinese by its script, every other locale by its language,
// English where the table has no row.
QString nativeContentLabel(const AppLocale& locale, NativeContentKey key);

}  // namespace veltora
