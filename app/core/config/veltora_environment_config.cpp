/*
 * Turns the build settings into one checked configuration. fromCompileTime reads the environment
 * word and the three origins, builds the object and validates it before returning it; the
 * constructor itself checks nothing. Outside development, validate puts each origin through the
 * scheme and loopback tests and throws at the first that fails.
 */
#include "app/core/config/veltora_environment_config.h"

#include "app/core/config/environment_config_error.h"
#include "build_settings.h"

#include <QRegularExpression>

namespace veltora {

namespace {

constexpr char kHttpsScheme[] = "https";

// Integer text as a first host label may spell it: blanks around, an optional sign, decimal
// digits or 0x/0X and hexadecimal digits. Nothing else parses.
std::optional<qint64> parseLabelInteger(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([+-]?)(?:0[xX]([0-9A-Fa-f]+)|([0-9]+))$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // Group 2 holds the digits after 0x, so "0x7f" gives 127. A leading zero does not mean octal:
    // "0127" is read in base 10 and gives 127 too.
    const bool hex = match.hasCaptured(2);
    const qint64 magnitude =
        hex ? match.captured(2).toLongLong(&ok, 16) : match.captured(3).toLongLong(&ok, 10);
    // Digits beyond the range of qint64 clear ok, so such text counts as no integer.
    if (!ok) {
        return std::nullopt;
    }
    return match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
}

QUrl originFromSetting(const char* value) {
    // Strict mode makes malformed text an invalid URL instead of repairing it, and validate
    // refuses that outside development.
    return QUrl(QString::fromUtf8(value), QUrl::StrictMode);
}

}  // namespace

VeltoraEnvironmentConfig::VeltoraEnvironmentConfig(AppEnvironment environment, QUrl accountOrigin,
                                                   QUrl securityOrigin, QUrl communityOrigin)
    : m_environment(environment)
    , m_accountOrigin(std::move(accountOrigin))
    , m_securityOrigin(std::move(securityOrigin))
    , m_communityOrigin(std::move(communityOrigin)) {}

VeltoraEnvironmentConfig VeltoraEnvironmentConfig::fromCompileTime() {
    const auto environment = appEnvironmentFromName(QString::fromUtf8(build::kEnvironment));
    if (!environment) {
        throw EnvironmentConfigError(std::string("Unknown build environment: ") + build::kEnvironment);
    }
    VeltoraEnvironmentConfig config(*environment, originFromSetting(build::kAccountOrigin),
                                    originFromSetting(build::kSecurityOrigin),
                                    originFromSetting(build::kCommunityOrigin));
    config.validate();
    return config;
}

void VeltoraEnvironmentConfig::validate() const {
    if (m_environment == AppEnvironment::development) {
        return;
    }
    for (const QUrl* origin : {&m_accountOrigin, &m_securityOrigin, &m_communityOrigin}) {
        // An origin the URL parser rejects has no host that could be checked, so it cannot count
        // as trusted.
        const bool trusted = origin->isValid() && origin->scheme() == QLatin1String(kHttpsScheme) &&
                             !isLoopbackHost(origin->host().toLower());
        if (!trusted) {
            throw EnvironmentConfigError(kUntrustedEndpointMessage);
        }
    }
}

bool VeltoraEnvironmentConfig::isLoopbackHost(const QString& host) {
    if (host == QLatin1String("localhost") || host == QLatin1String("::1")) {
        return true;
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() != 4) {
        return false;
    }
    // "0x7f.0.0.1" gives 127 and so true. A first label that is no integer gives an empty
    // optional, which compares unequal to 127.
    return parseLabelInteger(labels.first()) == 127;
}

QUrl VeltoraEnvironmentConfig::resolve(const QUrl& origin, const QString& path) {
    return origin.resolved(QUrl(path));
}

}  // namespace veltora
