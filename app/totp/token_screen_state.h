#pragma once

#include "app/totp/device_binding_state.h"
#include "app/totp/totp_snapshot.h"

#include <QString>
#include <optional>

namespace veltora {

// The five faces of the token tab.
enum class TokenView {
    SignedOut,
    Waiting,
    Setup,
    Code,
    Locked,
};

// Everything one token screen knows. The view follows from these fields alone.
struct TokenScreenState {
    std::optional<QString> secret;
    std::optional<TotpSnapshot> snapshot;
    bool unlocked{false};
    // A biometric prompt was offered, so the manual unlock controls are shown.
    bool unlockPrompted{false};
    bool biometricEnabled{false};
    bool biometricAvailable{false};
    std::optional<QString> bindingCode;
    QString bindingStatus{QString::fromLatin1(DeviceBindingState::kSignedOut)};
    bool signedIn{false};
    // A device setup, an on-device binding or a user-started refresh runs.
    bool busy{false};
    // A binding-state refresh runs, user-started or silent.
    bool refreshing{false};
    // Polls spent in this screen's life; never reset.
    int pollCount{0};
    std::optional<QString> setupMessageKey;
    std::optional<QString> setupErrorReference;
    bool autoSetupTried{false};
    // The stored binding belongs to another account than the signed-in one; it is kept.
    bool otherAccountBinding{false};
    // The account the stored binding was issued to, as recorded (none for an older vault).
    std::optional<QString> boundAccount;
    // The service no longer knows the device, and nothing says whose the secret was: it is kept
    // until the user removes it.
    bool unrecognisedBinding{false};
    // The device key is gone from the keyring while a binding is held; the token is kept.
    bool deviceKeyMissing{false};
    // The stored secret is not Base32: no code can be made until the device is set up again.
    bool secretUnreadable{false};
    // The service ended the sign-in and the app signed out: the signed-out view says so.
    bool sessionEnded{false};
    // The service's clock and this computer's differ by more than codes tolerate.
    bool timeWarning{false};
    // The stored state has been read once. Until then the tab shows a neutral frame: the default
    // fields would otherwise read as the signed-out view for a moment.
    bool loaded{false};
    // The offset the codes are made with: the service's clock minus this computer's, in seconds.
    qint64 serverTimeOffsetSeconds{0};

    TokenView view() const {
        if (!secret) {
            if (bindingCode) {
                return TokenView::Waiting;
            }
            return signedIn ? TokenView::Setup : TokenView::SignedOut;
        }
        if (secretUnreadable) {
            return TokenView::Setup;
        }
        return unlocked && snapshot ? TokenView::Code : TokenView::Locked;
    }

    // What the token views say about a binding the screen keeps although it cannot refresh it.
    std::optional<QString> keptBindingNoticeKey() const {
        if (otherAccountBinding) {
            return QStringLiteral("token_other_account_named");
        }
        if (unrecognisedBinding) {
            return QStringLiteral("token_not_recognised");
        }
        if (deviceKeyMissing) {
            return QStringLiteral("device_key_missing");
        }
        return std::nullopt;
    }

    bool isPendingBind() const { return bindingStatus == QLatin1String(DeviceBindingState::kPendingBind); }
    bool isActive() const { return bindingStatus == QLatin1String(DeviceBindingState::kActive); }
};

}  // namespace veltora
