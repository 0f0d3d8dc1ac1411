#pragma once

#include <QString>
#include <optional>

namespace veltora {

// The kind of build: fixed when the app is built, never chosen at run time.
enum class AppEnvironment {
    development,
    staging,
    production,
};

// "AppEnvironment.production" and so on.
QString toString(AppEnvironment environment);

// The build setting's word ("development", "staging", "production"); none for anything else.
std::optional<AppEnvironment> appEnvironmentFromName(const QString& name);

}  // namespace veltora
