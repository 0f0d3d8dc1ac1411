#include "host/chromium_flags.h"

#include "host/harmless_switches.h"

#include <QByteArray>
#include <QProcess>
#include <QtDebug>
#include <QtGlobal>

#include <algorithm>

namespace veltora::host {

namespace {

constexpr char kDisableGpuFlag[] = "--disable-gpu";
constexpr char kNoSandboxFlag[] = "--no-sandbox";
constexpr char kNoZygoteFlag[] = "--no-zygote";

bool hasSwitch(const QStringList& flags, const char* flag) {
    const QString name = switchName(QLatin1String(flag));
    return std::any_of(flags.begin(), flags.end(),
                       [&name](const QString& each) { return switchName(each) == name; });
}

}  // namespace

ChromiumFlags chromiumFlagsFor(const QString& environmentFlags, BuildKind kind, bool asRoot) {
    ChromiumFlags result;
    QStringList flags;
    if (kind == BuildKind::Development) {
        flags = QProcess::splitCommand(environmentFlags);
    } else {
        SwitchSelection selection = keepHarmlessSwitches(environmentFlags);
        flags = std::move(selection.kept);
        result.refusedNames = std::move(selection.refusedNames);
    }
    // Pages compose in software: no GL context is made for them, and none stays behind when the
    // browser closes. The official pages are documents and forms; they need no GPU.
    if (!hasSwitch(flags, kDisableGpuFlag)) {
        flags << QLatin1String(kDisableGpuFlag);
    }
    if (asRoot && !hasSwitch(flags, kNoSandboxFlag)) {
        flags << QLatin1String(kNoSandboxFlag);
    }
    // Where the sandbox is off, a zygote prepares nothing and would outlive every page: renderers
    // start on their own and end with their page.
    if (hasSwitch(flags, kNoSandboxFlag) && !hasSwitch(flags, kNoZygoteFlag)) {
        flags << QLatin1String(kNoZygoteFlag);
    }
    // Joined so that QtWebEngine splits it back into the same switches.
    for (QString& flag : flags) {
        if (flag.contains(QLatin1Char(' '))) {
            flag = QLatin1Char('"') + flag + QLatin1Char('"');
        }
    }
    result.flags = flags.join(QLatin1Char(' '));
    return result;
}

void applyChromiumFlags(const ChromiumFlags& flags, BuildKind kind) {
    qputenv(kChromiumFlagsVariable, flags.flags.toUtf8());
    if (kind == BuildKind::Development) {
        return;
    }
    for (const char* variable : {kRemoteDebuggingVariable, kKeyLogVariable}) {
        if (qEnvironmentVariableIsSet(variable)) {
            qunsetenv(variable);
            qWarning("web view: ignoring %s; a shipped build opens no debugging port and writes no TLS keys",
                     variable);
        }
    }
    if (!flags.refusedNames.isEmpty()) {
        qWarning(
            "web view: ignoring %s from %s; a shipped build takes only switches that change how pages "
            "are drawn",
            qPrintable(flags.refusedNames.join(QLatin1Char(' '))), kChromiumFlagsVariable);
    }
}

}  // namespace veltora::host
