/*
 * Decides whether a writing action may go on by asking the session check, where a missing check
 * counts as signed out, and otherwise pushing the sign-in page and waiting for it to close.
 */
#include "app/community/screens/require_native_community_login.h"

#include "app/design_system/page_navigator.h"

#include <QPointer>
#include <QWidget>

namespace veltora {

QCoro::Task<bool> requireNativeCommunityLogin(QWidget* context, CommunityScreenServices services) {
    // The widget can be destroyed while the session check is awaited, so it is held weakly and
    // tested again before further use.
    QPointer<QWidget> screen(context);
    if (services.hasSession) {
        auto asking = services.hasSession();
        const bool signedIn = co_await std::move(asking);
        if (signedIn) {
            co_return true;
        }
    }
    if (!screen || !services.loginPage) {
        co_return false;
    }
    PageNavigator* pages = services.pages ? services.pages : PageNavigator::of(screen);
    if (!pages) {
        co_return false;
    }
    QWidget* login = services.loginPage(screen);
    if (!login) {
        co_return false;
    }
    auto shown = pages->push(login);
    co_await std::move(shown);
    co_return false;
}

}  // namespace veltora
