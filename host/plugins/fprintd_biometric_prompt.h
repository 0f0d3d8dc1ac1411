#pragma once

#include "toolkit/platform/biometric_prompt.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>

namespace veltora::host {

// The desktop's fingerprint reader through fprintd on the system bus. Only a fingerprint is
// offered: there is no password fallback. While the reader waits, a small notice with the reason
// stays in front of the app and lets the user cancel.
class FprintdBiometricPrompt final : public toolkit::BiometricPrompt {
public:
    explicit FprintdBiometricPrompt(QDBusConnection bus = QDBusConnection::systemBus(),
                                    std::chrono::milliseconds verifyTimeout = std::chrono::seconds(60))
        : m_bus(std::move(bus)), m_verifyTimeout(verifyTimeout) {}

    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<QStringList> enrolledBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, toolkit::BiometricPromptOptions options) override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_verifyTimeout;
};

}  // namespace veltora::host
