#include "host/security/token_mac_platform_security.h"

#include "host/host_log.h"
#include "host/security/keyring_item.h"
#include "host/security/privacy_cover.h"
#include "host/security/token_security_error.h"
#include "host/security/tpm_time_limit.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/detached_task.h"
#include "toolkit/method_channel.h"
#include "toolkit/standard_message_codec.h"
#include "toolkit/standard_method_codec.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace veltora::host {

namespace {

using namespace security_protocol;

// Unwinds an operation whose service went away while it waited.
struct ServiceGone {};
// No usable key is stored and the caller did not allow a new one.
struct SigningKeyMissing {};

// TPM work has threads of its own. A frozen TPM holds a thread until its call returns, which may
// be never: on the shared pool (two threads on a two-core machine) two frozen calls would hold up
// every later one, and a page being parsed or a picture decoding would hold up a signature.
// Never destroyed, since destroying a pool waits for its threads.
QThreadPool* tpmWorkers() {
    static QThreadPool* const pool = [] {
        auto* workers = new QThreadPool;  // NOLINT(cppcoreguidelines-owning-memory): outlives main
        workers->setMaxThreadCount(8);
        return workers;
    }();
    return pool;
}

void answerUnavailable(toolkit::MethodResult& result) {
    result.error(QString::fromLatin1(kUnavailable));
}

void answerFailure(toolkit::MethodResult& result, const char* typeName) {
    result.error(QString::fromLatin1(kFailed), QString::fromLatin1(typeName));
}

// Runs one key operation and turns every way it can fail into the channel's answer.
template <typename Body>
QCoro::Task<void> answering(std::shared_ptr<toolkit::MethodResult> result, Body body) {
    try {
        auto running = body();
        co_await std::move(running);
    } catch (const ServiceGone&) {
        answerUnavailable(*result);
    } catch (const SigningKeyMissing&) {
        result->error(QString::fromLatin1(kSigningKeyMissing),
                      QString::fromLatin1(TokenSecurityError::kTypeName));
    } catch (const TokenSecurityError&) {
        answerFailure(*result, TokenSecurityError::kTypeName);
    } catch (const TpmError& error) {
        // The two faults a user mends without us (a group membership, a machine with a TPM) are
        // named apart from the rest.
        answerFailure(*result, error.responseCode() == TpmError::kDeviceNotPermitted ? kTpmNotPermittedType
                               : error.responseCode() == TpmError::kNoDevice         ? kTpmMissingType
                                                                                     : TpmError::kTypeName);
    } catch (const TpmTimeout&) {
        answerFailure(*result, TpmTimeout::kTypeName);
    } catch (...) {
        // Anything else (a worker that ran out of memory) is still this service failing; the app
        // must get an answer, never silence.
        answerFailure(*result, TokenSecurityError::kTypeName);
    }
}

}  // namespace

TokenMacPlatformSecurity::TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window)
    : TokenMacPlatformSecurity(messenger, window, Options{}) {}

TokenMacPlatformSecurity::TokenMacPlatformSecurity(toolkit::BinaryMessenger* messenger, QWidget* window,
                                                   Options options)
    : m_keyTag(QByteArray(kKeyTag))
    , m_window(window)
    , m_keyStore(std::move(options.tctiConfig), std::move(options.tpmDeviceNodes))
    , m_keyringService(std::move(options.keyringService))
    , m_authority(std::move(options.polkitBus))
    , m_tpmTimeLimit(options.tpmTimeLimit) {
    if (messenger) {
        // The handler stays with the messenger after the service is gone and then says so.
        QPointer<TokenMacPlatformSecurity> weak(this);
        messenger->setMessageHandler(
            QString::fromLatin1(kChannel), [weak](const QByteArray& message, toolkit::BinaryReply reply) {
                toolkit::MethodCall call;
                try {
                    call = toolkit::StandardMethodCodec::decodeMethodCall(message);
                } catch (const toolkit::CodecError&) {
                    // A call we cannot read is one we do not implement.
                    reply({});
                    return;
                }
                auto result = std::make_shared<toolkit::MethodResult>(std::move(reply));
                if (!weak) {
                    answerUnavailable(*result);
                    return;
                }
                weak->handle(call, result);
            });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TokenMacPlatformSecurity::applicationStateChanged);
}

TokenMacPlatformSecurity::~TokenMacPlatformSecurity() {
    for (auto& pending : m_pending) {
        answerUnavailable(*pending.result);
    }
    delete m_cover.data();
}

void TokenMacPlatformSecurity::handle(const toolkit::MethodCall& call,
                                      std::shared_ptr<toolkit::MethodResult> result) {
    if (call.method == QLatin1String(kSetSensitiveScreen)) {
        setSensitiveScreen(call);
        result->success();
        return;
    }
    if (call.method == QLatin1String(kEnsureSigningKey)) {
        // Only an explicit {"create": false} forbids a new key; no argument keeps the old meaning.
        const toolkit::EncodableValue* create = call.arguments.find(QString::fromLatin1(kCreate));
        const bool mayCreate = !(create && create->is<bool>() && !create->get<bool>());
        enqueue({[this, mayCreate, result] { return ensureSigningKey(mayCreate, result); }, result});
        return;
    }
    if (call.method == QLatin1String(kSignChallenge)) {
        const auto* challenge = call.arguments.getIf<QByteArray>();
        if (!challenge) {
            answerFailure(*result, TokenSecurityError::kTypeName);
            return;
        }
        enqueue({[this, result, bytes = *challenge] { return signChallenge(bytes, result); }, result});
        return;
    }
    if (call.method == QLatin1String(kDeleteSigningKey)) {
        enqueue({[this, result] { return deleteSigningKey(result); }, result});
        return;
    }
    result->notImplemented();
}

void TokenMacPlatformSecurity::setSensitiveScreen(const toolkit::MethodCall& call) {
    const toolkit::EncodableValue* enabled = call.arguments.find(QString::fromLatin1(kEnabled));
    const bool on = enabled && enabled->is<bool>() && enabled->get<bool>();
    if (!on) {
        delete m_cover.data();
        m_cover = nullptr;
        return;
    }
    if (m_cover || !m_window) {
        return;
    }
    m_cover = new PrivacyCover(m_window);
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        m_cover->showCover();
    }
}

void TokenMacPlatformSecurity::applicationStateChanged(Qt::ApplicationState state) {
    if (!m_cover) {
        return;
    }
    if (state == Qt::ApplicationActive) {
        m_cover->hideCover();
        return;
    }
    m_cover->showCover();
}

void TokenMacPlatformSecurity::enqueue(KeyOperation operation) {
    m_pending.push_back(std::move(operation));
    if (!m_draining) {
        toolkit::runDetached(drainQueue(), lcHostSecurity, "running the key operations");
    }
}

QCoro::Task<void> TokenMacPlatformSecurity::drainQueue() {
    QPointer<TokenMacPlatformSecurity> self(this);
    m_draining = true;
    while (self && !m_pending.empty()) {
        KeyOperation operation = std::move(m_pending.front());
        m_pending.pop_front();
        auto running = operation.run();
        co_await std::move(running);
    }
    if (self) {
        m_draining = false;
    }
}

QCoro::Task<TokenMacPlatformSecurity::KeyInUseData> TokenMacPlatformSecurity::findOrCreateKey(
    bool mayCreate) {
    QPointer<TokenMacPlatformSecurity> self(this);
    const KeyringItem item(m_keyringService, QString::fromUtf8(m_keyTag));
    const TpmKeyStore store = m_keyStore;

    auto reading = item.read();
    const std::optional<QString> stored = co_await std::move(reading);
    if (!self) {
        throw ServiceGone{};
    }
    if (stored) {
        // Text that is not Base64 decodes to nothing, which the TPM layer rejects as a lost key.
        const auto decoded =
            QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray blob = decoded ? *decoded : QByteArray();
        bool lost = false;
        try {
            auto loading = withinTimeLimit(
                QtConcurrent::run(tpmWorkers(), [store, blob] { return store.publicKey(blob); }),
                m_tpmTimeLimit);
            const QByteArray publicKey = co_await std::move(loading);
            if (!self) {
                throw ServiceGone{};
            }
            co_return KeyInUseData{blob, publicKey};
        } catch (const TpmError& error) {
            // A key this TPM will never load again (cleared or replaced) would block the device for
            // good: a set-up replaces it like a key that was never made; anything else hears it
            // is missing, because the new key's device would be unknown to the service.
            if (!error.isLostKey()) {
                throw;
            }
            lost = true;
        }
        Q_ASSERT(lost);
    }
    if (!mayCreate) {
        throw SigningKeyMissing{};
    }

    auto creating = withinTimeLimit(QtConcurrent::run(tpmWorkers(), [store] { return store.createKey(); }),
                                    m_tpmTimeLimit);
    const TpmKeyStore::CreatedKey created = co_await std::move(creating);
    if (!self) {
        throw ServiceGone{};
    }
    auto writing = item.write(QString::fromLatin1(created.blob.toBase64()));
    co_await std::move(writing);
    if (!self) {
        throw ServiceGone{};
    }
    co_return KeyInUseData{created.blob, created.publicKey};
}

QCoro::Task<void> TokenMacPlatformSecurity::ensureSigningKey(bool mayCreate,
                                                             std::shared_ptr<toolkit::MethodResult> result) {
    auto body = [this, mayCreate, result]() -> QCoro::Task<void> {
        auto finding = findOrCreateKey(mayCreate);
        const KeyInUseData key = co_await std::move(finding);
        if (key.publicKey.size() != 65) {
            throw TokenSecurityError(TokenSecurityError::Kind::publicKeyUnavailable);
        }
        toolkit::EncodableMap answer{
            {toolkit::EncodableValue(kPublicKey),
             toolkit::EncodableValue(QString::fromLatin1(key.publicKey.toBase64()))},
            {toolkit::EncodableValue(kAlgorithm), toolkit::EncodableValue(kAlgorithmName)},
        };
        result->success(toolkit::EncodableValue(std::move(answer)));
    };
    auto running = answering(result, body);
    co_await std::move(running);
}

QCoro::Task<void> TokenMacPlatformSecurity::signChallenge(QByteArray challenge,
                                                          std::shared_ptr<toolkit::MethodResult> result) {
    auto body = [this, result, challenge]() -> QCoro::Task<void> {
        QPointer<TokenMacPlatformSecurity> self(this);
        const PolkitAuthority authority = m_authority;
        const TpmKeyStore store = m_keyStore;
        auto finding = findOrCreateKey();
        const KeyInUseData key = co_await std::move(finding);
        auto asking =
            authority.checkAuthorization(QString::fromLatin1(PolkitAuthority::kSignChallengeAction));
        const bool present = co_await std::move(asking);
        if (!self) {
            throw ServiceGone{};
        }
        if (!present) {
            throw TokenSecurityError(TokenSecurityError::Kind::signingFailed);
        }
        auto signing = withinTimeLimit(
            QtConcurrent::run(tpmWorkers(),
                              [store, blob = key.blob, challenge] { return store.sign(blob, challenge); }),
            m_tpmTimeLimit);
        const QByteArray signature = co_await std::move(signing);
        if (!self) {
            throw ServiceGone{};
        }
        result->success(toolkit::EncodableValue(signature));
    };
    auto running = answering(result, body);
    co_await std::move(running);
}

QCoro::Task<void> TokenMacPlatformSecurity::deleteSigningKey(std::shared_ptr<toolkit::MethodResult> result) {
    auto body = [this, result]() -> QCoro::Task<void> {
        QPointer<TokenMacPlatformSecurity> self(this);
        const KeyringItem item(m_keyringService, QString::fromUtf8(m_keyTag));
        auto removing = item.remove();
        co_await std::move(removing);
        if (!self) {
            throw ServiceGone{};
        }
        result->success();
    };
    auto running = answering(result, body);
    co_await std::move(running);
}

}  // namespace veltora::host
