#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

#include "app/totp/totp_snapshot.h"

namespace veltora {

// A step length or code length the generator cannot work with.
class TotpArgumentError final : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Milliseconds since the Unix epoch.
using TotpClock = std::function<qint64()>;

// Time-based one-time codes over HMAC-SHA-256 (dynamic truncation, start time 0). Pure: it reads
// no clock, store or network unless handed a clock, and keeps nothing of the secret between calls.
class TotpService final {
public:
    static constexpr int kMaxDigits = 10;  // a truncated value is below 2^31

    constexpr TotpService(int periodSeconds, int digits)
        : m_periodSeconds(periodSeconds), m_digits(digits), m_modulus(powerOfTen(digits)) {
        if (periodSeconds < 1) {
            throw TotpArgumentError("the step length must be at least one second");
        }
        if (digits < 1 || digits > kMaxDigits) {
            throw TotpArgumentError("a code has 1 to 10 digits");
        }
    }

    constexpr int periodSeconds() const { return m_periodSeconds; }
    constexpr int digits() const { return m_digits; }

    // `time` may be in any zone; `offsetSeconds` is the server's lead over this device's clock.
    // Throws Base32FormatError for a secret that is not Base32, TotpArgumentError for an
    // invalid time.
    TotpSnapshot generate(const QDateTime& time, const QString& secretBase32, qint64 offsetSeconds) const;

    // The same, for the instant `clock` reports.
    TotpSnapshot generateNow(const QString& secretBase32, qint64 offsetSeconds,
                             const TotpClock& clock = &QDateTime::currentMSecsSinceEpoch) const;

private:
    static constexpr qint64 powerOfTen(int exponent) {
        qint64 value = 1;
        for (int i = 0; i < exponent && i < kMaxDigits; ++i) {
            value *= 10;
        }
        return value;
    }

    TotpSnapshot generateAtMsecs(qint64 msecsSinceEpoch, const QString& secretBase32,
                                 qint64 offsetSeconds) const;

    int m_periodSeconds{0};
    int m_digits{0};
    qint64 m_modulus{1};
};

// The token's one setting, shared by every screen that shows, fills in or sends a code.
inline constexpr TotpService kTotpService{60, 6};

}  // namespace veltora
