#pragma once

#include "host/app_identity.h"
#include "host/security/polkit_authority.h"
#include "host/security/privacy_cover.h"
#include "host/security/tpm_choice.h"
#include "host/security/tpm_key_store.h"
#include "toolkit/platform/security_protocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {
class BinaryMessenger;
class MethodResult;
struct MethodCall;
}  // namespace veltora::toolkit

namespace veltora::host {

// The native half of the device security: the signing key and the window's privacy cover, served
// on the security channel.
class TokenMacPlatformSecurity final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = security_protocol::kChannel;
    // The application tag of the signing key: the key of its item in the Secret Service.
    static constexpr const char* kKeyTag = "net.veltora.token.device-signing-v1";
    static constexpr const char* kKeyringService = kAppIdentity.deviceKeyKeyringService;
    static constexpr const char* kTctiEnvironment = host::kTctiEnvironment;

    struct Options {
        // What this build reaches (thisBuildsTpm); a TCTI configuration given here wins.
        QString tctiConfig{thisBuildsTpm().tctiConfig};
        QStringList tpmDeviceNodes{thisBuildsTpm().deviceNodes};
        QString keyringService{QString::fromLatin1(kKeyringService)};
        QDBusConnection polkitBus{QDBusConnection::systemBus()};
        // Real chips take up to seconds; one that has not answered by then is frozen.
        std::chrono::milliseconds tpmTimeLimit{std::chrono::seconds(20)};
    };

    TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window);
    TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window, Options options);
    ~TokenMacPlatformSecurity() override;

    // The cover while sensitive mode is on, else null.
    PrivacyCover* cover() const { return m_cover; }

private:
    struct KeyOperation {
        std::function<QCoro::Task<void>()> run;
        std::shared_ptr<toolkit::MethodResult> result;
    };
    struct KeyInUseData {
        QByteArray blob;
        QByteArray publicKey;
    };

    void handle(const toolkit::MethodCall& call, std::shared_ptr<toolkit::MethodResult> result);
    void setSensitiveScreen(const toolkit::MethodCall& call);
    void applicationStateChanged(Qt::ApplicationState state);

    // Key operations run one after another, so that two first calls cannot both create a key.
    void enqueue(KeyOperation operation);
    QCoro::Task<void> drainQueue();
    QCoro::Task<void> ensureSigningKey(bool mayCreate, std::shared_ptr<toolkit::MethodResult> result);
    QCoro::Task<void> signChallenge(QByteArray challenge, std::shared_ptr<toolkit::MethodResult> result);
    QCoro::Task<void> deleteSigningKey(std::shared_ptr<toolkit::MethodResult> result);
    // Without mayCreate, a missing or unloadable key fails as SigningKeyMissing.
    QCoro::Task<KeyInUseData> findOrCreateKey(bool mayCreate = true);

    QByteArray m_keyTag;
    QPointer<QWidget> m_window;
    QPointer<PrivacyCover> m_cover;
    TpmKeyStore m_keyStore;
    QString m_keyringService;
    PolkitAuthority m_authority;
    std::chrono::milliseconds m_tpmTimeLimit;
    std::deque<KeyOperation> m_pending;
    bool m_draining{false};
};

}  // namespace veltora::host
