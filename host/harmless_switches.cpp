#include "host/harmless_switches.h"

#include <QProcess>
#include <QRegularExpression>

namespace veltora::host {

namespace {

// Chromium compares switch names case-sensitively on Linux, so only these exact spellings pass.
constexpr const char* kHarmlessSwitches[] = {
    "disable-gpu", "disable-gpu-compositing", "disable-smooth-scrolling", "force-device-scale-factor", "lang",
};

bool isHarmlessName(const QString& name) {
    for (const char* known : kHarmlessSwitches) {
        if (name == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

// Their values are a language tag or a number. Nothing else passes, so that no quote or space can
// make QtWebEngine split a kept switch into others when it reads the variable again.
bool isPlainValue(const QString& flag) {
    const qsizetype equals = flag.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return true;
    }
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]*$"));
    return plain.match(QStringView(flag).mid(equals + 1)).hasMatch();
}

}  // namespace

QString switchName(const QString& flag) {
    qsizetype start = 0;
    while (start < flag.size() && start < 2 && flag.at(start) == QLatin1Char('-')) {
        ++start;
    }
    const qsizetype end = flag.indexOf(QLatin1Char('='), start);
    return flag.mid(start, end < 0 ? -1 : end - start);
}

SwitchSelection keepHarmlessSwitches(const QString& flags) {
    SwitchSelection selection;
    const auto refuse = [&selection](const QString& name) {
        if (!selection.refusedNames.contains(name)) {
            selection.refusedNames << name;
        }
    };
    for (const QString& flag : QProcess::splitCommand(flags)) {
        const QString name = switchName(flag);
        if (!flag.startsWith(QLatin1Char('-')) || name.isEmpty()) {
            // An address to open or the end of the switches: never something to draw with, and
            // not named, since an address may carry a password as well.
            refuse(QStringLiteral("(an argument that is not a switch)"));
        } else if (isHarmlessName(name) && isPlainValue(flag)) {
            selection.kept << flag;
        } else {
            refuse(name);
        }
    }
    return selection;
}

}  // namespace veltora::host
