#pragma once

#include "build_settings.h"

#include <QString>
#include <QStringList>

namespace veltora::host {

// The variable QtWebEngine reads Chromium's command line from.
inline constexpr char kChromiumFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// QtWebEngine opens a DevTools port on the number this one holds.
inline constexpr char kRemoteDebuggingVariable[] = "QTWEBENGINE_REMOTE_DEBUGGING";
// Chromium's network service writes every TLS session's keys to the file this one names.
inline constexpr char kKeyLogVariable[] = "SSLKEYLOGFILE";

enum class BuildKind { Development, Production };
inline constexpr BuildKind kThisBuild =
    build::kIsDevelopment ? BuildKind::Development : BuildKind::Production;

struct ChromiumFlags {
    QString flags;
    // Switches of the environment a production build refused, by name only.
    QStringList refusedNames;
};

// Chromium's command line from the flags found in the environment. A development build passes them
// on; a production build keeps only harmless ones (host/harmless_switches.h). Both add the
// program's own switches: no GPU, and for root (Chromium refuses to start as root with its sandbox
// on; the CI machine runs as root, users never do) no sandbox and no zygote.
ChromiumFlags chromiumFlagsFor(const QString& environmentFlags, BuildKind kind, bool asRoot);

// Hands `flags` to QtWebEngine through this process's environment; a production build also
// clears the variables of the debugging port and the key log, and warns of what it refused. Call
// it before the first web view starts Chromium.
void applyChromiumFlags(const ChromiumFlags& flags, BuildKind kind);

}  // namespace veltora::host
