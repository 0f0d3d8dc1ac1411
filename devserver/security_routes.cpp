/*
 * Binds a security device to a signed-in account. The device registers its public key and gets a
 * binding code; the account holder then sends that code with a security token to preview the
 * binding, and again with a TOTP code to confirm it. The device can poll its state meanwhile. Each
 * handler takes the state mutex before it resolves the session and keeps it until the answer is
 * written, since it works with pointers into the state's maps.
 */
#include <httplib.h>

#include <mutex>

#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/dev_totp.h"
#include "devserver/p256_key.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

// Counted on the security token, not on the device: the fifth wrong TOTP code deletes the token,
// and the next try gets security_token_invalid.
constexpr int kMaxProofFailures = 5;
const QStringList kPlatforms{"MACOS", "WINDOWS", "LINUX", "IOS", "ANDROID"};

// Security tokens are looked up by this digest, so the map key is never the token itself.
QString hash(const QString& token) {
    return QString::fromStdString(sha256Hex(token.toStdString()));
}

// What the device learns about itself. The shared secret travels only once the device is bound,
// or, in the on-device flow, from registration on (the device proves it with a code).
QJsonObject deviceState(const DevState& state, const Device& device) {
    QJsonObject out{
        {"device_id", device.id},
        {"binding_code", device.bindingCode},
        {"status", device.status},
        {"binding_code_expires_at", device.bindingCodeExpiresAt},
        {"display_name", device.displayName},
    };
    const bool active = device.status == kStatusActive;
    // The flow is read from the switch for each answer, so changing it also changes what devices
    // already pending receive next.
    const bool pendingOnDevice =
        device.status == kStatusPendingBind && state.switches.bindingFlow == BindingFlow::Device;
    if (active || pendingOnDevice) {
        out.insert("secret_base32", device.secretBase32);
    }
    return out;
}

// Decoding is strict: a character outside the Base64 alphabet refuses the key instead of being
// skipped. The bytes must then form a point on the curve.
QString decodedKeyOrRefuse(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty() || !isP256PublicKey(decoded.decoded)) {
        throw ApiError(400, "device_public_key_invalid");
    }
    // The canonical text: the same key always finds the same device.
    return QString::fromLatin1(decoded.decoded.toBase64());
}

// Registers a device key, or answers a repeat. A key already held by this account keeps its
// record; a new key, or one pending elsewhere, becomes pending here; a revoked key and one active
// for another account are refused.
void handleBootstrap(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString keyText = requireString(body, "device_public_key");
    const QString algorithm = requireString(body, "key_algorithm");
    const QString platform = requireString(body, "platform");
    const QString displayName = requireString(body, "display_name").trimmed();
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    if (algorithm != kKeyAlgorithm) {
        throw ApiError(400, "device_public_key_invalid", "unsupported key algorithm");
    }
    const QString publicKey = decodedKeyOrRefuse(keyText);
    if (!kPlatforms.contains(platform) || displayName.isEmpty() || displayName.size() > 64) {
        throw ApiError(400, "invalid_request", "platform or display_name is not acceptable");
    }
    Device* device = state.deviceByPublicKey(publicKey);
    if (device && device->status == kStatusRevoked) {
        throw ApiError(409, "device_key_revoked");
    }
    // Must come before the activeDeviceOf check, or a device that is already bound would be told
    // device_replacement_required when it calls again. The platform and name in a repeated call
    // are ignored.
    if (device && device->accountId == session.accountId) {
        state.renewBindingCodeIfExpired(*device);
        sendOk(res, deviceState(state, *device));
        return;
    }
    if (device && device->status == kStatusActive) {
        throw ApiError(403, "cross_account_device_binding_forbidden");
    }
    // An account has one active device at a time, so a second key is turned away before any record
    // is written.
    if (state.activeDeviceOf(session.accountId)) {
        throw ApiError(409, "device_replacement_required");
    }
    if (!device) {
        Device fresh;
        fresh.id = state.newId("dev");
        fresh.publicKey = publicKey;
        fresh.createdAt = state.now();
        state.devices.insert(fresh.id, fresh);
        // Points at the stored copy, because the assignments below must reach the map and not the
        // local object.
        device = &state.devices[fresh.id];
    }
    // A key that was only pending for another account moves here with a new code and secret.
    device->accountId = session.accountId;
    device->algorithm = algorithm;
    device->platform = platform;
    device->displayName = displayName;
    device->status = kStatusPendingBind;
    device->bindingCode = state.newBindingCode();
    device->bindingCodeExpiresAt = state.now() + state.switches.bindingCodeTtlSeconds;
    device->secretBase32 = QString::fromStdString(DevTotp::newSecretBase32());
    sendOk(res, deviceState(state, *device));
}

// Although it is a GET, it may change the device by renewing an expired binding code, so a polling
// device need not bootstrap again.
void handleDeviceState(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QString keyText = requireParam(req, "public_key");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    const auto decoded =
        QByteArray::fromBase64Encoding(keyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Encodes the key again to the canonical text that bootstrap stored; the raw parameter might
    // spell the same bytes differently.
    Device* device =
        decoded ? state.deviceByPublicKey(QString::fromLatin1(decoded.decoded.toBase64())) : nullptr;
    // Unknown, foreign and revoked devices share one answer, so a caller cannot learn that a key
    // belongs to someone else.
    if (!device || device->accountId != session.accountId || device->status == kStatusRevoked) {
        throw ApiError(404, "device_not_found");
    }
    state.renewBindingCodeIfExpired(*device);
    sendOk(res, deviceState(state, *device));
}

// The result of a passed check. The pointer leads into state.devices and may be used only under
// the lock; the hash lets handleConfirm find the token again.
struct BindingTarget {
    Device* device{nullptr};
    QString tokenHash;
};

// Shared by preview and confirm so that both apply the same rules; the caller holds the mutex. It
// changes nothing, so a preview leaves the token usable for the confirm. On return the device is
// not null.
BindingTarget checkBinding(DevState& state, const Session& session, const QJsonObject& body) {
    const QString bindingCode = requireString(body, "binding_code");
    const QString token = requireString(body, "security_token");
    BindingTarget target;
    target.tokenHash = hash(token);
    // The token comes first: without a live one of this account, the answer says nothing about the
    // binding code.
    auto it = state.securityTokens.find(target.tokenHash);
    if (it == state.securityTokens.end() || it->accountId != session.accountId ||
        it->expiresAt <= state.now()) {
        throw ApiError(403, "security_token_invalid");
    }
    Device* device = nullptr;
    for (auto& candidate : state.devices) {
        // Both sides are normalised, so the typed form need not equal the stored one. Revoked
        // devices are passed over, and their old codes lead nowhere.
        if (normaliseBindingCode(candidate.bindingCode) == normaliseBindingCode(bindingCode) &&
            candidate.status != kStatusRevoked) {
            device = &candidate;
        }
    }
    if (!device || bindingCode.trimmed().isEmpty()) {
        throw ApiError(404, "device_not_found");
    }
    if (device->accountId != session.accountId) {
        throw ApiError(403, "cross_account_device_binding_forbidden");
    }
    if (device->status == kStatusActive) {
        throw ApiError(409, "device_already_bound");
    }
    if (device->bindingCodeExpiresAt <= state.now()) {
        throw ApiError(410, "binding_code_expired");
    }
    // Asked again here, because another device may have become active after this one was
    // registered as pending.
    if (state.activeDeviceOf(session.accountId)) {
        throw ApiError(409, "device_replacement_required");
    }
    target.device = device;
    return target;
}

void handlePreview(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    const BindingTarget target = checkBinding(state, session, body);
    sendOk(res, {
                    {"device_id", target.device->id},
                    {"display_name", target.device->displayName},
                    {"platform", target.device->platform},
                    {"status", target.device->status},
                    {"key_algorithm", target.device->algorithm},
                });
}

void handleConfirm(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString code = requireString(body, "totp_code").trimmed();
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    // Repeats the whole check, since the token or code may have expired, or the device changed,
    // after the preview.
    const BindingTarget target = checkBinding(state, session, body);
    if (!DevTotp::verify(target.device->secretBase32.toStdString(), code.toStdString(), state.now())) {
        // The lookup cannot miss: checkBinding found this token under the same lock. The count is
        // stored with the token, so it lasts across requests.
        auto token = state.securityTokens.find(target.tokenHash);
        if (++token->failures >= kMaxProofFailures) {
            state.securityTokens.erase(token);
        }
        throw ApiError(400, "otp_invalid");
    }
    // The token is spent only on success. Once the status is active, deviceState includes the
    // secret in either flow.
    state.securityTokens.remove(target.tokenHash);
    target.device->status = kStatusActive;
    target.device->boundAt = state.now();
    sendOk(res, {{"device_id", target.device->id}, {"status", target.device->status}});
}

}  // namespace

// Like the other route functions it keeps a reference to state, which must outlive the server's
// use of the handlers.
void registerSecurityRoutes(httplib::Server& server, DevState& state) {
    auto bind = [&state](void (*handler)(DevState&, const httplib::Request&, httplib::Response&)) {
        return apiRoute([&state, handler](const httplib::Request& req, httplib::Response& res) {
            handler(state, req, res);
        });
    };
    server.Post("/api/v1/security/devices/bootstrap", bind(handleBootstrap));
    server.Get("/api/v1/security/device-state", bind(handleDeviceState));
    server.Post("/api/v1/security/bindings/preview", bind(handlePreview));
    server.Post("/api/v1/security/bindings/confirm", bind(handleConfirm));
}

}  // namespace veltora::devserver
