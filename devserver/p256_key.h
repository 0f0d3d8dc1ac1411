#pragma once

#include <QByteArray>
#include <QString>

namespace veltora::devserver {

inline constexpr char kKeyAlgorithm[] = "ECDSA_P256_SHA256_X963";

// True when `x963` is an uncompressed P-256 point (0x04 ‖ X ‖ Y) that lies on the curve.
bool isP256PublicKey(const QByteArray& x963);
// Standard Base64 of a fresh key's public point (the seeded device stands for a real Mac).
QString newP256PublicKeyBase64();

}  // namespace veltora::devserver
