#pragma once

#include <QString>

namespace veltora {

// The pending second factor of a sign-in: kept by the login screen, handed back to confirm it.
struct SentrelLoginChallenge {
    QString challengeId;
    // The account name as typed, for the session the confirmation saves.
    QString username;
    friend bool operator==(const SentrelLoginChallenge&, const SentrelLoginChallenge&) = default;
};

}  // namespace veltora
