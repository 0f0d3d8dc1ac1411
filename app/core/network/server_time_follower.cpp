#include "app/core/network/server_time_follower.h"

#include "app/core/logging/app_log.h"
#include "app/core/storage/secure_vault.h"
#include "toolkit/detached_task.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace veltora {

ServerTimeFollower::ServerTimeFollower(SecureVault& vault, QObject* parent)
    : QObject(parent), m_vault(vault) {}

void ServerTimeFollower::observe(qint64 skewSeconds) {
    m_recent.push_back(skewSeconds);
    while (m_recent.size() > std::size_t(kAgreeingAnswers)) {
        m_recent.pop_front();
    }
    std::optional<qint64> wanted;
    if (std::llabs(skewSeconds) <= kToleranceSeconds) {
        wanted = 0;
    } else if (m_recent.size() == std::size_t(kAgreeingAnswers)) {
        std::vector<qint64> sorted(m_recent.begin(), m_recent.end());
        std::sort(sorted.begin(), sorted.end());
        const bool allOff = std::all_of(sorted.begin(), sorted.end(),
                                        [](qint64 skew) { return std::llabs(skew) > kToleranceSeconds; });
        if (allOff && sorted.back() - sorted.front() <= kAgreementSpreadSeconds) {
            wanted = std::clamp(sorted[sorted.size() / 2], -kLimitSeconds, kLimitSeconds);
        }
    }
    if (!wanted) {
        return;
    }
    // Each agreeing answer asks again: the offset goes with the binding, and a binding stored
    // later follows the same clock.
    m_wanted = wanted;
    if (!m_storing) {
        m_storing = true;
        toolkit::runDetached(store(), lcNetwork, "following the service's clock");
    }
}

toolkit::ObjectTask<void> ServerTimeFollower::store() {
    // Ends with the follower at its next await (the client is gone); the flag goes with it.
    const QPointer<ServerTimeFollower> self(this);
    const auto settled = qScopeGuard([self] {
        if (self) {
            self->m_storing = false;
        }
    });
    std::optional<qint64> applied;
    // Answers that come while the vault works change m_wanted; the last one wins. A keyring that
    // fails ends the run; the next agreeing answer tries again.
    while (m_wanted != applied) {
        const qint64 wanted = *m_wanted;
        // Answered from memory once read: the usual answer costs no keyring call.
        auto reading = m_vault.readTimeOffsetSeconds();
        const qint64 stored = co_await std::move(reading);
        if (stored != wanted) {
            auto writing = m_vault.saveTimeOffsetSeconds(wanted);
            co_await std::move(writing);
        }
        applied = wanted;
    }
}

}  // namespace veltora
