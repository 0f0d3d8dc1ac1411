#pragma once

#include <QString>

namespace veltora {

// How the service checks the second stage: the token's code, or a code it e-mailed.
enum class SecondFactor { Token, Email };

// The pending second factor of a sign-in: kept by the login screen, handed back to confirm it.
struct SentrelLoginChallenge {
    QString challengeId;
    // The account name as typed, for the session the confirmation saves.
    QString username;
    SecondFactor method{SecondFactor::Token};
    friend bool operator==(const SentrelLoginChallenge&, const SentrelLoginChallenge&) = default;
};

}  // namespace veltora
