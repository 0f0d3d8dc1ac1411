#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

struct BiometricPromptOptions {
    bool biometricOnly{true};
    bool sticky{true};
    bool useErrorDialogs{true};
    bool sensitiveTransaction{true};
};

// The desktop's biometric check (a fingerprint reader through fprintd). Failures are thrown as
// PlatformServiceError; callers that must never fail wrap it (BiometricGate).
class BiometricPrompt {
public:
    virtual ~BiometricPrompt() = default;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // The kinds of biometric enrolled for this user ("fingerprint" …); empty when none.
    virtual QCoro::Task<QStringList> enrolledBiometrics() = 0;
    virtual QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) = 0;
};

}  // namespace veltora::toolkit
