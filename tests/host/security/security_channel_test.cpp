/*
 * Exercises the security channel from the app's end: creating, reading and deleting the signing
 * key, signing challenges, and the errors for each failure. The service works against a software
 * TPM, a Secret Service that stores the key item, and a mocked polkit on a private bus. A Host is
 * one run of the service; because the key outlives it in the keyring, a second Host with the same
 * options acts as a restart. Failures are told apart by the error code and by the type name
 * carried in the message. Where the services are absent the tests skip, unless the harness
 * variable says they should be there.
 */
#include "host/security/keyring_item.h"
#include "host/security/polkit_authority.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/private_dbus.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_service.h"
#include "tests/support/software_tpm.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QRandomGenerator>
#include "host/security/tpm_time_limit.h"

#include <functional>
#include <memory>

using namespace veltora;
using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

constexpr auto kMockInterface = "org.freedesktop.DBus.Mock";
constexpr auto kPolkitName = "org.freedesktop.PolicyKit1";
constexpr auto kPolkitPath = "/org/freedesktop/PolicyKit1/Authority";
// Nothing listens here: a machine without a reachable TPM.
const QString kNoTpm = QStringLiteral("swtpm:host=127.0.0.1,port=9");

// When this variable is set, absent services count as a failure rather than a reason to skip, so a
// broken harness cannot pass as a run of skipped tests.
bool underHarness() {
    return qEnvironmentVariableIsSet("VELTORA_TEST_SERVICES");
}

// Rebuilds a P-256 public key from the raw point and checks a DER-encoded ECDSA signature over the
// SHA-256 of the message. Any failing step leaves ok false and skips the later ones; the cleanup
// calls accept null, so there is one way out.
bool verifies(const QByteArray& point, const QByteArray& message, const QByteArray& der) {
    QByteArray group("prime256v1");
    QByteArray pub = point;
    // The parameters hold pointers into group and pub, so both buffers must live until the key has
    // been built. A length of 0 tells OpenSSL to measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    bool ok = ctx && EVP_PKEY_fromdata_init(ctx) == 1 &&
              EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 0 for a wrong signature and may return a negative value on other
    // errors, so only a result of exactly 1 counts as verified.
    ok = ok && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(der.constData()), der.size(),
                          reinterpret_cast<const unsigned char*>(message.constData()), message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// One run of the host side: its messenger, its window and the service on the security channel,
// seen from the app's end of the link.
struct Host {
    explicit Host(host::TokenMacPlatformSecurity::Options options)
        : service(std::make_unique<host::TokenMacPlatformSecurity>(hub.hostSide(), &window,
                                                                   std::move(options))) {}

    // Runs the event loop until the answer arrives; an error answer comes out as an exception,
    // which failure() relies on.
    EncodableValue call(const QString& method, EncodableValue arguments = {}) {
        return test::runTask(channel.invokeMethod(method, std::move(arguments)));
    }
    // Returns the error that the call is expected to end with. If the call succeeds, the test is
    // marked as failed and an exception with an empty code is returned, so the caller's checks
    // still have something to compare.
    toolkit::PlatformException failure(const QString& method, EncodableValue arguments = {}) {
        try {
            call(method, std::move(arguments));
        } catch (const toolkit::PlatformException& error) {
            return error;
        }
        ADD_FAILURE() << qPrintable(method) << " succeeded";
        return toolkit::PlatformException(QString(), std::nullopt);
    }
    QString publicKey() {
        return call(security_protocol::kEnsureSigningKey).find(security_protocol::kPublicKey)->get<QString>();
    }

    // The order matters: the service is built from the hub and the window, and reverse destruction
    // removes it before either of them. The unique_ptr lets a test drop the service alone while
    // the app's channel stays usable.
    toolkit::MessengerHub hub;
    QMainWindow window;
    std::unique_ptr<host::TokenMacPlatformSecurity> service;
    toolkit::MethodChannel channel{hub.appSide(),
                                   QString::fromLatin1(host::TokenMacPlatformSecurity::kChannel)};
};

// Fixture with one private bus and one polkit mock for the whole suite, while the keyring item is
// separate for each test.
class SecurityChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_bus = std::make_unique<test::PrivateBus>();
        if (s_bus->isRunning() && test::dbusMockAvailable()) {
            // The mock is started only on a running bus with dbusmock installed; otherwise
            // s_polkit stays null and SetUp takes that as not ready.
            s_polkit =
                std::make_unique<test::DbusMock>(*s_bus, kPolkitName, QStringList{"--template", "polkitd"});
        }
    }
    static void TearDownTestSuite() {
        // The mock is attached to the bus, so it has to go first.
        s_polkit.reset();
        s_bus.reset();
    }

    void SetUp() override {
        m_tpm = test::suiteTpmTcti();
        const bool keyring = test::secretServiceRunning();
        const bool polkit = s_polkit && s_polkit->isReady();
        // Both FAIL and GTEST_SKIP return from SetUp, and GoogleTest then leaves out the test
        // body.
        if (m_tpm.isEmpty() || !keyring || !polkit) {
            const char* reason =
                "needs swtpm, a Secret Service on the session bus and "
                "python3-dbusmock: run under scripts/test";
            if (underHarness()) {
                FAIL() << reason;
            }
            GTEST_SKIP() << reason;
        }
        // The mock is shared by the suite, so permission is granted afresh here; a test that
        // refused signing would otherwise affect the next one.
        allowSigning(true);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there may be no TPM to address.
        if (!m_tpm.isEmpty()) {
            // A new Host does the cleanup, since the test may have destroyed its own service or
            // pointed it at another TPM. Deleting keeps the randomly named items from piling up in
            // the keyring.
            Host cleanup(options());
            cleanup.call(security_protocol::kDeleteSigningKey);
        }
    }

    // Each test keeps its key in an item of its own, so suites never see each other's keys.
    host::TokenMacPlatformSecurity::Options options(const QString& tcti = {}) const {
        host::TokenMacPlatformSecurity::Options o;
        // An empty argument selects the suite's TPM; tests pass another address to move the same
        // keyring item to a different TPM.
        o.tctiConfig = tcti.isEmpty() ? m_tpm : tcti;
        o.keyringService = m_keyringService;
        o.polkitBus = s_bus->connection();
        return o;
    }

    // Replaces the mock's whole list of allowed actions, so an empty list refuses signing.
    static void allowSigning(bool allowed) {
        QDBusInterface mock(kPolkitName, kPolkitPath, kMockInterface, s_bus->connection());
        const QStringList actions =
            allowed ? QStringList{host::PolkitAuthority::kSignChallengeAction} : QStringList{};
        mock.call("SetAllowed", actions);
    }

    QString m_tpm;
    // GoogleTest builds a new fixture object for every test, so this initializer gives each one a
    // fresh random name.
    QString m_keyringService =
        "net.veltora.token.device-key.test-" + QUuid::createUuid().toString(QUuid::Id128);
    static inline std::unique_ptr<test::PrivateBus> s_bus;
    static inline std::unique_ptr<test::DbusMock> s_polkit;
};

TEST_F(SecurityChannel, TheFirstCallCreatesTheKeyAndEveryLaterOneReturnsItAlsoAfterARestart) {
    QString first;
    {
        Host host(options());
        const EncodableValue answer = host.call(security_protocol::kEnsureSigningKey);
        ASSERT_TRUE(answer.is<EncodableMap>());
        EXPECT_EQ(answer.find("algorithm")->get<QString>(), "ECDSA_P256_SHA256_X963");
        first = answer.find(security_protocol::kPublicKey)->get<QString>();
        const QByteArray point = QByteArray::fromBase64(first.toLatin1());
        // An uncompressed P-256 point is one 0x04 byte followed by two 32-byte coordinates, 65
        // bytes in all. Base64 turns each started group of 3 bytes into 4 characters: 22 groups
        // make 88.
        EXPECT_EQ(first.size(), 88);
        ASSERT_EQ(point.size(), 65);
        EXPECT_EQ(point.at(0), '\x04');
        EXPECT_EQ(host.publicKey(), first);
    }
    // The first Host was destroyed at the end of its block, so this one can know the key only from
    // what was stored.
    Host restarted(options());
    EXPECT_EQ(restarted.publicKey(), first);
}

TEST_F(SecurityChannel, DeletingWithoutAKeyAnswersNullAndTheNextKeyIsNew) {
    Host host(options());
    EXPECT_TRUE(host.call(security_protocol::kDeleteSigningKey).isNull());
    const QString first = host.publicKey();
    EXPECT_TRUE(host.call(security_protocol::kDeleteSigningKey).isNull());
    // The second deletion finds nothing left and must still answer null, so callers may repeat it.
    EXPECT_TRUE(host.call(security_protocol::kDeleteSigningKey).isNull());
    EXPECT_NE(host.publicKey(), first);
}

TEST_F(SecurityChannel, TwoFirstCallsAtOnceMakeOneKey) {
    Host host(options());
    // The channel is passed as a parameter because a coroutine keeps its parameters in its own
    // frame, whereas a capture lives only as long as the lambda object.
    auto both = [](toolkit::MethodChannel* channel) -> QCoro::Task<QStringList> {
        // QCoro tasks start at once, so both calls are under way before either is awaited.
        // Awaiting the first before making the second would test nothing but a repeated call.
        auto a = channel->invokeMethod(security_protocol::kEnsureSigningKey);
        auto b = channel->invokeMethod(security_protocol::kEnsureSigningKey);
        const EncodableValue first = co_await std::move(a);
        const EncodableValue second = co_await std::move(b);
        co_return QStringList{first.find(security_protocol::kPublicKey)->get<QString>(),
                              second.find(security_protocol::kPublicKey)->get<QString>()};
    };
    const QStringList keys = test::runTask(both(&host.channel));
    EXPECT_EQ(keys.at(0), keys.at(1));
    // A third call shows that the key both callers received is also the one that was kept.
    EXPECT_EQ(host.publicKey(), keys.at(0));
}

TEST_F(SecurityChannel, SignaturesVerifyAgainstTheExportedKeyAndEveryHandleIsFlushed) {
    Host host(options());
    const QByteArray point = QByteArray::fromBase64(host.publicKey().toLatin1());
    // More signatures than the software TPM has object slots: a handle left behind fails the next.
    for (int i = 0; i < 5; ++i) {
        // The zero byte and 0xff show that the challenge is signed as raw bytes. For i = 0 it is
        // "challenge-0" plus those two, 13 bytes; handling it as a C string would cut it to 11.
        const QByteArray challenge = "challenge-" + QByteArray::number(i) + QByteArray(1, '\0') + "\xff";
        const EncodableValue signature = host.call(security_protocol::kSignChallenge, challenge);
        ASSERT_TRUE(signature.is<QByteArray>());
        EXPECT_TRUE(verifies(point, challenge, signature.get<QByteArray>())) << i;
        // The altered message has to be rejected, which also shows that verifies() can say no.
        EXPECT_FALSE(verifies(point, challenge + "x", signature.get<QByteArray>())) << i;
    }
}

TEST_F(SecurityChannel, ARefusedPresenceCheckIsASigningFailure) {
    Host host(options());
    // The key is made while signing is still allowed, so the failure that follows comes from the
    // refusal and not from a missing key.
    host.publicKey();
    allowSigning(false);
    const auto refused = host.failure(security_protocol::kSignChallenge, QByteArray("challenge"));
    EXPECT_EQ(refused.code(), security_protocol::kFailed);
    EXPECT_EQ(refused.message(), QString("TokenSecurityError"));
    EXPECT_TRUE(refused.details().isNull());
}

TEST_F(SecurityChannel, NoAuthorityOnTheBusIsASigningFailure) {
    // A second private bus without the mock, so nobody answers there for polkit. It is declared
    // before the Host and therefore outlives the service that uses its connection.
    test::PrivateBus empty;
    auto o = options();
    o.polkitBus = empty.connection();
    Host host(std::move(o));
    const auto refused = host.failure(security_protocol::kSignChallenge, QByteArray("challenge"));
    EXPECT_EQ(refused.code(), security_protocol::kFailed);
    EXPECT_EQ(refused.message(), QString("TokenSecurityError"));
}

TEST_F(SecurityChannel, CallsThatAreNotMethodsOfTheChannel) {
    Host host(options());
    struct Case {
        const char* method;
        EncodableValue argument;
    };
    // The argument has to be a byte array itself: a text, nothing at all, and a list that holds
    // bytes are each refused. These calls still reach a known method, so they end in the channel's
    // own error code.
    const Case wrongPayloads[] = {
        {security_protocol::kSignChallenge, EncodableValue("a text, not bytes")},
        {security_protocol::kSignChallenge, EncodableValue()},
        {security_protocol::kSignChallenge, EncodableValue(EncodableList{EncodableValue(QByteArray("x"))})},
    };
    for (const auto& c : wrongPayloads) {
        const auto error = host.failure(c.method, c.argument);
        EXPECT_EQ(error.code(), security_protocol::kFailed);
        EXPECT_EQ(error.message(), QString("TokenSecurityError"));
    }
    // Method names are matched with their case, and an unknown name ends in a different exception
    // from a known method that fails.
    EXPECT_THROW(host.call("signchallenge"), toolkit::MissingPluginException);
    EXPECT_THROW(host.call("exportPrivateKey"), toolkit::MissingPluginException);
}

TEST_F(SecurityChannel, NoReachableTpmFailsKeyCreationWithTheTpmLayersName) {
    Host host(options(kNoTpm));
    // Both methods need the TPM, so both report the TPM layer's type name instead of the general
    // security error.
    for (const char* method : {security_protocol::kEnsureSigningKey, security_protocol::kSignChallenge}) {
        const auto error = host.failure(method, QByteArray("challenge"));
        EXPECT_EQ(error.code(), security_protocol::kFailed) << method;
        EXPECT_EQ(error.message(), QString(host::TpmError::kTypeName)) << method;
    }
    // Deleting still works, so a key item can be removed even when its TPM cannot be reached.
    EXPECT_TRUE(host.call(security_protocol::kDeleteSigningKey).isNull());
}

TEST_F(SecurityChannel, AMachineWithoutTheTpmDeviceNodesSaysSoAndTriesNoOtherTpm) {
    QTemporaryDir root;
    auto o = options();
    // With no TCTI configured the device nodes are used. These paths lie in an empty temporary
    // folder, so neither exists, and the error names a missing TPM rather than a failing one.
    o.tctiConfig.clear();
    o.tpmDeviceNodes = {root.path() + QStringLiteral("/tpmrm0"), root.path() + QStringLiteral("/tpm0")};
    Host host(o);
    const auto error = host.failure(security_protocol::kEnsureSigningKey);
    EXPECT_EQ(error.code(), security_protocol::kFailed);
    EXPECT_EQ(error.message(), QString(security_protocol::kTpmMissingType));
}

// Sockets that take a connection and never answer: a TPM that froze mid-operation.
class FrozenTpm final {
public:
    FrozenTpm() {
        // The swtpm TCTI uses the given port for commands and the next one for control, so a pair
        // of neighbours is needed. The first is even, from 20000 to 31998. If either is taken,
        // both sockets are closed and another pair is tried, up to 20 times; m_port stays 0 until
        // a pair is held.
        for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
            const int port = 20000 + 2 * static_cast<int>(QRandomGenerator::global()->bounded(6000));
            if (listenOn(port) && listenOn(port + 1)) {
                m_port = port;
            } else {
                closeAll();
            }
        }
    }
    // Closing the listeners resets the waiting connections, so the stuck worker ends too.
    ~FrozenTpm() { closeAll(); }
    QString tcti() const { return QStringLiteral("swtpm:host=127.0.0.1,port=%1").arg(m_port); }

private:
    bool listenOn(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Nothing ever calls accept: the kernel completes connections into the backlog by itself,
        // so a client connects, sends its command and waits for an answer that does not come.
        const bool ok =
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0;
        // The socket is recorded even when bind or listen failed, so closeAll() releases it too.
        m_sockets.push_back(fd);
        return ok;
    }
    void closeAll() {
        for (const int fd : m_sockets) {
            ::close(fd);
        }
        m_sockets.clear();
    }
    std::vector<int> m_sockets;
    int m_port{0};
};

TEST_F(SecurityChannel, AFrozenTpmIsReportedWithinTheTimeLimitAndTheNextCallIsServed) {
    // The shared pool of a two-core machine: frozen calls must not starve the calls after them.
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedThreads = shared->maxThreadCount();
    shared->setMaxThreadCount(2);
    // The pool belongs to the whole process, so its size is put back however the test ends.
    const auto restore = qScopeGuard([shared, sharedThreads] { shared->setMaxThreadCount(sharedThreads); });
    // The key is made with the working TPM first, so there is a stored item that the timeouts
    // could damage.
    const QString key = Host(options()).publicKey();
    FrozenTpm frozen;
    auto limited = options(frozen.tcti());
    limited.tpmTimeLimit = std::chrono::milliseconds(300);
    // The Host is declared after the frozen TPM and so is destroyed first, possibly while a worker
    // is still waiting on those sockets.
    Host host(limited);
    const auto error = host.failure(security_protocol::kEnsureSigningKey);
    EXPECT_EQ(error.code(), security_protocol::kFailed);
    EXPECT_EQ(error.message(), QString(host::TpmTimeout::kTypeName));
    // The queue moves on, and the key is still there for a TPM that answers.
    EXPECT_EQ(host.failure(security_protocol::kEnsureSigningKey).message(),
              QString(host::TpmTimeout::kTypeName));
    // The same key comes back from the working TPM, so a timeout is not taken for a key that
    // cannot be loaded.
    EXPECT_EQ(Host(options()).publicKey(), key);
}

TEST_F(SecurityChannel, AnUnreachableTpmDoesNotCostTheStoredKey) {
    const QString key = Host(options()).publicKey();
    // Not reaching the TPM says nothing about the stored key, so the call fails and leaves the
    // item alone. The next test has the opposite case, where a TPM answers but cannot load the
    // key.
    EXPECT_EQ(Host(options(kNoTpm)).failure(security_protocol::kEnsureSigningKey).message(),
              QString("TpmError"));
    EXPECT_EQ(Host(options()).publicKey(), key);
}

TEST_F(SecurityChannel, AKeyFromAnotherTpmIsReplacedByANewOne) {
    test::SoftwareTpm other;
    ASSERT_TRUE(other.isRunning()) << "swtpm did not start";
    // Both Hosts share one keyring item, so this leaves behind a key blob that the suite's TPM
    // cannot load.
    const QString foreign = Host(options(other.tcti())).publicKey();
    Host host(options());
    const QString replacement = host.publicKey();
    EXPECT_NE(replacement, foreign);
    // A repeated answer shows that the replacement was stored and is not made anew on each call.
    EXPECT_EQ(host.publicKey(), replacement);
    const QByteArray point = QByteArray::fromBase64(replacement.toLatin1());
    EXPECT_TRUE(verifies(
        point, "after replacement",
        host.call(security_protocol::kSignChallenge, QByteArray("after replacement")).get<QByteArray>()));
}

// A refresh of the binding asks without leave to create: a lost key item must be reported, never
// silently replaced by a key the service has never seen. Only a set-up (no argument) replaces it.
TEST_F(SecurityChannel, WithoutLeaveToCreateAMissingOrUnloadableKeyIsReportedNotReplaced) {
    const EncodableValue refuseCreation(EncodableMap{{EncodableValue("create"), EncodableValue(false)}});
    // Addresses the same keyring item as the service, by service name and key tag, so the test can
    // arrange and inspect it without going through the channel.
    const host::KeyringItem item(m_keyringService,
                                 QString::fromLatin1(host::TokenMacPlatformSecurity::kKeyTag));
    test::SoftwareTpm other;
    ASSERT_TRUE(other.isRunning()) << "swtpm did not start";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Three ways to have no usable key: nothing stored, a text that is no key blob, and a real
    // blob made by another TPM.
    const Case cases[]{
        {"NoItem", [&] { test::runTask(item.remove()); }},
        {"TextThatIsNoBlob", [&] { test::runTask(item.write(QStringLiteral("not a key blob at all"))); }},
        {"BlobOfAnotherTpm", [&] { Host(options(other.tcti())).publicKey(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ends with a usable key in the item, so each case starts by clearing it.
        test::runTask(item.remove());
        c.arrange();
        // Holds no value in the NoItem case, so the later comparison also shows that the refused
        // call wrote nothing.
        const std::optional<QString> before = test::runTask(item.read());
        Host host(options());
        const auto error = host.failure(security_protocol::kEnsureSigningKey, refuseCreation);
        EXPECT_EQ(error.code(), security_protocol::kSigningKeyMissing);
        EXPECT_EQ(error.message(), QString("TokenSecurityError"));
        EXPECT_EQ(test::runTask(item.read()), before) << "the stored item is left as it was";

        // The same call without an argument may create, and replaces whatever the case arranged.
        // After that, refusing creation makes no difference, because a usable key exists.
        const QString made = host.publicKey();
        EXPECT_EQ(host.call(security_protocol::kEnsureSigningKey, refuseCreation)
                      .find(security_protocol::kPublicKey)
                      ->get<QString>(),
                  made)
            << "a usable key is returned whatever the argument";
    }
}

TEST_F(SecurityChannel, CallsAfterTheServiceIsGoneAnswerUnavailable) {
    Host host(options());
    // Only the service goes; the hub and the app's channel stay, so the calls can still be sent.
    host.service.reset();
    for (const char* method :
         {security_protocol::kEnsureSigningKey, security_protocol::kSetSensitiveScreen, "noSuchMethod"}) {
        // Even an unknown method answers "unavailable" now, where a living service leads to
        // MissingPluginException: with the service gone, names are no longer told apart.
        const auto error = host.failure(method);
        EXPECT_EQ(error.code(), "unavailable") << method;
        EXPECT_FALSE(error.message().has_value()) << method;
        EXPECT_TRUE(error.details().isNull()) << method;
    }
}

TEST_F(SecurityChannel, ACallInFlightWhenTheServiceGoesIsAnsweredUnavailable) {
    Host host(options());
    auto inFlight = [](Host* h) -> QCoro::Task<QString> {
        // Both calls are started before either is awaited, so one is being worked on and the other
        // queued when the service is destroyed.
        auto first = h->channel.invokeMethod(security_protocol::kEnsureSigningKey);
        auto second = h->channel.invokeMethod(security_protocol::kEnsureSigningKey);
        // Both calls reach the service before it goes: the first is at work, the second waits.
        QTimer::singleShot(0, h->service.get(), [h] { QTimer::singleShot(0, [h] { h->service.reset(); }); });
        QStringList codes;
        // Each task has its own try block, so the first failure does not hide how the second call
        // ended.
        for (auto* task : {&first, &second}) {
            try {
                co_await std::move(*task);
                codes << "ok";
            } catch (const toolkit::PlatformException& error) {
                codes << error.code();
            }
        }
        co_return codes.join(',');
    };
    // Both the running and the waiting call must be answered; one left without an answer would
    // keep this coroutine from finishing.
    EXPECT_EQ(test::runTask(inFlight(&host)), "unavailable,unavailable");
}

}  // namespace
