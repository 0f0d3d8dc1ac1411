#pragma once

// The wire vocabulary of the device security channel between the App library and the host's
// platform security service: channel, methods, argument and answer keys, error codes. Both sides
// and their tests include this one header.
namespace veltora::security_protocol {

inline constexpr char kChannel[] = "net.veltora.token/security";

// Methods.
inline constexpr char kEnsureSigningKey[] = "ensureSigningKey";
inline constexpr char kSignChallenge[] = "signChallenge";
inline constexpr char kDeleteSigningKey[] = "deleteSigningKey";
inline constexpr char kSetSensitiveScreen[] = "setSensitiveScreen";

// Argument keys.
inline constexpr char kEnabled[] = "enabled";
// False: answer kSigningKeyMissing instead of making a key.
inline constexpr char kCreate[] = "create";

// Keys of the signing key's description, and the one algorithm.
inline constexpr char kPublicKey[] = "public_key";
inline constexpr char kAlgorithm[] = "algorithm";
inline constexpr char kAlgorithmName[] = "ECDSA_P256_SHA256_X963";

// Error codes; the message names the host's error type.
inline constexpr char kFailed[] = "platform_security_failed";
inline constexpr char kSigningKeyMissing[] = "signing_key_missing";
// The message of a failure whose TPM did not answer within the service's time limit.
inline constexpr char kTpmTimeoutType[] = "TpmTimeout";
// The messages of a failure whose TPM device exists but this user may not open, and of a machine
// without a TPM.
inline constexpr char kTpmNotPermittedType[] = "TpmNotPermitted";
inline constexpr char kTpmMissingType[] = "TpmMissing";
// The service is gone (its window closed) while the call waited.
inline constexpr char kUnavailable[] = "unavailable";

}  // namespace veltora::security_protocol
