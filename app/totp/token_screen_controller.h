#pragma once

#include "app/localization/app_locale.h"
#include "app/totp/token_screen_state.h"
#include "app/totp/totp_service.h"
#include "toolkit/object_task.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace veltora {

class AuthRepository;
class BiometricGate;
class PlatformSecurity;
class SecureVault;
class SentrelSecurityRepository;

enum class PromptBiometric { No, Yes };
enum class RefreshMode { Silent, UserStarted };
enum class BindingInputKind { Password, EmailCode };
enum class FollowApplicationState { No, Yes };
// The two ways the user may take a token off this computer, each only after a confirmation.
enum class TokenRemoval { Unrecognised, OtherAccount };

// What the token state asks of whoever shows it: notices, the sign-in page, the two input dialogs.
class TokenScreenPresenter {
public:
    virtual ~TokenScreenPresenter() = default;
    virtual void showMessage(const QString& messageKey) = 0;
    // True after a completed sign-in; false when the user went back.
    virtual toolkit::ObjectTask<bool> openLogin() = 0;
    // The text typed, or none when the dialog was cancelled or dismissed.
    virtual toolkit::ObjectTask<std::optional<QString>> askBindingInput(BindingInputKind kind) = 0;
    // True only when the user confirmed that the token leaves this computer; `otherAccount` is the
    // masked name of the account it belongs to, for TokenRemoval::OtherAccount.
    virtual toolkit::ObjectTask<bool> confirmRemoval(TokenRemoval removal, QString otherAccount) = 0;
};

// The long-lived services the token tab works with; all outlive the screen.
struct TokenScreenServices {
    SecureVault* vault{nullptr};
    const TotpService* totp{&kTotpService};
    PlatformSecurity* platformSecurity{nullptr};
    BiometricGate* biometricGate{nullptr};
    SentrelSecurityRepository* securityRepository{nullptr};
    AuthRepository* authRepository{nullptr};
};

struct TokenScreenTiming {
    std::chrono::milliseconds tickInterval{std::chrono::seconds(1)};
    std::chrono::milliseconds pollInterval{std::chrono::seconds(4)};
    TotpClock clock{&QDateTime::currentMSecsSinceEpoch};
    FollowApplicationState followApplicationState{FollowApplicationState::Yes};
};

// The token tab's state and every flow that changes it, without widgets: the views read
// state() and redraw on changed(). Each flow ends at its next wait once the controller is gone.
class TokenScreenController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPolls = 15;

    TokenScreenController(TokenScreenServices services, TokenScreenPresenter& presenter, AppLocale locale,
                          bool active, TokenScreenTiming timing = {}, QObject* parent = nullptr);
    ~TokenScreenController() override;

    // Guards the window when active, loads the stored state and starts the tick and the poll.
    void start();

    const TokenScreenState& state() const { return m_state; }
    const AppLocale& locale() const { return m_locale; }
    bool isActive() const { return m_active; }

    // The shell's inputs. Becoming active refreshes silently; the first showing does not.
    void setInputs(AppLocale locale, bool active);
    void handleApplicationState(Qt::ApplicationState applicationState);
    // Whether the code can be seen (the tab shown, the window not minimised). While it cannot,
    // the tick stops; when it can again, one update catches up at once.
    void setShown(bool shown);
    // A page that covered the tab closed: whatever it was (the in-app browser, where a binding can
    // end), what the tab shows is asked of the service once more.
    void coverLifted();

    toolkit::ObjectTask<void> load(PromptBiometric promptBiometric = PromptBiometric::Yes);
    toolkit::ObjectTask<void> update();
    toolkit::ObjectTask<void> scheduledBindingRefresh();
    toolkit::ObjectTask<void> refreshBindingState(RefreshMode mode);
    toolkit::ObjectTask<void> refreshBinding();
    toolkit::ObjectTask<void> bootstrapSignedInDevice();
    toolkit::ObjectTask<void> loginAndBootstrap();
    toolkit::ObjectTask<void> unlockWithBiometrics();
    toolkit::ObjectTask<void> setBiometricEnabled(bool enabled);
    toolkit::ObjectTask<void> bindCurrentDevice();
    // After the user's confirmation: the token the service no longer recognises goes, and the
    // device is set up again for the signed-in account.
    toolkit::ObjectTask<void> removeUnrecognisedToken();
    // After the user's confirmation: another account's token goes with its device key, and this
    // computer is set up as the signed-in account's token.
    toolkit::ObjectTask<void> replaceOtherAccountsToken();

signals:
    // Anything that may choose another view or change what it shows.
    void changed();
    // Only the code or its seconds changed; the view stays the same.
    void codeChanged();
    void biometricPromptFinished(bool passed);

private:
    // The load at start: its failure still ends the neutral first frame.
    toolkit::ObjectTask<void> loadFirst();
    // One biometric prompt at a time: a request while one is up shares its answer.
    toolkit::ObjectTask<bool> authenticate(QString reasonKey);
    // A "device not found" may clear the stored binding only when nothing is lost by it: no
    // secret is held, or the answer came for the account the secret was issued to.
    enum class DeadBinding { Forget, OtherAccount, Unrecognised };
    toolkit::ObjectTask<DeadBinding> mayForgetBinding();
    toolkit::ObjectTask<void> removeToken(TokenRemoval removal);
    // Another account signed in, or this one signed out: the tab starts over for it.
    void followSessionChange();
    void scheduleTick();
    void setSensitiveScreen(bool enabled);
    void showMessage(const char* key);

    TokenScreenServices m_services;
    TokenScreenPresenter& m_presenter;
    AppLocale m_locale;
    bool m_active{false};
    TokenScreenTiming m_timing;
    TokenScreenState m_state;
    bool m_promptRunning{false};
    // The outcome of the last biometric check since the app was last left.
    enum class UnlockHold { None, Held, Declined };
    UnlockHold m_unlockHold{UnlockHold::None};
    bool m_started{false};
    bool m_shown{true};
    QTimer* m_tickTimer{nullptr};
    QTimer* m_pollTimer{nullptr};
};

}  // namespace veltora
