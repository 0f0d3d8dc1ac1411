#pragma once

#include "build_settings.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <optional>

namespace veltora::host {

// Where a development build finds its local reference backend: "127.0.0.1:<port>", and the PEM
// file of the authority that backend's certificates chain to.
inline constexpr char kDevBackendVariable[] = "VELTORA_DEV_BACKEND";
inline constexpr char kDevCaVariable[] = "VELTORA_DEV_CA";

// The hosts the backend stands in for: these domains with every subdomain, and the human-check
// provider.
inline constexpr const char* kOfficialDomains[] = {build::kOfficialHost, build::kAlternativeDomain1,
                                                   build::kAlternativeDomain2};
inline constexpr char kHumanCheckHost[] = "challenges.cloudflare.com";

// Whether a development build, pointed at the local reference backend, sends requests for `host`
// there: the official host, the two alternative domains, any of their subdomains, and the
// human-check provider. `host` is in lower case, as QUrl gives it.
bool isDevelopmentBackendHost(const QString& host);

// The local reference backend a development build sends the official hosts to, as both the HTTP
// transport and the web view see it. Nothing of it is used in a production build.
struct DevelopmentBackend {
    // An IPv4 loopback address: the value also ends up on Chromium's command line.
    QString host;
    quint16 port{0};
    // The one authority trusted for the mapped hosts; the system's authorities are not.
    QSslCertificate authority;

    QString address() const { return host + QLatin1Char(':') + QString::number(port); }
    // An https address on one of the hosts the backend stands in for.
    bool covers(const QUrl& url) const;
    // An address on the backend's own socket.
    bool isBackend(const QUrl& url) const;
};

// Both variables, or neither; a half or a value that cannot work is reported under the plug-ins'
// logging category, naming `user`, and the mapping stays off.
std::optional<DevelopmentBackend> developmentBackendFromEnvironment(const char* user);

}  // namespace veltora::host
