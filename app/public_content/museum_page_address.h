#pragma once

#include "app/localization/app_locale.h"

#include <QString>
#include <QUrl>

namespace veltora {

// The guide's language for a locale: Chinese (either script) and Japanese have their own guide,
// every other locale reads the English one.
QString museumPageLanguage(const AppLocale& locale);

// The guide index of `webOrigin` in the locale's guide language: origin, "/", language, "/guide/".
QUrl museumIndexUri(const QUrl& webOrigin, const AppLocale& locale);

// The official web origin of this build: https and the official host.
QUrl officialMuseumOrigin();
QString officialMuseumHost();

}  // namespace veltora
