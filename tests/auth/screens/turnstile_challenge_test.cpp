/*
 * Loads the Turnstile challenge in a real web view, usually with a small script from a local
 * scripted server in place of the provider's, so a test can choose the token, the error and the
 * delay. A test creates the challenge, waits for the page to load and then asks for a proof for a
 * named action. Two clocks decide the outcome: the script's delay and the challenge's own timeout,
 * and the shorter one wins. A challenge handles one request at a time, and a timeout ends the
 * caller's wait but not the request itself.
 */
#include "app/auth/turnstile_challenge.h"
#include "tests/support/needs_service.h"
#include "tests/support/real_web_views.h"
#include "tests/support/run_task.h"
#include "tests/support/scripted_http_server.h"
#include "toolkit/platform/web_view.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

using namespace veltora;
using namespace std::chrono_literals;

namespace {

// A stand-in for the provider: its challenge answers after `delay` ms with a token naming the
// action, or with the error callback.
QByteArray providerScript(int delayMs, bool fails = false) {
    // QString::arg fills the lowest-numbered marker first, wherever it stands in the text. The
    // delay therefore goes to %1 and the flag to %2, although %2 comes earlier in the script.
    return QStringLiteral(R"JS(
window.turnstile = {
  render: function (selector, options) { window.__options = options; return 'widget-1'; },
  execute: function (widget) {
    var options = window.__options;
    setTimeout(function () {
      if (%2) { options['error-callback'](); } else { options.callback('proof-' + options.action); }
    }, %1);
  }
};
)JS")
        .arg(delayMs)
        .arg(fails ? "true" : "false")
        .toUtf8();
}

class TurnstileChallengeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "xcb" is the name of Qt's X11 platform plugin.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            VELTORA_NEEDS_SERVICE("QtWebEngine needs an X server (run under xvfb-run)");
        }
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the helpers below can
        // use the web views without checking for null.
        ASSERT_NE(test::realWebViews(), nullptr);
        window.resize(360, 200);
        window.show();
    }

    // A challenge whose provider script is served by the scripted server.
    TurnstileChallenge* challengeWith(QByteArray script, std::chrono::milliseconds timeout = 10s) {
        server.respondAlways(
            "GET", "/turnstile/v0/api.js",
            test::ScriptedResponse::withContentType(200, "application/javascript", std::move(script)));
        return challengeAt(server.url(QStringLiteral("/turnstile/v0/api.js?render=explicit")), timeout);
    }

    // Returns without waiting for the load, so a test can also ask for a proof too early. Taking
    // the address directly lets a test name one that the scripted server does not serve.
    TurnstileChallenge* challengeAt(QUrl script, std::chrono::milliseconds timeout = 10s) {
        auto* challenge = new TurnstileChallenge(test::realWebViews(), &window, timeout, std::move(script));
        challenge->show();
        return challenge;
    }

    bool waitUntilLoaded(TurnstileChallenge* challenge) {
        // Up to 1000 turns of 20 ms, about 20 seconds. If the page never loads, the final
        // isLoaded() returns false and the caller's assertion reports it.
        for (int i = 0; i < 1000 && !challenge->isLoaded(); ++i) {
            test::spinEventLoop(20ms);
        }
        // The deferred provider script runs once the document has loaded.
        test::spinEventLoop(100ms);
        return challenge->isLoaded();
    }

    // Runs one proof and returns the message of the expected exception type. A proof that succeeds
    // gives the fallback text, which matches no expected message, and an exception of another type
    // passes through to GoogleTest and fails the test.
    template <typename Error>
    std::string failureOf(TurnstileChallenge* challenge, const char* action) {
        try {
            test::runTask(challenge->proof(QLatin1String(action)));
        } catch (const Error& error) {
            return error.what();
        }
        return "no such failure";
    }

    QWidget window;
    test::ScriptedHttpServer server;
};

TEST_F(TurnstileChallengeTest, GivesAProofPerActionFromAFreshChallenge) {
    auto* challenge = challengeWith(providerScript(10));
    EXPECT_EQ(challenge->height(), TurnstileChallenge::kHeight);
    ASSERT_TRUE(waitUntilLoaded(challenge));
    EXPECT_EQ(test::runTask(challenge->proof(QStringLiteral("register_email"))),
              QStringLiteral("proof-register_email"));
    // The token names its action, so a token kept from the first request would show up here as a
    // mismatch.
    EXPECT_EQ(test::runTask(challenge->proof(QStringLiteral("register"))), QStringLiteral("proof-register"));
    EXPECT_EQ(failureOf<std::invalid_argument>(challenge, "login"), "not a human-check action: login");
}

TEST_F(TurnstileChallengeTest, NotReadyBeforeTheLoadAndWhileARequestIsPending) {
    // The 300 ms delay keeps the first request open long enough for the second one to meet it.
    auto* challenge = challengeWith(providerScript(300));
    EXPECT_EQ(failureOf<TurnstileError>(challenge, "register"), TurnstileChallenge::kNotReady);
    ASSERT_TRUE(waitUntilLoaded(challenge));
    // The request must start with this call and not with runTask, or the next line would find
    // nothing pending.
    auto first = challenge->proof(QStringLiteral("register"));
    EXPECT_EQ(failureOf<TurnstileError>(challenge, "register_email"), TurnstileChallenge::kNotReady);
    // The first request is still running and completes undisturbed.
    EXPECT_EQ(test::runTask(std::move(first)), QStringLiteral("proof-register"));
}

TEST_F(TurnstileChallengeTest, AnUnreachableProviderIsUnavailable) {
    auto* challenge =
        challengeAt(QUrl(QStringLiteral("http://127.0.0.1:9/turnstile/v0/api.js?render=explicit")));
    // Being loaded concerns the page, not the provider's script, so this holds even though the
    // script cannot be fetched. The failure shows up when a proof is requested.
    ASSERT_TRUE(waitUntilLoaded(challenge));
    EXPECT_EQ(failureOf<TurnstileError>(challenge, "register_email"), TurnstileChallenge::kUnavailable);
    EXPECT_FALSE(challenge->hasPendingRequest());
}

TEST_F(TurnstileChallengeTest, AChallengeErrorIsUnavailable) {
    auto* challenge = challengeWith(providerScript(10, true));
    ASSERT_TRUE(waitUntilLoaded(challenge));
    EXPECT_EQ(failureOf<TurnstileError>(challenge, "register"), TurnstileChallenge::kUnavailable);
}

TEST_F(TurnstileChallengeTest, ATimeOutEndsOnlyTheWaitUntilTheLateTokenArrives) {
    // The wait ends after 150 ms and the token comes after 600 ms, which leaves about 450 ms in
    // which the request is still pending but nobody waits for it.
    auto* challenge = challengeWith(providerScript(600), 150ms);
    ASSERT_TRUE(waitUntilLoaded(challenge));
    EXPECT_EQ(failureOf<TurnstileTimeout>(challenge, "register"), "Security verification timed out");
    EXPECT_TRUE(challenge->hasPendingRequest());
    EXPECT_EQ(failureOf<TurnstileError>(challenge, "register"), TurnstileChallenge::kNotReady);
    // At most 100 turns of 20 ms, about 2 seconds, well beyond the time the late token needs.
    for (int i = 0; i < 100 && challenge->hasPendingRequest(); ++i) {
        test::spinEventLoop(20ms);
    }
    // The late token finished the old request and went to nobody; a new proof is possible.
    EXPECT_FALSE(challenge->hasPendingRequest());
    auto next = challenge->proof(QStringLiteral("register_email"));
    // The script is still slower than the timeout, so this proof times out too. That is the
    // evidence wanted: a refused request would have thrown kNotReady instead.
    EXPECT_THROW(test::runTask(std::move(next)), TurnstileTimeout);
}

}  // namespace
