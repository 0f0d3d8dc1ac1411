#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class BiometricPrompt;
}

namespace veltora {

// The app's one way to ask for a biometric check. It never fails: every error of the platform is
// a plain no. Cheap and without state; a null prompt (no plug-in) is a machine without biometrics.
class BiometricGate final {
public:
    explicit BiometricGate(toolkit::BiometricPrompt* prompt) : m_prompt(prompt) {}

    QCoro::Task<bool> isAvailable() const;
    // Shows the platform's prompt with `reason` only when a check is available.
    QCoro::Task<bool> authenticate(QString reason) const;

private:
    toolkit::BiometricPrompt* m_prompt;
};

}  // namespace veltora
