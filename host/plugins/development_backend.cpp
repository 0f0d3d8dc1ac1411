/*
 * Decides whether the local backend mapping is on and which URLs belong to it. The environment is
 * read and checked step by step, giving either a complete value or none, with a warning when a
 * setting is present but unusable. The value's two tests then tell an address that is to be mapped
 * from one already on the backend's socket.
 */
#include "host/plugins/development_backend.h"

#include "host/host_log.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

namespace veltora::host {

namespace {

bool isDomainOrSubdomain(const QString& host, const char* domain) {
    const QString base = QString::fromLatin1(domain);
    // The added dot keeps look-alikes out: for the base site.test, a.site.test matches and
    // mysite.test does not.
    return host == base || host.endsWith(QLatin1Char('.') + base);
}

}  // namespace

bool isDevelopmentBackendHost(const QString& host) {
    for (const char* domain : kOfficialDomains) {
        if (isDomainOrSubdomain(host, domain)) {
            return true;
        }
    }
    // An exact match: subdomains of this host are not mapped.
    return host == QLatin1String(kHumanCheckHost);
}

bool DevelopmentBackend::covers(const QUrl& url) const {
    return url.scheme() == QLatin1String("https") && isDevelopmentBackendHost(url.host());
}

bool DevelopmentBackend::isBackend(const QUrl& url) const {
    // Compares parsed addresses, not text. A URL without a port counts as 443, and a host given by
    // name parses to a null address, which equals no loopback address.
    return QHostAddress(url.host()) == QHostAddress(host) && url.port(443) == port;
}

std::optional<DevelopmentBackend> developmentBackendFromEnvironment(const char* user) {
    const QString address = qEnvironmentVariable(kDevBackendVariable);
    const QString caPath = qEnvironmentVariable(kDevCaVariable);
    if (address.isEmpty() && caPath.isEmpty()) {
        return std::nullopt;
    }
    if (address.isEmpty() || caPath.isEmpty()) {
        qCWarning(lcHostPlugins, "%s: %s and %s go together; the development backend is not used", user,
                  kDevBackendVariable, kDevCaVariable);
        return std::nullopt;
    }
    static const QRegularExpression form(QStringLiteral(R"(^(127\.\d{1,3}\.\d{1,3}\.\d{1,3}):(\d{1,5})$)"));
    const auto match = form.match(address);
    const int port = match.hasMatch() ? match.captured(2).toInt() : 0;
    const QHostAddress host(match.hasMatch() ? match.captured(1) : QString());
    if (!match.hasMatch() || port <= 0 || port > 65535 || !host.isLoopback()) {
        qCWarning(lcHostPlugins,
                  "%s: %s must be an IPv4 loopback address and port, like 127.0.0.1:8443; the development "
                  "backend is not used",
                  user, kDevBackendVariable);
        return std::nullopt;
    }
    QFile caFile(caPath);
    if (!caFile.open(QIODevice::ReadOnly)) {
        qCWarning(lcHostPlugins, "%s: %s cannot be read; the development backend is not used", user,
                  kDevCaVariable);
        return std::nullopt;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
    if (certificates.isEmpty()) {
        qCWarning(lcHostPlugins, "%s: %s holds no PEM certificate; the development backend is not used", user,
                  kDevCaVariable);
        return std::nullopt;
    }
    // Of a file with several certificates, the first is the one kept.
    return DevelopmentBackend{host.toString(), static_cast<quint16>(port), certificates.first()};
}

}  // namespace veltora::host
