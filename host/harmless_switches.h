#pragma once

#include <QString>
#include <QStringList>

namespace veltora::host {

// The Chromium switches a shipped build takes from its environment: a short list of those that
// only change how pages are drawn or which language Chromium's own texts use. Anything else
// (a proxy, a resolver rule, a debugging port, a key log, a relaxed certificate or origin check,
// and every switch not known today) could let whoever sets a variable for the app read or
// redirect the official pages, so it is refused.
struct SwitchSelection {
    QStringList kept;
    // Names only, without their values: a proxy address may carry a password.
    QStringList refusedNames;
};

// `flags` is the text of QTWEBENGINE_CHROMIUM_FLAGS, split as QtWebEngine splits it.
SwitchSelection keepHarmlessSwitches(const QString& flags);

// The name of a switch as Chromium reads it: "--proxy-server=x" and "-proxy-server" are both
// "proxy-server".
QString switchName(const QString& flag);

}  // namespace veltora::host
