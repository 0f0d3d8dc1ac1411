/*
 * Takes a command-line text of Chromium switches apart into flags, compares each flag's bare name
 * with a fixed table, and joins the flags that match nothing back into one text.
 */
#include "host/plugins/redirecting_switches.h"

#include <QProcess>

namespace veltora::host {

namespace {

constexpr const char* kRedirectingSwitches[] = {
    // Name resolution.
    "host-resolver-rules",
    "host-rules",
    "dns-over-https-templates",
    // Proxies.
    "proxy-server",
    "proxy-pac-url",
    "proxy-bypass-list",
    "proxy-auto-detect",
    "no-proxy-server",
    "winhttp-proxy-resolver",
    // Certificate checks.
    "ignore-certificate-errors",
    "ignore-certificate-errors-spki-list",
    "ignore-urlfetcher-cert-requests",
    "allow-insecure-localhost",
    "unsafely-treat-insecure-origin-as-secure",
    "origin-to-force-quic-on",
};

}  // namespace

bool redirectsTraffic(const QString& flag) {
    QString name = flag;
    // The table holds bare names, so "-proxy-server" and "--proxy-server" must both come down to
    // "proxy-server".
    while (name.startsWith(QLatin1Char('-'))) {
        name.remove(0, 1);
    }
    const QString lowered = name.toLower();
    for (const char* known : kRedirectingSwitches) {
        const QLatin1String switchName(known);
        // The "=" ends the name: "--Host-Rules=x" matches "host-rules", but "--host-rules-x" does
        // not.
        if (lowered == switchName || lowered.startsWith(switchName + QLatin1Char('='))) {
            return true;
        }
    }
    return false;
}

QString withoutRedirectingFlags(const QString& flags, QStringList* dropped) {
    // Split as QtWebEngine splits the variable, quotes included.
    QStringList kept;
    for (const QString& flag : QProcess::splitCommand(flags)) {
        if (redirectsTraffic(flag)) {
            if (dropped) {
                *dropped << flag;
            }
            continue;
        }
        // Splitting took the quotes off, so --a="b c" arrives as --a=b c; quoted again as a whole,
        // it stays one flag at the next split.
        kept << (flag.contains(QLatin1Char(' ')) ? QLatin1Char('"') + flag + QLatin1Char('"') : flag);
    }
    return kept.join(QLatin1Char(' '));
}

}  // namespace veltora::host
