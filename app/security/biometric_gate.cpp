#include "app/security/biometric_gate.h"

#include "toolkit/platform/biometric_prompt.h"

namespace veltora {

namespace {

QCoro::Task<bool> availableOn(toolkit::BiometricPrompt* prompt) {
    if (!prompt) {
        co_return false;
    }
    try {
        auto supported = prompt->isDeviceSupported();
        if (!co_await std::move(supported)) {
            co_return false;
        }
        auto checkable = prompt->canCheckBiometrics();
        if (!co_await std::move(checkable)) {
            co_return false;
        }
        auto enrolled = prompt->enrolledBiometrics();
        const QStringList kinds = co_await std::move(enrolled);
        co_return !kinds.isEmpty();
    } catch (...) {
        // The gate is total by design: whatever the platform throws means "not available".
        co_return false;
    }
}

}  // namespace

QCoro::Task<bool> BiometricGate::isAvailable() const {
    auto asking = availableOn(m_prompt);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> BiometricGate::authenticate(QString reason) const {
    toolkit::BiometricPrompt* prompt = m_prompt;
    auto asking = availableOn(prompt);
    if (!co_await std::move(asking)) {
        co_return false;
    }
    try {
        const toolkit::BiometricPromptOptions options{
            .biometricOnly = true,
            .sticky = true,
            .useErrorDialogs = true,
            .sensitiveTransaction = true,
        };
        auto checking = prompt->authenticate(reason, options);
        co_return co_await std::move(checking);
    } catch (...) {
        // A cancel, a lock-out and a vanished reader all read as a failed check.
        co_return false;
    }
}

}  // namespace veltora
