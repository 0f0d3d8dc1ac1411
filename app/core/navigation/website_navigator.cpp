/*
 * Opens a website address by one of two routes, chosen by VeltoraWebView::isOfficialUri. An
 * official address is first exchanged through the sign-on, if one was given, and then pushed as an
 * in-app page; a failed sign-on ends in a notice and no page. Any other address goes to the system
 * launcher, and showOpenFailed() follows when that does not take it. Both routes suspend, so the
 * calling screen is checked again after each wait before anything is shown on it.
 */
#include "app/core/navigation/website_navigator.h"

#include "app/core/navigation/veltora_web_view.h"
#include "app/design_system/notice.h"
#include "app/design_system/open_dialog.h"
#include "app/design_system/page_navigator.h"
#include "app/localization/app_strings.h"
#include "toolkit/platform/url_launcher.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace veltora {

WebsiteNavigator::WebsiteNavigator(PageNavigator& pages, toolkit::UrlLauncher* launcher,
                                   toolkit::WebViewFactory* webViews,
                                   std::function<AppLocale()> currentLocale)
    : m_pages(pages), m_launcher(launcher), m_webViews(webViews), m_currentLocale(std::move(currentLocale)) {}

QCoro::Task<void> WebsiteNavigator::open(QWidget* screen, QUrl address, WebSignOn signOn) {
    // The screen may be destroyed while this coroutine is suspended; the QPointer then turns null,
    // where the raw pointer would dangle.
    QPointer<QWidget> caller(screen);
    if (VeltoraWebView::isOfficialUri(address)) {
        QUrl target = address;
        // An empty function means no sign-on: the address is loaded as given.
        if (signOn) {
            bool failed = false;
            try {
                // Both the call and the wait stand inside the try, so a sign-on that throws at
                // once and one that fails later end alike.
                auto link = signOn(address);
                target = co_await std::move(link);
            } catch (...) {
                // Any failure of the sign-on, of whatever kind, ends in the same notice.
                failed = true;
            }
            if (failed) {
                if (caller) {
                    showNotice(caller, AppStrings::text(m_currentLocale(), QStringLiteral("web_sso_failed")));
                }
                co_return;
            }
        }
        if (!caller) {
            co_return;
        }
        // The locale is read after the sign-on, so a language changed during that wait already
        // applies to the page.
        auto* page = new VeltoraWebView(target, m_webViews, m_launcher, m_currentLocale());
        auto shown = m_pages.push(page);
        co_await std::move(shown);
        co_return;
    }

    // Stays false without a launcher, which leads to the same dialog as a launch that was refused
    // or threw.
    bool launched = false;
    if (m_launcher) {
        try {
            auto launch = m_launcher->launch(address);
            launched = co_await std::move(launch);
        } catch (const std::exception&) {
            launched = false;
        }
    }
    if (launched || !caller) {
        co_return;
    }
    auto failed = showOpenFailed(caller, address);
    co_await std::move(failed);
}

QCoro::Task<void> WebsiteNavigator::showOpenFailed(QWidget* screen, QUrl address) {
    // Read once, so that title and button keep one language.
    const AppLocale locale = m_currentLocale();
    auto* dialog = new QDialog(screen);
    dialog->setObjectName(QStringLiteral("websiteOpenFailedDialog"));
    // The dialog deletes itself once closed, so nothing here may touch it after the wait below.
    // Its parent is the screen, which takes it down too if it goes first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(AppStrings::text(locale, QStringLiteral("website_open_failed")));
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel(dialog->windowTitle(), dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* host = new QLabel(address.host(), dialog);
    // Plain text keeps QLabel from detecting markup in a host that comes from the address. Only
    // the host is displayed; path and query are left out.
    host->setTextFormat(Qt::PlainText);
    host->setObjectName(QStringLiteral("websiteOpenFailedHost"));
    host->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel =
        buttons->addButton(AppStrings::text(locale, QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("websiteOpenFailedCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(heading);
    column->addWidget(host);
    column->addWidget(buttons);
    auto answer = openDialog(dialog);
    co_await std::move(answer);
}

}  // namespace veltora
