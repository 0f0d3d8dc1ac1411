#pragma once

#include "app/auth/account_screen_services.h"
#include "app/core/navigation/website_route_key.h"
#include "app/shell_tab_screen.h"
#include "app/totp/token_screen_controller.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace veltora {

class PullToRefreshArea;
class TokenBindingCard;
class TokenBiometricCard;
class TokenBrandHeader;
class TokenCodeRing;
class TokenPrivacyFooter;
class TokenSetupCard;

struct TokenScreenOptions {
    TokenScreenTiming timing;
    std::chrono::milliseconds codeClipboardClear{std::chrono::seconds(30)};
    std::chrono::milliseconds bindingCodeClipboardClear{std::chrono::seconds(60)};
};

// The token tab: where this computer becomes the account's security device and where the code
// is shown. The state lives in its controller; this widget draws the view the state chooses.
// The shell creates it when the tab is first chosen, so `active` is normally true here.
class TokenScreen final : public QWidget, public ShellTabScreen, private TokenScreenPresenter {
    Q_OBJECT
public:
    TokenScreen(TokenScreenServices services, AccountScreenServices account, AppLocale locale, bool active,
                std::function<void(AppLocale)> onLocaleChanged, TokenScreenOptions options = {},
                QWidget* parent = nullptr);
    ~TokenScreen() override;

    void setShellInputs(const ShellInputs& inputs) override;

    TokenScreenController& controller() const { return *m_controller; }
    TokenView currentView() const;
    QWidget* viewWidget(TokenView view) const { return m_views.at(static_cast<size_t>(view)); }

    // The controls' actions, also for tests.
    void copyCode();
    void copyBindingCode();
    // Says that the copy happened and when the clipboard will be emptied.
    void confirmCopy(const char* messageKey, std::chrono::milliseconds clearAfter);
    void openWebsite(WebsiteRouteKey key);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMessage(const QString& messageKey) override;
    toolkit::ObjectTask<bool> openLogin() override;
    toolkit::ObjectTask<std::optional<QString>> askBindingInput(BindingInputKind kind) override;
    toolkit::ObjectTask<bool> confirmRemoval(TokenRemoval removal, QString otherAccount) override;

    QWidget* buildSignedOutView();
    QWidget* buildWaitingView();
    QWidget* buildSetupView();
    QWidget* buildCodeView();
    QWidget* buildLockedView();
    // What the tab shows until the stored state has been read: the header alone.
    QWidget* buildNeutralView();
    PullToRefreshArea* scrollingView(const QString& objectName, QWidget* content);
    TokenBrandHeader* newHeader(QWidget* parent);
    TokenBindingCard* newBindingCard(QWidget* parent);
    TokenPrivacyFooter* newFooter(QWidget* parent);
    QWidget* newKeptBindingNotice(QWidget* parent);
    toolkit::ObjectTask<void> pullToRefresh(PullToRefreshArea* area);
    void render();
    void renderCode();
    void followVisibility();

    TokenScreenServices m_services;
    AccountScreenServices m_account;
    std::function<void(AppLocale)> m_onLocaleChanged;
    TokenScreenOptions m_options;
    TokenScreenController* m_controller{nullptr};
    // The top-level window whose minimising hides the code.
    QPointer<QWidget> m_watchedWindow;
    // Hidden under a page pushed over the frame, rather than by a tab switch or the window.
    bool m_coveredByPage{false};

    QStackedWidget* m_stack{nullptr};
    std::array<QWidget*, 5> m_views{};
    QList<TokenBrandHeader*> m_headers;
    QList<TokenBindingCard*> m_bindingCards;
    QList<TokenPrivacyFooter*> m_footers;
    QList<QProgressBar*> m_busyIndicators;

    // Signed out.
    QLabel* m_signedOutTitle{nullptr};
    QLabel* m_signedOutBody{nullptr};
    QLabel* m_sessionEndedNotice{nullptr};
    QPushButton* m_signIn{nullptr};
    // Waiting.
    QLabel* m_waitingTitle{nullptr};
    QLabel* m_waitingBody{nullptr};
    QLabel* m_setupNeeded{nullptr};
    QPushButton* m_retrySetup{nullptr};
    QPushButton* m_openSecurityDevices{nullptr};
    QPushButton* m_refreshStatus{nullptr};
    // Setup.
    TokenSetupCard* m_setupCard{nullptr};
    // Code.
    QLabel* m_codeTitle{nullptr};
    TokenCodeRing* m_ring{nullptr};
    QLabel* m_offlineReady{nullptr};
    QLabel* m_timeWarning{nullptr};
    QLabel* m_serverTime{nullptr};
    QList<QLabel*> m_keptBindingNotices;
    QList<QPushButton*> m_keptBindingActions;
    QPushButton* m_copyCode{nullptr};
    TokenBiometricCard* m_biometricCard{nullptr};
    // Locked.
    QPushButton* m_unlock{nullptr};
    QPushButton* m_continueWithout{nullptr};
    QProgressBar* m_lockedProgress{nullptr};
    QWidget* m_neutralView{nullptr};
};

}  // namespace veltora
