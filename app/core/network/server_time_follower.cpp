#include "app/core/network/server_time_follower.h"

#include "app/core/logging/app_log.h"
#include "app/core/storage/secure_vault.h"
#include "toolkit/detached_task.h"

#include <QPointer>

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

QCoro::Task<void> ServerTimeFollower::store() {
    QPointer<ServerTimeFollower> self(this);
    SecureVault& vault = m_vault;
    std::optional<qint64> applied;
    try {
        // Answers that come while the vault works change m_wanted; the last one wins.
        while (self && m_wanted != applied) {
            const qint64 wanted = *m_wanted;
            // Answered from memory once read: the usual answer costs no keyring call.
            auto reading = vault.readTimeOffsetSeconds();
            const qint64 stored = co_await std::move(reading);
            if (!self) {
                co_return;
            }
            if (stored != wanted) {
                auto writing = vault.saveTimeOffsetSeconds(wanted);
                co_await std::move(writing);
                if (!self) {
                    co_return;
                }
                emit offsetStored(wanted);
            }
            applied = wanted;
        }
    } catch (...) {
        // The keyring failed; the next agreeing answer tries again.
        if (self) {
            m_storing = false;
        }
        throw;
    }
    if (self) {
        m_storing = false;
    }
}

}  // namespace veltora
