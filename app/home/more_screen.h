#pragma once

#include "app/auth/account_screen_services.h"
#include "app/core/navigation/website_route_key.h"
#include "app/design_system/appearance_mode.h"
#include "app/shell_tab_screen.h"
#include "toolkit/object_task.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QComboBox;
class QLabel;

namespace veltora {

class TokenAppleAppearance;

// The fifth tab: account management, pages of the official website, and the app's settings
// (language, appearance, version). It keeps nothing of its own beyond its inputs.
class MoreScreen final : public QWidget, public ShellTabScreen {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 760;

    using LocaleChange = std::function<void(AppLocale locale)>;

    // `services` carries the session repository, the API client, the environment and the
    // website navigator.
    MoreScreen(AccountScreenServices services, AppLocale locale, LocaleChange onLocaleChanged,
               QWidget* parent = nullptr);
    ~MoreScreen() override;

    void setShellInputs(const ShellInputs& inputs) override;

    // The page of `key` in the screen's language, signed in when a session exists.
    toolkit::ObjectTask<void> website(WebsiteRouteKey key);
    toolkit::ObjectTask<void> openAccountManagement();

    const AppLocale& locale() const { return m_locale; }
    QComboBox* languageMenu() const { return m_language; }
    QComboBox* appearanceMenu() const { return m_appearance; }
    QAbstractButton* websiteRow(WebsiteRouteKey key) const;
    QWidget* column() const { return m_column; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retext();
    void restyle();
    void showAppearance();
    void chooseLanguage(int index);
    void chooseAppearance(int index);
    AccountScreenServices pageServices();

    AccountScreenServices m_services;
    AppLocale m_locale;
    LocaleChange m_onLocaleChanged;
    QPointer<TokenAppleAppearance> m_carrier;
    bool m_pageOpen{false};
    bool m_restyling{false};

    QWidget* m_viewport{nullptr};
    QWidget* m_column{nullptr};
    QLabel* m_heading{nullptr};
    QAbstractButton* m_accountRow{nullptr};
    QList<QPair<WebsiteRouteKey, QAbstractButton*>> m_websiteRows;
    QLabel* m_languageLabel{nullptr};
    QComboBox* m_language{nullptr};
    QLabel* m_appearanceLabel{nullptr};
    QComboBox* m_appearance{nullptr};
    QLabel* m_versionLabel{nullptr};
    QLabel* m_version{nullptr};
    QList<QLabel*> m_settingIcons;
};

}  // namespace veltora
