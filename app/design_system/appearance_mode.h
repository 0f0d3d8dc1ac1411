#pragma once

#include <QString>

#include <optional>

namespace veltora {

// The appearance the user chose; its text form (stored, and compared exactly) is the value's name.
enum class AppearanceMode { System, Light, Dark };

QString appearanceModeName(AppearanceMode mode);
// Exactly "system", "light" or "dark"; anything else (also "Dark") is none.
std::optional<AppearanceMode> appearanceModeFromName(const QString& name);

}  // namespace veltora
