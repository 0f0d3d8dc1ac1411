#pragma once

#include <QObject>
#include <QtGlobal>
#include <deque>
#include <optional>

#include "toolkit/object_task.h"

namespace veltora {

class SecureVault;

// Keeps the token's time offset in step with the service's clock. It hears only the clock of the
// official host over verified TLS: an answer anyone else could forge must not move the codes.
// Several answers in a row must agree before an offset is stored, one answer close to this
// computer's clock is enough to remove it: following a wrong clock costs every code, following
// none only leaves the warning.
class ServerTimeFollower final : public QObject {
    Q_OBJECT
public:
    // Within this the local clock is good enough: the service accepts the step before and after.
    static constexpr qint64 kToleranceSeconds = 30;
    static constexpr int kAgreeingAnswers = 3;
    // Answers whose clocks lie this close together tell the same offset; the header has whole
    // seconds and each answer travels a little.
    static constexpr qint64 kAgreementSpreadSeconds = 5;
    // The stored offset stays within a day either way, whatever an answer says.
    static constexpr qint64 kLimitSeconds = 24 * 60 * 60;

    explicit ServerTimeFollower(SecureVault& vault, QObject* parent = nullptr);

    // The service's clock minus this computer's, from one trusted answer.
    void observe(qint64 skewSeconds);

    // What the answers heard so far ask the vault to hold (0: no offset); none while they do not
    // yet agree on anything.
    std::optional<qint64> wantedOffset() const { return m_wanted; }
    // No write of the offset is waiting or under way.
    bool isSettled() const { return !m_storing; }

private:
    toolkit::ObjectTask<void> store();

    SecureVault& m_vault;
    std::deque<qint64> m_recent;
    std::optional<qint64> m_wanted;
    bool m_storing{false};
};

}  // namespace veltora
