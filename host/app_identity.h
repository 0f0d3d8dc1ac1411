#pragma once

#include "build_settings.h"

namespace veltora::host {

// The names the app is known by on the desktop and keeps its data under. The installed app's
// never change: a user's keyring items and settings are found by them. A development build has
// names of its own, so that it runs beside the installed app without reading or writing anything
// the installed app keeps and without taking over its place on the session bus.
struct AppIdentity {
    // The desktop entry's name, the Wayland app id, the X11 window class and the session-bus name.
    const char* applicationId;
    const char* busObjectPath;
    // QSettings keeps the settings in $XDG_CONFIG_HOME/<organisation>/<application>.conf.
    const char* settingsOrganization;
    const char* settingsApplication;
    // The Secret Service's `server` attribute of the app's own items and of the device key.
    const char* keyringService;
    const char* deviceKeyKeyringService;
};

inline constexpr AppIdentity kInstalledIdentity{
    .applicationId = "net.veltora.token",
    .busObjectPath = "/net/veltora/token",
    .settingsOrganization = "VELTORA",
    .settingsApplication = "VELTORA Token",
    .keyringService = "net.veltora.token",
    .deviceKeyKeyringService = "net.veltora.token.device-key",
};

inline constexpr AppIdentity kDevelopmentIdentity{
    .applicationId = "net.veltora.token.dev",
    .busObjectPath = "/net/veltora/token/dev",
    .settingsOrganization = "VELTORA",
    .settingsApplication = "VELTORA Token (development)",
    .keyringService = "net.veltora.token.dev",
    .deviceKeyKeyringService = "net.veltora.token.dev.device-key",
};

// The names of this build.
inline constexpr const AppIdentity& kAppIdentity =
    build::kIsDevelopment ? kDevelopmentIdentity : kInstalledIdentity;

}  // namespace veltora::host
