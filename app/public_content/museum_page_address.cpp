/*
 * Builds the guide's web addresses: the locale picks the language, the language the path, and the
 * build's host name the official origin.
 */
#include "app/public_content/museum_page_address.h"

#include "build_settings.h"

namespace veltora {

QString museumPageLanguage(const AppLocale& locale) {
    if (locale.languageCode == QLatin1String("zh") || locale.languageCode == QLatin1String("ja")) {
        return locale.languageCode;
    }
    return QStringLiteral("en");
}

QUrl museumIndexUri(const QUrl& webOrigin, const AppLocale& locale) {
    // The leading slash makes the guide path replace any path the origin has, leaving scheme and
    // host.
    return webOrigin.resolved(
        QUrl(QLatin1Char('/') + museumPageLanguage(locale) + QStringLiteral("/guide/")));
}

QUrl officialMuseumOrigin() {
    return QUrl(QStringLiteral("https://") + officialMuseumHost());
}

QString officialMuseumHost() {
    return QString::fromLatin1(build::kOfficialHost).toLower();
}

}  // namespace veltora
