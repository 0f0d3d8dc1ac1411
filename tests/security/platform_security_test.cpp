/*
 * Connects the app's PlatformSecurity to the host's TokenMacPlatformSecurity through the two sides
 * of one in-process MessengerHub and checks what crosses the channel. Calls start on the app side,
 * the host works with the TPM, the keyring or the window, and its result or error comes back
 * through the task. The signing key tests need a software TPM and a Secret Service; the others run
 * without them. To test malformed answers, a plain channel handler takes the place of the host
 * service.
 */
#include "app/security/platform_security.h"
#include "host/security/privacy_cover.h"
#include "host/security/token_mac_platform_security.h"
#include "tests/support/needs_service.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_service.h"
#include "tests/support/software_tpm.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/platform/security_protocol.h"

#include <QDBusConnectionInterface>
#include <QMainWindow>
#include <QUuid>

#include <gtest/gtest.h>

using namespace veltora;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// Builds options with a fresh keyring name on each call: the fixed prefix followed by the 32 hex
// digits of a new UUID. Tests thus neither find each other's keys nor one left by an earlier run.
host::TokenMacPlatformSecurity::Options isolated(const QString& tcti) {
    host::TokenMacPlatformSecurity::Options options;
    options.tctiConfig = tcti;
    options.keyringService =
        "net.veltora.token.device-key.test-" + QUuid::createUuid().toString(QUuid::Id128);
    return options;
}

// One missing service is enough, since a signing key test uses both the TPM and the keyring.
bool servicesMissing() {
    return test::suiteTpmTcti().isEmpty() || !test::secretServiceRunning();
}

// This is a macro so that whatever VELTORA_NEEDS_SERVICE expands to runs in the test body itself,
// where a return would leave the test. Put it before anything that uses the services.
#define REQUIRE_SERVICES()                                                                 \
    if (servicesMissing()) {                                                               \
        VELTORA_NEEDS_SERVICE("needs swtpm and a Secret Service: run under scripts/test"); \
    }

TEST(PlatformSecurity, EnsureSigningKeyReturnsTheHostsKeyEveryTime) {
    REQUIRE_SERVICES();
    toolkit::MessengerHub hub;
    QMainWindow window;
    const auto options = isolated(test::suiteTpmTcti());
    host::TokenMacPlatformSecurity service(hub.hostSide(), &window, options);
    // Two app-side objects share one host, so equal keys at the end show that the key is kept by
    // the host and not by the object that asked first.
    const PlatformSecurity first(hub.appSide());
    const PlatformSecurity second(hub.appSide());
    const SigningKeyDescription key = test::runTask(first.ensureSigningKey());
    EXPECT_EQ(key.algorithm, "ECDSA_P256_SHA256_X963");
    // An uncompressed P-256 point in X9.63 form is one marker byte plus two 32-byte coordinates: 1
    // + 32 + 32 = 65.
    EXPECT_EQ(QByteArray::fromBase64(key.publicKey.toLatin1()).size(), 65);
    EXPECT_EQ(test::runTask(second.ensureSigningKey()).publicKey, key.publicKey);

    // PlatformSecurity is bypassed here and the delete call goes straight over its channel. The
    // keyring outlives the test, so the key would otherwise stay behind.
    toolkit::MethodChannel cleanup(hub.appSide(), PlatformSecurity::kChannel);
    test::runTask(cleanup.invokeMethod(security_protocol::kDeleteSigningKey));
}

TEST(PlatformSecurity, AFailureOfTheHostArrivesAsItsPlatformException) {
    REQUIRE_SERVICES();
    toolkit::MessengerHub hub;
    QMainWindow window;
    // The TCTI names a port where no TPM is expected to answer. The keyring name is new as well,
    // so there is no stored key to fall back on.
    host::TokenMacPlatformSecurity service(hub.hostSide(), &window, isolated("swtpm:host=127.0.0.1,port=9"));
    try {
        test::runTask(PlatformSecurity(hub.appSide()).ensureSigningKey());
        FAIL() << "no TPM, yet a key";
    } catch (const toolkit::PlatformException& error) {
        EXPECT_EQ(error.code(), security_protocol::kFailed);
        EXPECT_EQ(error.message(), QString("TpmError"));
    }
}

TEST(PlatformSecurity, SensitiveScreenReachesTheHostsCover) {
    toolkit::MessengerHub hub;
    QMainWindow window;
    // Default options are enough, because covering the window is checked without asking for a key.
    host::TokenMacPlatformSecurity service(hub.hostSide(), &window);
    const PlatformSecurity security(hub.appSide());
    test::runTask(security.setSensitiveScreen(true));
    EXPECT_EQ(window.findChildren<host::PrivacyCover*>().size(), 1);
    test::runTask(security.setSensitiveScreen(false));
    EXPECT_TRUE(window.findChildren<host::PrivacyCover*>().isEmpty());
}

TEST(PlatformSecurity, AnswersOfTheWrongShapeAreRejected) {
    const EncodableValue key("BJ8x");
    const EncodableValue algorithm("ECDSA_P256_SHA256_X963");
    // The answers, in order: null, a bare string instead of a map, a map without the public key, a
    // map without the algorithm, and a complete map whose public key is bytes instead of text.
    const EncodableValue answers[] = {
        EncodableValue(),
        EncodableValue("BJ8x"),
        EncodableValue(EncodableMap{{EncodableValue("algorithm"), algorithm}}),
        EncodableValue(EncodableMap{{EncodableValue(security_protocol::kPublicKey), key}}),
        EncodableValue(
            EncodableMap{{EncodableValue(security_protocol::kPublicKey), EncodableValue(QByteArray("\x04"))},
                         {EncodableValue("algorithm"), algorithm}}),
    };
    for (const auto& answer : answers) {
        toolkit::MessengerHub hub;
        toolkit::MethodChannel host(hub.hostSide(), PlatformSecurity::kChannel);
        // The handler holds the answer by reference, which is fine because the call finishes
        // within this pass of the loop.
        host.setMethodCallHandler(
            [&answer](const toolkit::MethodCall&, std::shared_ptr<toolkit::MethodResult> result) {
                result->success(answer);
            });
        EXPECT_THROW(test::runTask(PlatformSecurity(hub.appSide()).ensureSigningKey()),
                     PlatformSecurityAnswerError);
    }
    // Nothing listens on the host side of this hub. That must surface as a missing plug-in and not
    // as an answer of the wrong shape.
    toolkit::MessengerHub nobody;
    EXPECT_THROW(test::runTask(PlatformSecurity(nobody.appSide()).ensureSigningKey()),
                 toolkit::MissingPluginException);
}

}  // namespace
