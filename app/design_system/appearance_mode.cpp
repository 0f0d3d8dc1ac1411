/*
 * Converts an appearance mode to its stored text and back; the reverse lookup compares against the
 * forward mapping, so each spelling stands only once.
 */
#include "app/design_system/appearance_mode.h"

namespace veltora {

QString appearanceModeName(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::System:
            return QStringLiteral("system");
        case AppearanceMode::Light:
            return QStringLiteral("light");
        case AppearanceMode::Dark:
            return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("system");
}

std::optional<AppearanceMode> appearanceModeFromName(const QString& name) {
    for (const AppearanceMode mode : {AppearanceMode::System, AppearanceMode::Light, AppearanceMode::Dark}) {
        if (name == appearanceModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace veltora
