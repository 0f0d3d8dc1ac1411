#pragma once

#include <QString>

namespace veltora::devserver {

class DevState;

// The human-check provider's host; the development mapping sends it to this server too.
inline constexpr char kTurnstileProviderHost[] = "challenges.cloudflare.com";
inline constexpr char kTurnstileScriptPath[] = "/turnstile/v0/api.js";
inline constexpr char kTurnstileTokenPath[] = "/turnstile/v0/dev/token";

// A proof is good once, for the action it was made for, until it expires. Call with the state locked.
bool consumeTurnstileToken(DevState& state, const QString& token, const QString& action);

}  // namespace veltora::devserver
