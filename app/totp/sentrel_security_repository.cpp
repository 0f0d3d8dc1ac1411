/*
 * Registers the device's signing key with the service, reads its state back and carries a binding
 * through e-mail check, preview and confirmation. Both bootstrapDevice and refreshDeviceState end
 * in storeDeviceState, which checks the answer and writes it to the vault. The challenge id from
 * requestBindingVerification goes into confirmBindingVerification, and the security token from
 * there into bindCurrentDevice. That last step reads the device id and binding code from the
 * vault, so a state must have been stored before it runs.
 */
#include "app/totp/sentrel_security_repository.h"

#include "app/core/config/veltora_environment_config.h"
#include "app/core/network/malformed_response_error.h"
#include "app/core/network/response_fields.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/network/veltora_api_exception.h"
#include "app/core/storage/secure_vault.h"
#include "app/totp/base32.h"

#include <QJsonValue>
#include <QUrl>

namespace veltora {

namespace {

// The device and binding paths are joined to securityUrl, the ones under /api/account to
// accountUrl.
constexpr auto kBootstrapPath = "/api/v1/security/devices/bootstrap";
constexpr auto kDeviceStatePath = "/api/v1/security/device-state";
constexpr auto kPreviewPath = "/api/v1/security/bindings/preview";
constexpr auto kConfirmPath = "/api/v1/security/bindings/confirm";
constexpr auto kRequestVerificationPath = "/api/account/sentrel/security/request";
constexpr auto kConfirmVerificationPath = "/api/account/sentrel/security/confirm";
constexpr auto kProfilePath = "/api/account/management/profile";
constexpr auto kUsername = "username";
// The same text as DeviceBindingState::kActive; the two have to change together, or
// storeDeviceState and isActive would disagree on what is active.
constexpr auto kActiveStatus = "ACTIVE";

constexpr auto kDevicePublicKey = "device_public_key";
constexpr auto kKeyAlgorithm = "key_algorithm";
constexpr auto kPlatform = "platform";
constexpr auto kDisplayName = "display_name";
constexpr auto kPublicKeyQuery = "public_key";
constexpr auto kDeviceId = "device_id";
constexpr auto kBindingCode = "binding_code";
constexpr auto kStatus = "status";
constexpr auto kSecret = "secret_base32";
constexpr auto kPurpose = "purpose";
constexpr auto kPassword = "password";
constexpr auto kChannel = "channel";
constexpr auto kChallengeId = "challenge_id";
constexpr auto kCode = "code";
constexpr auto kSecurityToken = "security_token";
constexpr auto kTotpCode = "totp_code";

// The service knows every device of this kind by these two values.
constexpr auto kPlatformName = "MACOS";
constexpr auto kDeviceDisplayName = "Mac";
constexpr auto kBindPurpose = "SENTREL_BIND";
constexpr auto kEmailChannel = "EMAIL";
constexpr auto kBindingReference = "binding";

// Names are kept as Latin-1 literals and turned into a QString at each use, so no QString has to
// be built during static initialisation.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

}  // namespace

// The client, the configuration and the vault are kept by reference and must outlive this object
// and its running tasks; only PlatformSecurity is held by value.
SentrelSecurityRepository::SentrelSecurityRepository(VeltoraApiClient& api,
                                                     const VeltoraEnvironmentConfig& config,
                                                     SecureVault& vault, PlatformSecurity platformSecurity)
    : m_api(api), m_config(config), m_vault(vault), m_platformSecurity(std::move(platformSecurity)) {}

QCoro::Task<DeviceBindingState> SentrelSecurityRepository::bootstrapDevice() {
    QJsonObject answer;
    // C++ allows no co_await inside a catch handler, so the handler only notes the revoked key and
    // the replacement runs after it.
    bool keyRevoked = false;
    try {
        auto posting = postBootstrap();
        answer = co_await std::move(posting);
    } catch (const VeltoraApiException& error) {
        if (error.code() != QLatin1String(api_error_code::kDeviceKeyRevoked)) {
            throw;
        }
        keyRevoked = true;
    }
    if (keyRevoked) {
        // The service never takes that key back: only a new key can become a device again.
        auto deleting = m_platformSecurity.deleteSigningKey();
        // The delete is awaited before posting again, because postBootstrap asks for the signing
        // key anew and must not be given the old one. The second post stands outside the try, so
        // another refusal goes to the caller and the replacement never loops.
        co_await std::move(deleting);
        auto postingAgain = postBootstrap();
        answer = co_await std::move(postingAgain);
    }
    auto storing = storeDeviceState(std::move(answer));
    co_return co_await std::move(storing);
}

QCoro::Task<QJsonObject> SentrelSecurityRepository::postBootstrap() {
    // The one place in this class where a missing key may be created; refreshDeviceState refuses
    // that, since a key made there would not be registered yet.
    auto ensuring = m_platformSecurity.ensureSigningKey(KeyCreation::Allowed);
    const SigningKeyDescription key = co_await std::move(ensuring);
    JsonPayload body{
        {text(kDevicePublicKey), key.publicKey},
        {text(kKeyAlgorithm), key.algorithm},
        {text(kPlatform), text(kPlatformName)},
        {text(kDisplayName), text(kDeviceDisplayName)},
    };
    auto posting =
        m_api.post(m_config.securityUrl(text(kBootstrapPath)), std::move(body), Authenticated::Yes);
    co_return co_await std::move(posting);
}

QCoro::Task<DeviceBindingState> SentrelSecurityRepository::refreshDeviceState() {
    auto ensuring = m_platformSecurity.ensureSigningKey(KeyCreation::Refused);
    const SigningKeyDescription key = co_await std::move(ensuring);
    // Every character but the unreserved ones is escaped, "+", "/" and "=" of Base64 included.
    const QString query =
        text(kPublicKeyQuery) + QLatin1Char('=') +
        QString::fromLatin1(QUrl::toPercentEncoding(key.publicKey, QByteArray(), QByteArray()));
    // For example, the key text "a+b/c=" gives the query public_key=a%2Bb%2Fc%3D; left bare, "+"
    // may be read as a space and the service would look for a different key.
    const QUrl uri = m_config.securityUrl(text(kDeviceStatePath) + QLatin1Char('?') + query);
    auto getting = m_api.get(uri, Authenticated::Yes);
    QJsonObject answer = co_await std::move(getting);
    auto storing = storeDeviceState(std::move(answer));
    co_return co_await std::move(storing);
}

// The parameters of these coroutines are taken by value: the body may still be suspended when the
// caller's own strings are gone, and a reference would then dangle.
QCoro::Task<QString> SentrelSecurityRepository::requestBindingVerification(QString password) {
    JsonPayload body{
        {text(kPurpose), text(kBindPurpose)},
        {text(kPassword), password},
        {text(kChannel), text(kEmailChannel)},
    };
    auto posting =
        m_api.post(m_config.accountUrl(text(kRequestVerificationPath)), std::move(body), Authenticated::Yes);
    const QJsonObject answer = co_await std::move(posting);
    // The id names this request when confirmBindingVerification sends it back together with the
    // code.
    co_return response_fields::requireText(answer, text(kChallengeId));
}

QCoro::Task<QString> SentrelSecurityRepository::confirmBindingVerification(QString challengeId,
                                                                           QString code) {
    JsonPayload body{
        {text(kChallengeId), challengeId},
        {text(kCode), code},
    };
    auto posting =
        m_api.post(m_config.accountUrl(text(kConfirmVerificationPath)), std::move(body), Authenticated::Yes);
    const QJsonObject answer = co_await std::move(posting);
    co_return response_fields::requireText(answer, text(kSecurityToken));
}

// Binds in two requests. The preview tells which device the stored binding code stands for, and
// only if that is this device does the confirmation follow with the TOTP code. A failure at any
// step throws and the later steps do not run; the closing refresh can throw as well, at a point
// where the service has already accepted the confirmation.
QCoro::Task<void> SentrelSecurityRepository::bindCurrentDevice(QString securityToken, QString totpCode) {
    auto readingCode = m_vault.readBindingCode();
    const std::optional<QString> bindingCode = co_await std::move(readingCode);
    auto readingId = m_vault.readDeviceId();
    const std::optional<QString> deviceId = co_await std::move(readingId);
    // Without both values there is nothing to preview, so this fails before any request. It uses
    // the service's exception type, so callers can treat it like a refusal from the service.
    if (!bindingCode || !deviceId) {
        throw VeltoraApiException(text(kBindingReference), text(api_error_code::kDeviceNotFound));
    }

    JsonPayload preview{
        {text(kBindingCode), *bindingCode},
        {text(kSecurityToken), securityToken},
    };
    auto previewing =
        m_api.post(m_config.securityUrl(text(kPreviewPath)), std::move(preview), Authenticated::Yes);
    const QJsonObject previewed = co_await std::move(previewing);
    const QJsonValue previewedId = previewed.value(text(kDeviceId));
    // A missing field comes back as an undefined QJsonValue, which fails isString and is refused
    // like a wrong id. Without this check the confirmation could go out for a device other than
    // the stored one.
    if (!previewedId.isString() || previewedId.toString() != *deviceId) {
        throw VeltoraApiException(text(kBindingReference), text(api_error_code::kDeviceInvalid));
    }

    JsonPayload confirm{
        {text(kBindingCode), *bindingCode},
        {text(kSecurityToken), securityToken},
        {text(kTotpCode), totpCode},
    };
    auto confirming =
        m_api.post(m_config.securityUrl(text(kConfirmPath)), std::move(confirm), Authenticated::Yes);
    co_await std::move(confirming);

    // The confirmation's answer is not read; the new status, and a secret if the answer carries
    // one, reach the vault through this refresh.
    auto refreshing = refreshDeviceState();
    co_await std::move(refreshing);
}

ServerClockWatch& SentrelSecurityRepository::serverClock() {
    return m_api.serverClock();
}

// Checks all the fields it uses before the first write, so a malformed answer leaves the vault as
// it was. Then it settles which account the answer belongs to and writes state, owner and secret
// in that order, each write awaited before the next starts.
QCoro::Task<DeviceBindingState> SentrelSecurityRepository::storeDeviceState(QJsonObject answer) {
    DeviceBindingState state{
        response_fields::requireText(answer, text(kDeviceId)),
        response_fields::requireText(answer, text(kBindingCode)),
        response_fields::requireText(answer, text(kStatus)),
    };
    // An absent, empty or non-text secret leaves the stored one as it is.
    const QJsonValue secret = answer.value(text(kSecret));
    const bool carriesSecret = secret.isString() && !secret.toString().isEmpty();
    if (carriesSecret) {
        try {
            // Decoded only as a test: the bytes are dropped and the text itself is saved below.
            // The format error is turned into a malformed answer, because localFaultMessageKey
            // would report a Base32FormatError as a fault of the secret stored here.
            decodeBase32(secret.toString());
        } catch (const Base32FormatError&) {
            // Stored, it would replace a working secret with one that yields no code at all.
            throw MalformedResponseError(text(kSecret));
        }
    }
    // This answer was given to the signed-in account, so the binding is that account's.
    auto readingAccount = m_vault.readSessionAccount();
    std::optional<QString> account = co_await std::move(readingAccount);
    // The profile is asked for only when no account name is recorded, an empty one counting as
    // none, and the state is active. A pending state costs no extra request.
    if ((!account || account->isEmpty()) && state.status == QLatin1String(kActiveStatus)) {
        // A session from before its account was recorded: the service names it, so that a bound
        // token is never taken for another account's.
        auto naming = signedInAccountName();
        account = co_await std::move(naming);
        if (account) {
            auto savingAccount = m_vault.saveSessionAccount(*account);
            co_await std::move(savingAccount);
        }
    }
    // The state is saved whether or not a name was found. The owner is saved only with a name;
    // without one, saveBoundAccount is not called.
    auto savingState = m_vault.saveDeviceBindingState(state.deviceId, state.bindingCode, state.status);
    co_await std::move(savingState);
    if (account && !account->isEmpty()) {
        auto savingOwner = m_vault.saveBoundAccount(*account);
        co_await std::move(savingOwner);
    }
    if (carriesSecret) {
        // The secret is saved with the device id from the same answer, so the two belong together.
        auto savingSecret = m_vault.saveTotpBinding(state.deviceId, secret.toString());
        co_await std::move(savingSecret);
    }
    co_return state;
}

// Turns a service failure or a malformed profile into "no name", so that storeDeviceState can
// still save the state. Other exceptions pass through and end the storing before the state is
// written.
QCoro::Task<std::optional<QString>> SentrelSecurityRepository::signedInAccountName() {
    try {
        auto getting = m_api.get(m_config.accountUrl(text(kProfilePath)), Authenticated::Yes);
        const QJsonObject profile = co_await std::move(getting);
        const QString name = response_fields::requireText(profile, text(kUsername));
        // The caller saves whatever name it is given, so an empty one has to become none here.
        co_return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    } catch (const VeltoraApiException&) {
        // Unnamed for now: the next active answer asks again; the state itself is stored.
        co_return std::nullopt;
    } catch (const MalformedResponseError&) {
        // As above.
        co_return std::nullopt;
    }
}

}  // namespace veltora
