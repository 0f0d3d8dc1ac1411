#pragma once

// Every storage key of the app stands here. All stored values are text.
namespace veltora {

// Keys of the keyring, used by SecureVault only.
namespace vault_keys {
inline constexpr char kAccessToken[] = "auth.access_token";
inline constexpr char kRefreshToken[] = "auth.refresh_token";
// The name of the account the session belongs to; goes with the session.
inline constexpr char kSessionAccount[] = "auth.account";
inline constexpr char kDeviceId[] = "sentrel.device_id";
inline constexpr char kBindingCode[] = "sentrel.binding_code";
inline constexpr char kBindingStatus[] = "sentrel.binding_status";
// The name of the account this device was set up for; goes with the binding.
inline constexpr char kBoundAccount[] = "sentrel.account";
inline constexpr char kTotpBindingId[] = "totp.binding_id";
inline constexpr char kTotpSecret[] = "totp.secret.base32";
inline constexpr char kServerTimeOffsetSeconds[] = "totp.server_time_offset_seconds";
inline constexpr char kPreferredLocale[] = "preferences.locale";
inline constexpr char kBiometricUnlockEnabled[] = "preferences.biometric_unlock_enabled";
}  // namespace vault_keys

// Keys of the ordinary, non-secret preference store (toolkit::PreferenceStore), not the vault's.
namespace preference_keys {
// "system", "light" or "dark".
inline constexpr char kAppleAppearance[] = "token.apple_appearance";
// A list of the public character identifiers of blocked community authors.
inline constexpr char kCommunityBlocked[] = "token.community_blocked";
}  // namespace preference_keys

}  // namespace veltora
