/*
 * Maps each build kind to its word and back through one shared switch, so both directions agree on
 * the spelling.
 */
#include "app/core/config/app_environment.h"

namespace veltora {

namespace {

QString nameOf(AppEnvironment environment) {
    switch (environment) {
        case AppEnvironment::development:
            return QStringLiteral("development");
        case AppEnvironment::staging:
            return QStringLiteral("staging");
        case AppEnvironment::production:
            return QStringLiteral("production");
    }
    // Reached only by a value outside the enumerators; toString then returns the bare prefix.
    return {};
}

}  // namespace

QString toString(AppEnvironment environment) {
    return QStringLiteral("AppEnvironment.") + nameOf(environment);
}

std::optional<AppEnvironment> appEnvironmentFromName(const QString& name) {
    // The comparison is case-sensitive, so "Production" finds nothing. A new enumerator must join
    // this list as well as the switch.
    for (auto environment :
         {AppEnvironment::development, AppEnvironment::staging, AppEnvironment::production}) {
        if (name == nameOf(environment)) {
            return environment;
        }
    }
    return std::nullopt;
}

}  // namespace veltora
