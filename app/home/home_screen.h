#pragma once

#include "app/auth/account_screen_services.h"
#include "app/design_system/veltora_theme.h"
#include "app/home/account_hero.h"
#include "app/home/home_layout.h"
#include "app/shell_tab_index.h"
#include "app/shell_tab_screen.h"
#include "toolkit/object_task.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QGridLayout;
class QVBoxLayout;

namespace veltora {

namespace toolkit {
class PlatformSettings;
}

class BrandHeader;
class FeatureCard;
class PageNavigator;
class PullToRefreshArea;
class RegistrationRepository;

// The first tab: the brand, whether an account is signed in here and whether the token is set
// up, sign-in and registration for a guest, and four cards that lead to the other tabs. It
// holds nothing but the two truth values it reads from the session and the vault.
class HomeScreen final : public QWidget, public ShellTabScreen {
    Q_OBJECT
public:
    // `services` carries the session repository and the vault, and what the sign-in and
    // registration pages need; `select` is the shell's tab selection. `settings` tells whether
    // the desktop asks for reduced motion (none: motion allowed).
    HomeScreen(AccountScreenServices services, std::shared_ptr<RegistrationRepository> registration,
               std::function<void(int)> select, bool active,
               const toolkit::PlatformSettings* settings = nullptr, QWidget* parent = nullptr);
    ~HomeScreen() override;

    void setShellInputs(const ShellInputs& inputs) override;

    // Reads both truth values again.
    toolkit::ObjectTask<void> refresh();
    // Sign-in, optionally with a name filled in; a completed one is followed by a refresh.
    toolkit::ObjectTask<void> login(QString username = {});
    // Registration; the new account's name leads into the sign-in ("register" is reserved).
    toolkit::ObjectTask<void> registerAccount();

    // The light look is in force.
    bool appleLight() const;
    const AccountStatus& status() const { return m_status; }
    bool isActive() const { return m_active; }
    const HomeLayout& layout() const { return m_layout; }
    const AppLocale& locale() const { return m_locale; }

    BrandHeader* header() const { return m_header; }
    AccountHero* hero() const { return m_hero; }
    const QList<FeatureCard*>& cards() const { return m_cards; }
    PullToRefreshArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }

signals:
    // A refresh stored what it read.
    void refreshed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retext();
    void restyle();
    void relayout();
    void primaryAction();
    void secondaryAction();
    void selectTab(ShellTabIndex tab);
    AccountScreenServices pageServices();

    AccountScreenServices m_services;
    std::shared_ptr<RegistrationRepository> m_registration;
    std::function<void(int)> m_select;
    const toolkit::PlatformSettings* m_settings;
    AppLocale m_locale;
    bool m_active;
    AccountStatus m_status;
    HomeLayout m_layout;
    quint64 m_refreshGeneration{0};
    int m_refreshesRunning{0};
    bool m_pageOpen{false};
    bool m_restyling{false};

    PullToRefreshArea* m_scroll{nullptr};
    QWidget* m_page{nullptr};
    QVBoxLayout* m_pageLayout{nullptr};
    QWidget* m_column{nullptr};
    BrandHeader* m_header{nullptr};
    AccountHero* m_hero{nullptr};
    QLabel* m_explore{nullptr};
    QWidget* m_grid{nullptr};
    QGridLayout* m_gridLayout{nullptr};
    QList<FeatureCard*> m_cards;
};

}  // namespace veltora
