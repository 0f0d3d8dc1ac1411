#pragma once

#include "app/community/native_community_client.h"
#include "app/localization/app_locale.h"

#include <QString>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace veltora {

class PageNavigator;
class VeltoraApiClient;

namespace toolkit {
class HttpTransportFactory;
class PreferenceStore;
}  // namespace toolkit

// What the community board and its pages work with, handed down by the root. The account
// session is reached through two functions over the session repository and its vault, and the
// sign-in page through an opener, so this library links no other screens library.
struct CommunityScreenServices {
    VeltoraApiClient* api{nullptr};
    // The community origin of the environment; the board's community client accepts only the
    // official https origin.
    QUrl origin;
    QString officialHost;
    // True while an account access token is held.
    std::function<QCoro::Task<bool>()> hasSession;
    // The account access token, read from the vault at each call.
    NativeCommunityClient::AccessTokenReader accessTokenReader;
    // Independent transports: the community session and the images each get their own.
    toolkit::HttpTransportFactory* transports{nullptr};
    // Where the block list lives (none: blocks last until the app ends).
    toolkit::PreferenceStore* preferences{nullptr};
    PageNavigator* pages{nullptr};
    // The sign-in page, closing with true after a sign-in; the caller pushes it.
    std::function<QWidget*(QWidget* context)> loginPage;
    // The app's locale when a page is not (yet) below the frame that carries it.
    std::function<AppLocale()> locale;
};

// The locale in force where `widget` is shown: its frame's, else the app's, else English.
AppLocale communityLocale(const QWidget* widget, const CommunityScreenServices& services);

}  // namespace veltora
