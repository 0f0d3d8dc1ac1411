#pragma once

#include "app/core/navigation/web_sign_on.h"
#include "app/localization/app_locale.h"

#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace veltora {

class PageNavigator;

namespace toolkit {
class UrlLauncher;
class WebViewFactory;
}  // namespace toolkit

// How a screen opens a page of the official website: official addresses in the app's own
// browser page (signed in when given a sign-on), everything else in the system browser.
class WebsiteNavigator final {
public:
    WebsiteNavigator(PageNavigator& pages, toolkit::UrlLauncher* launcher, toolkit::WebViewFactory* webViews,
                     std::function<AppLocale()> currentLocale);

    // Completes when the in-app page is closed, when the system took the address, or when the
    // failure dialog is closed. A `screen` that is gone meanwhile shows and opens nothing.
    QCoro::Task<void> open(QWidget* screen, QUrl address, WebSignOn signOn = {});

private:
    QCoro::Task<void> showOpenFailed(QWidget* screen, QUrl address);

    PageNavigator& m_pages;
    toolkit::UrlLauncher* m_launcher;
    toolkit::WebViewFactory* m_webViews;
    std::function<AppLocale()> m_currentLocale;
};

}  // namespace veltora
