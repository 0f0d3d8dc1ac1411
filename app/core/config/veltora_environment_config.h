#pragma once

#include "app/core/config/app_environment.h"

#include <QString>
#include <QUrl>

namespace veltora {

// Where the backend lives and what kind of build this is. Built once at start from the build
// settings, validated, then shared read-only.
class VeltoraEnvironmentConfig final {
public:
    static constexpr const char kUntrustedEndpointMessage[] =
        "Production and staging API endpoints must use trusted HTTPS";

    VeltoraEnvironmentConfig(AppEnvironment environment, QUrl accountOrigin, QUrl securityOrigin,
                             QUrl communityOrigin);

    // The record of the build settings, validated; throws EnvironmentConfigError.
    static VeltoraEnvironmentConfig fromCompileTime();

    // Development accepts everything; staging and production need https to a host that is not
    // this machine, for every origin. Throws EnvironmentConfigError.
    void validate() const;

    // `host` is expected in lower case, an IPv6 literal without its brackets.
    static bool isLoopbackHost(const QString& host);

    // Standard reference resolution: an absolute path replaces the origin's path.
    static QUrl resolve(const QUrl& origin, const QString& path);

    AppEnvironment environment() const { return m_environment; }
    const QUrl& accountOrigin() const { return m_accountOrigin; }
    const QUrl& securityOrigin() const { return m_securityOrigin; }
    const QUrl& communityOrigin() const { return m_communityOrigin; }

    QUrl accountUrl(const QString& path) const { return resolve(m_accountOrigin, path); }
    QUrl securityUrl(const QString& path) const { return resolve(m_securityOrigin, path); }
    QUrl communityUrl(const QString& path) const { return resolve(m_communityOrigin, path); }

private:
    AppEnvironment m_environment;
    QUrl m_accountOrigin;
    QUrl m_securityOrigin;
    QUrl m_communityOrigin;
};

}  // namespace veltora
