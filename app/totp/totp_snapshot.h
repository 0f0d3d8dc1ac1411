#pragma once

#include <QString>
#include <utility>

namespace veltora {

// One computed verification code and how long it stays valid. A value: nothing changes it after
// it is made, and the caller owns it.
class TotpSnapshot final {
public:
    TotpSnapshot(QString code, int secondsRemaining)
        : m_code(std::move(code)), m_secondsRemaining(secondsRemaining) {}

    // Exactly the service's number of decimal digits, left-padded with "0".
    const QString& code() const { return m_code; }
    // 1 to the step length: whole seconds left, counted from the second that was passed in.
    int secondsRemaining() const { return m_secondsRemaining; }

    bool operator==(const TotpSnapshot&) const = default;

private:
    QString m_code;
    int m_secondsRemaining{0};
};

}  // namespace veltora
