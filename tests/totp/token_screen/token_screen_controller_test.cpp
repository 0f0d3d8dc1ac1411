/*
 * Drives TokenScreenController through a harness with a scripted server, an in-memory store, a
 * scripted host, presenter and biometric prompt, and a clock that moves only when the test sets
 * h.nowMs. Storage and first answers are arranged before h.start(), because the start already runs
 * the first load and, when signed in without a binding, the automatic set-up. After that the tests
 * run the controller's tasks or change what it is told about tab, window and application, and
 * compare its state, the messages shown, the stored values and the number of requests. Work that
 * the controller starts by itself has no task to wait for, so h.settle() has to come before such
 * checks.
 */
#include "app/core/network/veltora_api_exception.h"
#include "app/totp/base32.h"
#include "app/totp/sentrel_setup_message_key.h"
#include "tests/support/run_task.h"
#include "tests/totp/token_screen/token_screen_harness.h"

#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using test::deviceAnswer;
using test::FakeBiometricPrompt;
using test::kBootstrapPath;
using test::kDeviceStatePath;
using test::kSecret;
using test::kSessionRefreshPath;
using test::serviceError;
using test::TokenScreenHarness;

// A body that cannot be read becomes an empty object, so a check on one of its fields fails
// instead of crashing.
QJsonObject bodyOf(const test::RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Computes the expected code with the app's own service at offset 0. The tests therefore check
// which moment and secret a code is made from, not the algorithm; a stored offset is checked by
// moving the time instead.
QString codeAt(qint64 msecs, const QString& secret = QString::fromLatin1(kSecret)) {
    return kTotpService.generate(QDateTime::fromMSecsSinceEpoch(msecs), secret, 0).code();
}

class TokenScreenControllerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no storage, request or message carries
    // over from one to the next.
    TokenScreenHarness h;
};

TEST_F(TokenScreenControllerTest, SignedOutFirstVisitAsksNothingAndEachReturnRefreshesSilently) {
    TokenScreenController& screen = h.start();
    EXPECT_EQ(screen.state().view(), TokenView::SignedOut);
    EXPECT_EQ(screen.state().bindingStatus, "SIGNED_OUT");
    // Showing the tab for the first time is part of the start and not a return to it, so not even
    // the host is asked for the key.
    EXPECT_EQ(h.keyRequests, 0) << "the first showing must not refresh";
    EXPECT_TRUE(h.server.requests().isEmpty());

    for (int visit = 1; visit <= 2; ++visit) {
        // Hiding the tab and showing it again makes one return, so the host has been asked for the
        // key once after the first round and twice after the second.
        screen.setInputs(screen.locale(), false);
        screen.setInputs(screen.locale(), true);
        h.settle();
        // The refresh makes sure the key exists, then fails without a session, and says nothing.
        EXPECT_EQ(h.keyRequests, visit);
        EXPECT_TRUE(h.presenter.messages.isEmpty());
        EXPECT_EQ(screen.state().view(), TokenView::SignedOut);
        EXPECT_FALSE(screen.state().refreshing);
    }
    EXPECT_TRUE(h.server.requests().isEmpty()) << "neither a device query nor a renewal without a session";
}

// The host is told only of changes. Shown at the start gives true, shown again gives nothing,
// hidden gives false and shown gives true; destroying the controller while the tab is shown gives
// the last false, without which the window would stay guarded after the screen is gone.
TEST_F(TokenScreenControllerTest, TheWindowIsGuardedExactlyWhileTheTabIsShownAndTheScreenLives) {
    TokenScreenController& screen = h.start(true);
    screen.setInputs(screen.locale(), true);
    screen.setInputs(screen.locale(), false);
    screen.setInputs(screen.locale(), true);
    h.controller.reset();
    h.settle();
    EXPECT_EQ(h.sensitiveCalls, (QList<bool>{true, false, true, false}));
}

TEST_F(TokenScreenControllerTest, TheAutomaticSetupRunsOnceAndAReplacementErrorOffersItsReference) {
    h.signIn();
    // Answers every set-up in the same way, so the request count alone shows how often one was
    // tried.
    h.server.respondAlways("POST", kBootstrapPath, serviceError(409, "device_replacement_required"));
    TokenScreenController& screen = h.start();

    EXPECT_EQ(h.requestsTo(kBootstrapPath), 1);
    EXPECT_EQ(screen.state().view(), TokenView::Setup);
    EXPECT_EQ(screen.state().setupMessageKey, "device_replacement_required");
    EXPECT_EQ(screen.state().setupErrorReference, "device_replacement_required");
    EXPECT_TRUE(screen.state().autoSetupTried);
    EXPECT_FALSE(screen.state().busy);
    EXPECT_TRUE(h.presenter.messages.isEmpty()) << "setup failures stay in the card";

    // Loading again finds the same situation, signed in and without a binding, but the automatic
    // set-up has been tried and must not run a second time by itself.
    test::runTask(screen.load());
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 1) << "the automatic setup is spent";

    // A refresh the user asks for is not held back by that flag: without a binding there is
    // nothing to refresh, so it runs the set-up.
    test::runTask(screen.refreshBinding());
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 2) << "pulling to refresh sets the device up again";
}

// One way for the automatic set-up to fail, with what the card must show for it.
struct SetupFailureCase {
    const char* name;
    // Runs after the sign-in and before the start, since the start is what triggers the set-up
    // that has to fail.
    std::function<void(TokenScreenHarness&)> arrange;
    const char* messageKey;
    const char* reference;
};

// GoogleTest finds this overload through the namespace of the type and prints the name when a case
// fails; otherwise it would print the bytes of the struct.
void PrintTo(const SetupFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenSetupFailureTest : public ::testing::TestWithParam<SetupFailureCase> {};

// The message and the reference are separate results. The message is chosen from the kind of
// failure, while the reference keeps the more exact code, so internal_error stays visible behind
// the general "service unavailable".
TEST_P(TokenScreenSetupFailureTest, TheCardShowsTheMappedMessageAndReference) {
    TokenScreenHarness h;
    h.signIn();
    GetParam().arrange(h);
    TokenScreenController& screen = h.start();
    EXPECT_EQ(screen.state().view(), TokenView::Setup);
    EXPECT_EQ(screen.state().setupMessageKey, QString::fromLatin1(GetParam().messageKey));
    EXPECT_EQ(screen.state().setupErrorReference, QString::fromLatin1(GetParam().reference));
    EXPECT_FALSE(screen.state().busy);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, TokenScreenSetupFailureTest,
    ::testing::Values(
        // A fresh key refused as well: the one replacement is spent and the card says so.
        SetupFailureCase{"KeyRevokedEvenAfterANewKey",
                         [](TokenScreenHarness& h) {
                             // Has to answer more than once: the set-up posts again with a new key
                             // after the first refusal, and that second refusal is the one the
                             // card reports.
                             h.server.respondAlways("POST", kBootstrapPath,
                                                    serviceError(409, "device_key_revoked"));
                         },
                         "device_key_revoked", "device_key_revoked"},
        SetupFailureCase{"InvalidDevice",
                         [](TokenScreenHarness& h) {
                             // One answer is enough, as this error is reported without another
                             // attempt.
                             h.server.enqueue("POST", kBootstrapPath,
                                              serviceError(400, "device_public_key_invalid"));
                         },
                         "device_setup_rejected", "device_public_key_invalid"},
        SetupFailureCase{"UnknownCode",
                         [](TokenScreenHarness& h) {
                             h.server.enqueue("POST", kBootstrapPath, serviceError(500, "internal_error"));
                         },
                         "sentrel_service_unavailable", "internal_error"},
        SetupFailureCase{"NoSecureHardware", [](TokenScreenHarness& h) { h.hostFails = true; },
                         "platform_security_unavailable", "platform_security_failed"},
        SetupFailureCase{"FrozenSecurityChip",
                         [](TokenScreenHarness& h) {
                             // The failure type selects the message. The reference stays
                             // platform_security_failed for all the host failures in this table,
                             // so only the message tells a frozen chip from a missing or a
                             // forbidden one.
                             h.hostFails = true;
                             h.hostFailure = QString::fromLatin1(security_protocol::kTpmTimeoutType);
                         },
                         "security_chip_not_answering", "platform_security_failed"},
        SetupFailureCase{"TpmThisUserMayNotOpen",
                         [](TokenScreenHarness& h) {
                             h.hostFails = true;
                             h.hostFailure = QString::fromLatin1(security_protocol::kTpmNotPermittedType);
                         },
                         "security_chip_not_permitted", "platform_security_failed"},
        SetupFailureCase{"NoTpm",
                         [](TokenScreenHarness& h) {
                             h.hostFails = true;
                             h.hostFailure = QString::fromLatin1(security_protocol::kTpmMissingType);
                         },
                         "security_chip_missing", "platform_security_failed"},
        SetupFailureCase{"AnswerWithoutStatus",
                         [](TokenScreenHarness& h) {
                             // Without a status the answer cannot be read as a device state. There
                             // is no error code from the service to show, so a fixed reference
                             // takes its place.
                             h.server.enqueue(
                                 "POST", kBootstrapPath,
                                 test::jsonAnswer({{"device_id", "dev-1"}, {"binding_code", "B"}}));
                         },
                         "sentrel_service_unavailable", "unexpected_setup_failure"},
        SetupFailureCase{"SessionStillRefusedAfterRenewal",
                         [](TokenScreenHarness& h) {
                             // Refuses the set-up both before and after the renewal below. The
                             // renewal itself succeeds, which shows that a second refusal ends the
                             // flow instead of starting another renewal.
                             h.server.respondAlways("POST", kBootstrapPath,
                                                    serviceError(401, "authentication_required"));
                             h.server.enqueue("POST", kSessionRefreshPath,
                                              test::jsonAnswer({{"session_token", "access-2"},
                                                                {"refresh_token", "refresh-2"}}));
                         },
                         "account_session_expired", "authentication_required"}),
    [](const ::testing::TestParamInfo<SetupFailureCase>& info) { return std::string(info.param.name); });

// The set-up is refused, the session is renewed, and the set-up is sent again without any action
// by the user.
TEST_F(TokenScreenControllerTest, AnExpiredSessionIsRenewedOnceAndTheSetupThenWaitsForTheBinding) {
    h.signIn();
    h.server.enqueue("POST", kBootstrapPath, serviceError(401, "authentication_required"));
    h.server.enqueue("POST", kSessionRefreshPath,
                     test::jsonAnswer({{"session_token", "access-2"}, {"refresh_token", "refresh-2"}}));
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND"));
    TokenScreenController& screen = h.start();

    EXPECT_EQ(h.requestsTo(kSessionRefreshPath), 1);
    const auto setups = h.server.requests("POST", kBootstrapPath);
    ASSERT_EQ(setups.size(), 2);
    // The second request must carry the token from the renewal; with the old one it would be
    // refused again.
    EXPECT_EQ(setups.at(1).header("Authorization"), "Bearer access-2");
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
    EXPECT_EQ(screen.state().bindingCode, "BIND-7788");
    EXPECT_EQ(screen.state().bindingStatus, "PENDING_BIND");
    // The first refusal was cured, so no trace of it may stay on the card.
    EXPECT_FALSE(screen.state().setupMessageKey);
}

// The polls are limited for the whole life of the screen and not for each visit, so that a binding
// nobody completes does not keep asking the service.
TEST_F(TokenScreenControllerTest, FifteenPollsWhileShownThenNoneForTheLifeOfTheScreen) {
    h.signIn();
    h.storeBinding("PENDING_BIND");
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("PENDING_BIND"));
    TokenScreenController& screen = h.start();

    screen.setInputs(screen.locale(), false);
    // Called directly while the tab is hidden, as the timer would call it: no request is sent and
    // none of the allowed polls is used up.
    for (int i = 0; i < 5; ++i) {
        test::runTask(screen.scheduledBindingRefresh());
    }
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 0);
    EXPECT_EQ(screen.state().pollCount, 0) << "another tab shown: no polls are spent";

    // Coming back to the tab refreshes once by itself, which is not a poll.
    screen.setInputs(screen.locale(), true);
    h.settle();
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 1);
    // Twenty calls are more than the limit, so the last ones must send nothing. With a limit of 15
    // the total is 1 + 15 = 16 requests, the one being the refresh on coming back.
    for (int i = 0; i < 20; ++i) {
        test::runTask(screen.scheduledBindingRefresh());
    }
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 1 + TokenScreenController::kMaxPolls);
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
}

TEST_F(TokenScreenControllerTest, ThePollTimerAsksEveryIntervalAndStopsAfterFifteen) {
    h.signIn();
    h.storeBinding("PENDING_BIND");
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("PENDING_BIND"));
    // A copy of the harness's timing with only the poll interval shortened, so the real timer can
    // reach the limit within the test.
    TokenScreenTiming timing = h.timing();
    timing.pollInterval = 15ms;
    h.start(true, timing);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.requestsTo(kDeviceStatePath) >= TokenScreenController::kMaxPolls; }, 10000));
    // At 15 ms an interval, 200 ms leaves room for some thirteen more polls, so a timer that
    // failed to stop would be noticed here.
    QTest::qWait(200);
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), TokenScreenController::kMaxPolls);
    // Spaced by the timer, not fired back to back. One pair can arrive close together when the
    // machine delays a request, so only the whole span is bounded (coarse timers fire ~5 % early).
    const auto polls = h.server.requests("GET", kDeviceStatePath);
    ASSERT_EQ(polls.size(), TokenScreenController::kMaxPolls);
    // Fifteen polls have fourteen gaps. One gap is given away for a delayed request and a tenth
    // for early timers: 13 × 15 ms × 9 / 10 is about 175 ms, which polls sent back to back would
    // not reach.
    EXPECT_GE(polls.last().arrivedAt - polls.first().arrivedAt,
              (TokenScreenController::kMaxPolls - 2) * timing.pollInterval * 9 / 10);
}

// Only one state request may be open at a time, and a poll that could not run must not use up one
// of the limited number.
TEST_F(TokenScreenControllerTest, APollDueWhileARefreshRunsIsSkippedAndNotCounted) {
    h.signIn();
    h.storeBinding("PENDING_BIND");
    test::ScriptedResponse slow = deviceAnswer("PENDING_BIND");
    // Holds the answer back long enough for the poll to fall due while the refresh is still
    // waiting.
    slow.delayBeforeHead = 300ms;
    h.server.enqueue("GET", kDeviceStatePath, slow);
    TokenScreenController& screen = h.start();

    // The task runs up to its first wait as soon as it is called, which is why the refreshing flag
    // can be checked on the next line. It is kept and finished further down.
    auto running = screen.refreshBinding();
    ASSERT_TRUE(screen.state().refreshing);
    test::runTask(screen.scheduledBindingRefresh());
    EXPECT_EQ(screen.state().pollCount, 0);
    test::runTask(std::move(running));
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 1);
    // Both flags have to be cleared at the end of the refresh; one left set would go on blocking
    // later work.
    EXPECT_FALSE(screen.state().refreshing);
    EXPECT_FALSE(screen.state().busy);
}

// The poll itself brings the secret, so the step from waiting to the code needs neither a reload
// nor any action by the user.
TEST_F(TokenScreenControllerTest, APollThatFindsTheBindingActiveShowsTheCodeOfThisMoment) {
    h.signIn();
    h.storeBinding("PENDING_BIND");
    h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    TokenScreenController& screen = h.start();
    ASSERT_EQ(screen.state().view(), TokenView::Waiting);

    test::runTask(screen.scheduledBindingRefresh());
    EXPECT_EQ(screen.state().view(), TokenView::Code);
    EXPECT_EQ(screen.state().bindingStatus, "ACTIVE");
    // An ASSERT, because the snapshot is dereferenced below.
    ASSERT_TRUE(screen.state().snapshot);
    EXPECT_EQ(screen.state().snapshot->code(), codeAt(test::kNowMs));
    // A step lasts 60 seconds and kNowMs lies 20 seconds into one, which leaves 40.
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 40);
}

// Works without a session: the code needs only what is stored.
TEST_F(TokenScreenControllerTest, TheStoredOffsetMovesTheCode) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kServerTimeOffsetSeconds, "60");
    TokenScreenController& screen = h.start();
    ASSERT_TRUE(screen.state().snapshot);
    EXPECT_EQ(screen.state().snapshot->code(), codeAt(test::kNowMs + 60'000));
    // The offset of 60 seconds is exactly one step, so the code is that of the next step while the
    // remaining time stays at 40. Only the code can show that the offset was used.
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 40);
}

// The tick comes once a second for as long as the code is shown, so it works from the secret
// already loaded. Going to the store each time would put a keyring call on every tick.
TEST_F(TokenScreenControllerTest, TheTickReadsNothingFromTheStoreAndSignalsOnlyTheCode) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenController& screen = h.start();
    ASSERT_EQ(screen.state().view(), TokenView::Code);
    QSignalSpy changed(&screen, &TokenScreenController::changed);
    QSignalSpy codeChanged(&screen, &TokenScreenController::codeChanged);
    // Forgets the reads of the first load, so that only calls made by the ticks are counted.
    h.storage.clearCalls();

    test::runTask(screen.update());
    EXPECT_EQ(codeChanged.size(), 0) << "the same second draws nothing";
    // Each turn moves the clock by one second and ticks once, which gives 25 signals. The clock
    // stays within the same step, so the remaining time falls from 40 to 40 - 25 = 15.
    for (int second = 1; second <= 25; ++second) {
        h.nowMs = test::kNowMs + second * 1000;
        test::runTask(screen.update());
    }
    EXPECT_EQ(screen.state().snapshot->code(), codeAt(test::kNowMs + 25'000));
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 15);
    EXPECT_EQ(codeChanged.size(), 25);
    // There are two signals so that a listener need not rebuild the view for each second:
    // codeChanged covers the code and its countdown, changed covers everything that can select
    // another view.
    EXPECT_EQ(changed.size(), 0) << "a tick never chooses another view";
    EXPECT_TRUE(h.storage.calls().empty());
}

// Hiding stops the ticking without dropping the snapshot. The old value therefore stands until the
// tab is shown again, and is then brought up to date at once.
TEST_F(TokenScreenControllerTest, WhileNotShownTheTickStopsAndCatchesUpOnceWhenShownAgain) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenTiming timing = h.timing();
    // Ticks far faster than the clock moves, so a tick that went on while hidden would show itself
    // within the wait below.
    timing.tickInterval = 20ms;
    TokenScreenController& screen = h.start(true, timing);
    ASSERT_TRUE(screen.state().snapshot);
    QSignalSpy codeChanged(&screen, &TokenScreenController::codeChanged);

    screen.setShown(false);
    h.nowMs = test::kNowMs + 5'000;
    // Seven intervals of 20 ms fit into this wait, and the clock has moved by five seconds, so a
    // running tick would have had something to report.
    QTest::qWait(150);
    EXPECT_EQ(codeChanged.size(), 0);
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 40);

    screen.setShown(true);
    h.settle(30ms);
    // 40 - 5 = 35: taken from the clock, not counted from the number of missed ticks.
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 35);
    EXPECT_EQ(codeChanged.size(), 1) << "one catch-up, then nothing while the clock stands";
}

// Here the timer does the work and not a direct call to update(): moving the clock is enough for a
// later tick to find the new step.
TEST_F(TokenScreenControllerTest, TheTickFollowsTheClockIntoTheNextStep) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenTiming timing = h.timing();
    timing.tickInterval = 20ms;
    TokenScreenController& screen = h.start(true, timing);
    ASSERT_TRUE(screen.state().snapshot);
    EXPECT_EQ(screen.state().snapshot->secondsRemaining(), 40);

    h.nowMs = test::kNowMs + 40'000;  // the first second of the next step
    // The last second of a step shows 1 and the first second of the next shows 60 again; 0 is not
    // a value to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state().snapshot->secondsRemaining() == 60; }, 2000));
    EXPECT_EQ(screen.state().snapshot->code(), codeAt(test::kNowMs + 40'000));
    EXPECT_NE(screen.state().snapshot->code(), codeAt(test::kNowMs));
}

// A stored secret that is not Base32 gives no code: the set-up card says so and offers to set the
// device up again, which brings a readable secret; a refresh does not blame the service for it.
TEST_F(TokenScreenControllerTest, ASecretThatIsNotBase32IsToldAndASetUpReplacesIt) {
    h.signIn();
    h.storeBinding("ACTIVE", QStringLiteral("NOT-BASE32-0189"));
    // Switched on so that the missing prompt below means something; without it no prompt would be
    // expected anyway.
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    TokenScreenController& screen = h.start();
    EXPECT_EQ(screen.state().view(), TokenView::Setup);
    EXPECT_TRUE(screen.state().secretUnreadable);
    EXPECT_TRUE(h.prompt.reasons.isEmpty()) << "no fingerprint asked for a code that cannot be made";
    // The timer may still call update() while there is no snapshot, so the call has to end without
    // an error.
    EXPECT_NO_THROW(test::runTask(screen.update()));

    // An active state without a secret. The stored text stays as it is, still unreadable, and the
    // refresh itself counts as a success.
    h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE"));
    test::runTask(screen.refreshBindingState(RefreshMode::UserStarted));
    EXPECT_TRUE(h.presenter.messages.isEmpty()) << "the service is not at fault";
    EXPECT_EQ(h.storage.value(vault_keys::kTotpSecret), "NOT-BASE32-0189") << "nothing is deleted unasked";

    // This answer does bring a secret that decodes. It replaces the stored one, which clears the
    // flag and leads on to the code view.
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    test::runTask(screen.bootstrapSignedInDevice());
    EXPECT_FALSE(screen.state().secretUnreadable);
    EXPECT_EQ(screen.state().view(), TokenView::Code);
}

// A fault of this computer is named for what it is, not as the service being unavailable.
TEST_F(TokenScreenControllerTest, ALocalFaultDuringARefreshShowsItsOwnMessage) {
    struct Case {
        const char* name;
        std::function<void(TokenScreenHarness&)> arrange;
        QString message;
    };
    const Case cases[] = {
        {"the keyring refuses the secret",
         [](TokenScreenHarness& h) {
             h.storeBinding("PENDING_BIND");
             // The service answers well, but writing the secret fails. The message must point at
             // the store of this computer.
             h.storage.failOn(test::StorageOperation::Write, vault_keys::kTotpSecret);
             h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
         },
         "vault_unavailable"},
        {"a service failure stays the service's",
         [](TokenScreenHarness& h) {
             h.storeBinding("PENDING_BIND");
             h.server.enqueue("GET", kDeviceStatePath, serviceError(500, "internal_error"));
         },
         "sentrel_service_unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an untouched store and server, so it gets its own harness, which hides
        // the fixture's h inside the loop.
        TokenScreenHarness h;
        h.signIn();
        c.arrange(h);
        TokenScreenController& screen = h.start();
        // Only what the refresh below shows is compared, not what the start may have shown.
        h.presenter.messages.clear();
        test::runTask(screen.refreshBindingState(RefreshMode::UserStarted));
        EXPECT_EQ(h.presenter.messages, QStringList{c.message});
        EXPECT_FALSE(screen.state().busy);
    }
}

// The mode decides whether a failure is shown to the user; the expected messages are empty where
// it must stay silent.
struct RenewalCase {
    const char* name;
    RefreshMode mode;
    bool renewalSucceeds;
    QStringList messages;
};

void PrintTo(const RenewalCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenRenewalTest : public ::testing::TestWithParam<RenewalCase> {};

TEST_P(TokenScreenRenewalTest, ARefusedSessionIsRenewedOnceAndOnlyAUserRefreshReportsFailure) {
    const RenewalCase& c = GetParam();
    TokenScreenHarness h;
    h.signIn();
    h.storeBinding("PENDING_BIND");
    // Started before the answers are queued, so that they are left for the refresh under test.
    // With a pending binding stored the start asks for no device state.
    TokenScreenController& screen = h.start();

    h.server.enqueue("GET", kDeviceStatePath, serviceError(401, "authentication_required"));
    if (c.renewalSucceeds) {
        h.server.enqueue("POST", kSessionRefreshPath,
                         test::jsonAnswer({{"session_token", "access-2"}, {"refresh_token", "refresh-2"}}));
        // The renewed session asks for the state once more, hence two state requests when the
        // renewal succeeds and one when it does not.
        h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    } else {
        h.server.enqueue("POST", kSessionRefreshPath, serviceError(401, "refresh_token_invalid"));
    }
    test::runTask(screen.refreshBindingState(c.mode));

    EXPECT_EQ(h.requestsTo(kSessionRefreshPath), 1);
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), c.renewalSucceeds ? 2 : 1);
    // A cured refusal is not mentioned even to a user who started the refresh. An uncured one is
    // reported only in that case.
    EXPECT_EQ(h.presenter.messages, c.messages);
    // Without a new session nothing is known about the device, so the pending binding stays on
    // show as it was.
    EXPECT_EQ(screen.state().view(), c.renewalSucceeds ? TokenView::Code : TokenView::Waiting);
    EXPECT_FALSE(screen.state().busy);
    EXPECT_FALSE(screen.state().refreshing);
}

INSTANTIATE_TEST_SUITE_P(
    Renewal, TokenScreenRenewalTest,
    ::testing::Values(
        RenewalCase{"UserRefreshCured", RefreshMode::UserStarted, true, {}},
        RenewalCase{"UserRefreshNotCured", RefreshMode::UserStarted, false, {"account_session_expired"}},
        RenewalCase{"SilentRefreshNotCured", RefreshMode::Silent, false, {}}),
    [](const ::testing::TestParamInfo<RenewalCase>& info) { return std::string(info.param.name); });

// The mode is the only difference between the cases: the outcome must be the same for both.
struct UnknownDeviceCase {
    const char* name;
    RefreshMode mode;
};

void PrintTo(const UnknownDeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenUnknownDeviceTest : public ::testing::TestWithParam<UnknownDeviceCase> {};

TEST_P(TokenScreenUnknownDeviceTest, AnUnknownDeviceClearsTheBindingAndSetsTheDeviceUpAgain) {
    TokenScreenHarness h;
    h.signIn();
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    // The offset belongs to the binding that is about to be cleared. If it stayed, it would shift
    // the codes of the next one.
    h.storage.set(vault_keys::kServerTimeOffsetSeconds, "-30");
    TokenScreenController& screen = h.start();
    ASSERT_EQ(screen.state().view(), TokenView::Code);

    h.server.enqueue("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    // Another device id and no secret, so the new state can be told from the old one and leads to
    // the waiting view.
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-2"));
    test::runTask(screen.refreshBindingState(GetParam().mode));

    EXPECT_FALSE(h.storage.contains(vault_keys::kTotpSecret));
    EXPECT_FALSE(h.storage.contains(vault_keys::kTotpBindingId));
    EXPECT_FALSE(h.storage.contains(vault_keys::kServerTimeOffsetSeconds));
    // The refresh runs the set-up itself, as part of the same task.
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 1) << "the automatic setup had not run in this screen";
    EXPECT_EQ(h.storage.value(vault_keys::kDeviceId), "dev-2");
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
    // The code of the dropped binding must leave the state together with the secret it was made
    // from.
    EXPECT_FALSE(screen.state().snapshot);
    EXPECT_TRUE(h.presenter.messages.isEmpty());
    EXPECT_FALSE(screen.state().busy);
    EXPECT_FALSE(screen.state().refreshing);
}

INSTANTIATE_TEST_SUITE_P(Refreshes, TokenScreenUnknownDeviceTest,
                         ::testing::Values(UnknownDeviceCase{"Silent", RefreshMode::Silent},
                                           UnknownDeviceCase{"UserStarted", RefreshMode::UserStarted}),
                         [](const ::testing::TestParamInfo<UnknownDeviceCase>& info) {
                             return std::string(info.param.name);
                         });

// The device set up by this very screen is dropped by the service: the screen sets it up again by
// itself rather than show a set-up that nothing runs.
TEST_F(TokenScreenControllerTest, ABindingTheServiceDroppedIsSetUpAgainEvenAfterTheFirstAutomaticSetUp) {
    h.signIn();
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-1"));
    TokenScreenController& screen = h.start();
    // The start has used up the automatic set-up, so the second one below cannot come from the
    // usual first-load rule.
    ASSERT_TRUE(screen.state().autoSetupTried);
    ASSERT_EQ(screen.state().view(), TokenView::Waiting);

    h.server.enqueue("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-2"));
    // The service no longer knows dev-1, and the binding is cleared. The loss of the binding
    // allows one more set-up even though the flag was already set.
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    h.settle();
    // One set-up at the start and one after the binding was dropped.
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 2);
    EXPECT_EQ(h.storage.value(vault_keys::kDeviceId), "dev-2");
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
}

// "device not found" speaks for the signed-in account only. A secret issued to another account,
// or to an account nobody recorded, is that user's only authenticator: it stays.
struct KeptSecretCase {
    const char* name;
    // The account recorded as the owner of the stored token. With nullopt no record exists, which
    // is a state of its own and not the same as another account.
    std::optional<QString> boundAccount;
    RefreshMode mode;
    QStringList messages;
};

void PrintTo(const KeptSecretCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenKeptSecretTest : public ::testing::TestWithParam<KeptSecretCase> {};

TEST_P(TokenScreenKeptSecretTest, AnotherAccountsViewOfTheDeviceNeverDeletesTheSecret) {
    const KeptSecretCase& c = GetParam();
    TokenScreenHarness h;
    // The signed-in account is "bound"; the lines below make the stored token belong to "demo" or
    // to nobody known.
    h.signIn(QStringLiteral("bound"));
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    if (c.boundAccount) {
        h.storage.set(vault_keys::kBoundAccount, *c.boundAccount);
    } else {
        h.storage.erase(vault_keys::kBoundAccount);
    }
    // Answers every state request in this way, so a load or a refresh that asks again gets no
    // chance of a kinder answer.
    h.server.respondAlways("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    TokenScreenController& screen = h.start();

    test::runTask(screen.refreshBindingState(c.mode));
    h.settle();

    EXPECT_EQ(h.storage.value(vault_keys::kTotpSecret), QString::fromLatin1(kSecret));
    EXPECT_EQ(h.storage.value(vault_keys::kDeviceId), "dev-1");
    // The missing record stays missing as well: the token must not be taken over quietly for the
    // signed-in account.
    EXPECT_EQ(h.storage.value(vault_keys::kBoundAccount), c.boundAccount);
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 0) << "no set-up for the signed-in account over the kept token";
    // The kept token goes on giving codes, since those need no answer from the service.
    EXPECT_EQ(screen.state().view(), TokenView::Code);
    EXPECT_EQ(h.presenter.messages, c.messages);
    // Exactly one of the two flags is set, depending on whether an owner is recorded. The flag
    // decides which of the two removals is on offer.
    EXPECT_EQ(screen.state().otherAccountBinding, c.boundAccount.has_value());
    EXPECT_EQ(screen.state().unrecognisedBinding, !c.boundAccount.has_value());
    EXPECT_TRUE(h.presenter.removalsAsked.isEmpty()) << "removal is offered, never started";
}

// The silent case shows no message, while the state flags are checked in all three; the tab can
// therefore explain itself without interrupting the user.
INSTANTIATE_TEST_SUITE_P(
    Refreshes, TokenScreenKeptSecretTest,
    ::testing::Values(KeptSecretCase{"OtherAccountSilent", QStringLiteral("demo"), RefreshMode::Silent, {}},
                      KeptSecretCase{"OtherAccountUserStarted",
                                     QStringLiteral("demo"),
                                     RefreshMode::UserStarted,
                                     {"token_other_account"}},
                      KeptSecretCase{"UnrecordedAccount",
                                     std::nullopt,
                                     RefreshMode::UserStarted,
                                     {"token_not_recognised"}}),
    [](const ::testing::TestParamInfo<KeptSecretCase>& info) { return std::string(info.param.name); });

// A token is taken off this computer only after the user confirms it; declined, every stored value
// stays as it was, byte for byte. Confirmed, the device is set up for the signed-in account.
struct RemovalCase {
    const char* name;
    // Selects the operation under test; the other one is called first to show that it does nothing
    // here.
    TokenRemoval removal;
    QString signedIn;
    std::optional<QString> owner;
    // What the confirmation may show of the owner: "demo" becomes "d***", and without a recorded
    // owner it is just "***".
    QString maskedOwner;
    // How often the host is asked to delete the device key after the confirmation: once for
    // another account's token, not at all for one whose owner is unknown.
    int keysDeleted;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenRemovalTest : public ::testing::TestWithParam<RemovalCase> {};

// Runs the same removal twice in one screen, first declined and then confirmed, so the second half
// also shows that declining leaves the offer standing.
TEST_P(TokenScreenRemovalTest, OnlyAConfirmedRemovalTakesTheTokenOffThisComputer) {
    const RemovalCase& c = GetParam();
    TokenScreenHarness h;
    h.signIn(c.signedIn);
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    if (c.owner) {
        h.storage.set(vault_keys::kBoundAccount, *c.owner);
    } else {
        h.storage.erase(vault_keys::kBoundAccount);
    }
    // Both answers stand for the whole test, because a set-up that came too early has to succeed
    // and be counted, not fail for want of an answer.
    h.server.respondAlways("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    h.server.respondAlways("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-2"));
    TokenScreenController& screen = h.start();
    // The refresh that meets "device not found" is what puts the removal on offer. The token
    // itself is kept at this point.
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    h.settle();
    const auto remove = [&] {
        return c.removal == TokenRemoval::OtherAccount ? screen.replaceOtherAccountsToken()
                                                       : screen.removeUnrecognisedToken();
    };
    // The other removal is not on offer and asks nothing.
    test::runTask(c.removal == TokenRemoval::OtherAccount ? screen.removeUnrecognisedToken()
                                                          : screen.replaceOtherAccountsToken());
    EXPECT_TRUE(h.presenter.removalsAsked.isEmpty());

    // Copies every stored key with its value. Comparing the two maps later finds added and missing
    // keys as well as changed values.
    std::map<QString, std::optional<QString>> before;
    for (const QString& key : h.storage.keys()) {
        before[key] = h.storage.value(key);
    }
    // The presenter answers the question with no. The question must still have been asked, once,
    // with the right kind and the masked owner.
    h.presenter.confirmRemovals = false;
    test::runTask(remove());
    h.settle();
    ASSERT_EQ(h.presenter.removalsAsked.size(), 1);
    EXPECT_EQ(h.presenter.removalsAsked.first().first, c.removal);
    EXPECT_EQ(h.presenter.removalsAsked.first().second, c.maskedOwner);
    std::map<QString, std::optional<QString>> after;
    for (const QString& key : h.storage.keys()) {
        after[key] = h.storage.value(key);
    }
    EXPECT_EQ(after, before) << "declined: nothing stored changes";
    EXPECT_EQ(h.storage.value(vault_keys::kTotpSecret)->toUtf8(), QByteArray(kSecret));
    EXPECT_EQ(h.keysDeleted, 0);
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 0);
    EXPECT_EQ(screen.state().view(), TokenView::Code);

    // The same call with the answer yes: the secret goes and a single set-up registers the device.
    h.presenter.confirmRemovals = true;
    test::runTask(remove());
    h.settle();
    EXPECT_FALSE(h.storage.contains(vault_keys::kTotpSecret));
    EXPECT_EQ(h.keysDeleted, c.keysDeleted) << "another account's device keeps its key only at the service";
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 1);
    EXPECT_EQ(h.storage.value(vault_keys::kDeviceId), "dev-2");
    // The new binding belongs to the account that is signed in now, whoever owned the old one.
    EXPECT_EQ(h.storage.value(vault_keys::kBoundAccount), c.signedIn);
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
    EXPECT_FALSE(screen.state().otherAccountBinding || screen.state().unrecognisedBinding);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, TokenScreenRemovalTest,
    ::testing::Values(RemovalCase{"NoLongerRecognised", TokenRemoval::Unrecognised, QStringLiteral("bound"),
                                  std::nullopt, QStringLiteral("***"), 0},
                      RemovalCase{"AnotherAccounts", TokenRemoval::OtherAccount, QStringLiteral("newcomer"),
                                  QStringLiteral("demo"), QStringLiteral("d***"), 1}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// A session from before its account was recorded: an active device state is the service saying the
// token is the signed-in account's, which it names; a later "device not found" is then that
// account's own and lets the token go.
TEST_F(TokenScreenControllerTest, AnActiveStateRecordsTheOwnerTheSessionNeverNamed) {
    h.signIn(QStringLiteral("demo"));
    // Takes the account out of both records, the session's here and the token's below, so nothing
    // stored says who is signed in or whose token this is.
    h.storage.erase(vault_keys::kSessionAccount);
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.storage.erase(vault_keys::kBoundAccount);
    h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    // Names the signed-in account, which the device state alone does not do.
    h.server.respondAlways("GET", "/api/account/management/profile",
                           test::jsonAnswer({{"username", "demo"}}));
    TokenScreenController& screen = h.start();
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    h.settle();
    // Both records are filled from the one profile answer, so later comparisons have a name on
    // either side.
    EXPECT_EQ(h.storage.value(vault_keys::kBoundAccount), "demo");
    EXPECT_EQ(h.storage.value(vault_keys::kSessionAccount), "demo");
    EXPECT_FALSE(screen.state().otherAccountBinding || screen.state().unrecognisedBinding);

    // Now the recorded owner and the session's account agree. The answer that would have left a
    // token of unknown owner in place clears it this time.
    h.server.enqueue("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    h.server.respondAlways("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-2"));
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    h.settle();
    EXPECT_FALSE(h.storage.contains(vault_keys::kTotpSecret)) << "the owner's own device is gone";
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
}

// One click on "refresh" with the binding as it was asks nothing of the keyring: a locked keyring
// would otherwise prompt for each value written back unchanged.
TEST_F(TokenScreenControllerTest, ARefreshThatFindsTheBindingAsItWasWritesNothing) {
    h.signIn();
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    TokenScreenController& screen = h.start();
    // A first refresh lets the controller write whatever is not recorded yet, so that the second
    // one really finds everything as it was.
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    h.settle();
    h.storage.clearCalls();
    test::runTask(screen.refreshBinding());
    h.settle();
    // The silent refresh and the click: the service was asked both times, so the missing store
    // calls do not come from a skipped refresh.
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 2);
    // Reads count as well: the comparison has to work from values already held in memory.
    EXPECT_TRUE(h.storage.calls().empty()) << h.storage.calls().size() << " keyring calls";
    EXPECT_TRUE(h.presenter.messages.isEmpty());
}

// The session says "DEMO" and the token's record says "demo". An exact comparison would take the
// owner for a stranger and keep a token that the service has dropped.
TEST_F(TokenScreenControllerTest, TheOwnerIsRecognisedWhateverTheCaseOfTheName) {
    h.signIn(QStringLiteral("DEMO"));
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret), QStringLiteral("demo"));
    TokenScreenController& screen = h.start();
    EXPECT_FALSE(screen.state().otherAccountBinding);
    h.server.enqueue("GET", kDeviceStatePath, serviceError(404, "device_not_found"));
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-2"));
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    EXPECT_FALSE(h.storage.contains(vault_keys::kTotpSecret)) << "the owner's own device is gone";
}

// The key item is lost while a binding is held: the refresh makes no new key, the secret stays
// and the tab says why it no longer refreshes.
TEST_F(TokenScreenControllerTest, ALostDeviceKeyIsToldAndTheSecretStays) {
    h.signIn();
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    // The host reports that the key is gone, and a refresh may not have a new one made.
    h.keyMissing = true;
    TokenScreenController& screen = h.start();
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    EXPECT_TRUE(h.presenter.messages.isEmpty());
    // The silent refresh shows no message but leaves the reason in the state, from where the tab
    // can show it for as long as it holds.
    EXPECT_EQ(screen.state().keptBindingNoticeKey(), QString("device_key_missing"));
    test::runTask(screen.refreshBindingState(RefreshMode::UserStarted));
    EXPECT_EQ(h.presenter.messages, QStringList{"device_key_missing"});

    // Without the key there is nothing to name the device by, so neither refresh reaches the
    // service.
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), 0);
    EXPECT_EQ(h.storage.value(vault_keys::kTotpSecret), QString::fromLatin1(kSecret));
    EXPECT_EQ(h.storage.value(vault_keys::kDeviceId), "dev-1");
    // The code depends on the secret alone, so losing the device key does not take it away.
    EXPECT_EQ(screen.state().view(), TokenView::Code);
}

// The service ends the sign-in while the device is set up: the app signs out, and the tab says the
// session has expired and offers sign-in instead of a raw refusal.
TEST_F(TokenScreenControllerTest, ARefusedRenewalDuringTheSetUpSignsOutAndSaysSo) {
    h.signIn();
    h.server.enqueue("POST", kBootstrapPath, serviceError(401, "authentication_required"));
    // The renewal is refused, which ends the session for good. That differs from the table above,
    // where the renewal succeeds and the set-up fails all the same.
    h.server.enqueue("POST", kSessionRefreshPath, serviceError(401, "refresh_token_invalid"));
    TokenScreenController& screen = h.start();
    h.settle();
    EXPECT_FALSE(h.storage.contains(vault_keys::kAccessToken));
    // Both tokens have to go: a refresh token left behind would bring the same refusal at the next
    // attempt.
    EXPECT_FALSE(h.storage.contains(vault_keys::kRefreshToken));
    EXPECT_EQ(screen.state().view(), TokenView::SignedOut);
    // Tells this signed-out view from the ordinary one, where the user signed out or was never
    // signed in.
    EXPECT_TRUE(screen.state().sessionEnded);
    EXPECT_FALSE(screen.state().busy);
}

// The service ends the sign-in while another screen renews it: the tab, signed out, says so too,
// until the user signs out or in.
TEST_F(TokenScreenControllerTest, ASessionEndedOnAnotherScreenIsToldOnTheTab) {
    h.signIn();
    // A set-up that fails for a reason unrelated to the session, so the screen stays signed in and
    // the session can end elsewhere.
    h.server.enqueue("POST", kBootstrapPath, serviceError(409, "device_replacement_required"));
    TokenScreenController& screen = h.start();
    ASSERT_FALSE(screen.state().sessionEnded);
    h.server.enqueue("POST", kSessionRefreshPath, serviceError(401, "refresh_token_invalid"));
    // Called on the shared auth object, as another screen would do. The exception goes to that
    // caller; the tab has to learn of the end without having asked for anything.
    EXPECT_THROW(test::runTask(h.auth.refreshSentrelSession()), VeltoraApiException);
    h.settle();
    EXPECT_EQ(screen.state().view(), TokenView::SignedOut);
    EXPECT_TRUE(screen.state().sessionEnded);

    h.server.enqueue("POST", "/api/account/logout", test::jsonAnswer({}));
    try {
        test::runTask(h.auth.logout());
    } catch (const VeltoraApiException&) {
        // Signed out already: the service's answer does not matter here.
    }
    h.settle();
    // A sign-out by the user is no session that ended by surprise, so the notice goes.
    EXPECT_FALSE(screen.state().sessionEnded);
}

// A sign-in or a sign-out anywhere in the app brings the tab to the new account's state; each
// signed-in account gets its own automatic set-up.
TEST_F(TokenScreenControllerTest, TheTabFollowsSignInsAndSignOutsMadeElsewhere) {
    h.signIn();
    h.server.enqueue("POST", kBootstrapPath, serviceError(409, "device_replacement_required"));
    TokenScreenController& screen = h.start();
    // The first account's failure is on the card, so its removal after the sign-out can be seen.
    ASSERT_EQ(screen.state().setupMessageKey, QString("device_replacement_required"));

    h.server.enqueue("POST", "/api/account/logout", test::jsonAnswer({}));
    test::runTask(h.auth.logout());
    h.settle();
    EXPECT_EQ(screen.state().view(), TokenView::SignedOut);
    EXPECT_FALSE(screen.state().setupMessageKey) << "the last account's failure is not the next one's";

    // Another user name than before, which lets the bound account at the end show whose set-up was
    // run.
    h.server.enqueue("POST", "/api/account/login",
                     test::jsonAnswer({{"status", "authenticated"},
                                       {"session_token", "access-9"},
                                       {"refresh_token", "refresh-9"},
                                       {"username", "newcomer"}}));
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND", std::nullopt, "dev-5"));
    test::runTask(h.auth.requestSentrelLogin("newcomer", "pw"));
    h.settle();
    // One set-up for the first account and one for the new one: the sign-in makes the automatic
    // set-up available again.
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 2) << "the new account's own automatic set-up";
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
    EXPECT_EQ(h.storage.value(vault_keys::kBoundAccount), "newcomer");
    // The sign-in came from elsewhere, and the tab opened no login page of its own.
    EXPECT_EQ(h.presenter.loginsOpened, 0);
}

// Coming back to the app, or to the tab once a page that covered it closes (the in-app browser where
// the binding code was entered), asks about a pending binding also without a secret, so a binding
// made on the website once the fifteen polls are spent is still found.
enum class WayBack { App, UncoveredTab };

// Takes the harness from the other fixture and adds the parameter, because TEST_P needs a class
// that offers both.
class TokenScreenWayBackTest : public TokenScreenControllerTest,
                               public ::testing::WithParamInterface<WayBack> {};

TEST_P(TokenScreenWayBackTest, ComingBackFindsAWebsiteBindingAfterThePollsAreSpent) {
    h.signIn();
    h.storeBinding("PENDING_BIND");
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("PENDING_BIND"));
    TokenScreenController& screen = h.start();
    // Two calls more than the limit, so the polls are certainly spent and a later request cannot
    // be one of them.
    for (int i = 0; i < TokenScreenController::kMaxPolls + 2; ++i) {
        test::runTask(screen.scheduledBindingRefresh());
    }
    // The count so far is the base for the checks below, which keeps them independent of the exact
    // number of polls.
    const qsizetype asked = h.requestsTo(kDeviceStatePath);
    // Stands for the user completing the binding on the website: from here on the service reports
    // it as active.
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    if (GetParam() == WayBack::App) {
        screen.handleApplicationState(Qt::ApplicationInactive);
        screen.handleApplicationState(Qt::ApplicationActive);
    } else {
        screen.setShown(false);
        h.settle();
        EXPECT_EQ(h.requestsTo(kDeviceStatePath), asked) << "a covered tab asks nothing";
        screen.setShown(true);
    }
    h.settle();
    // Exactly one request more: coming back asks once, outside the limit on polls.
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), asked + 1);
    EXPECT_EQ(screen.state().bindingStatus, "ACTIVE");
    EXPECT_EQ(screen.state().view(), TokenView::Code);

    // Once bound, showing the tab again only redraws the code.
    screen.setShown(false);
    screen.setShown(true);
    h.settle();
    EXPECT_EQ(h.requestsTo(kDeviceStatePath), asked + 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, TokenScreenWayBackTest, ::testing::Values(WayBack::App, WayBack::UncoveredTab),
                         [](const ::testing::TestParamInfo<WayBack>& info) {
                             return info.param == WayBack::App ? std::string("ReturnToTheApp")
                                                               : std::string("PageOverTheTabClosed");
                         });

// With biometric unlock on, one passed check holds until the app is left: polls and refreshes of
// a pending binding that carries its secret do not hide the code or ask again, and one return to
// the app asks once.
TEST_F(TokenScreenControllerTest, OnePassedCheckHoldsUntilTheAppIsLeft) {
    h.signIn();
    // Still pending but with its secret, so the code can be shown already while the polls go on.
    // This is where a poll could wrongly lock the view again.
    h.storeBinding("PENDING_BIND", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    h.server.respondAlways("GET", kDeviceStatePath,
                           deviceAnswer("PENDING_BIND", QString::fromLatin1(kSecret)));
    TokenScreenController& screen = h.start();
    // The prompt of the first load, passed by the harness's default answer. The counts below build
    // on it.
    ASSERT_EQ(h.prompt.reasons.size(), 1);
    for (int i = 0; i < 4; ++i) {
        test::runTask(screen.scheduledBindingRefresh());
        EXPECT_EQ(screen.state().view(), TokenView::Code) << "poll " << i;
    }
    test::runTask(screen.refreshBindingState(RefreshMode::UserStarted));
    EXPECT_EQ(h.prompt.reasons.size(), 1) << "no prompt after a poll or refresh";

    screen.handleApplicationState(Qt::ApplicationInactive);
    // The view is locked on leaving and not only on return, so the code is gone while another
    // application is in front.
    EXPECT_EQ(screen.state().view(), TokenView::Locked);
    screen.handleApplicationState(Qt::ApplicationActive);
    h.settle();
    EXPECT_EQ(h.prompt.reasons.size(), 2) << "one return, one prompt";
    EXPECT_EQ(screen.state().view(), TokenView::Code);

    // A refused check is not asked again by every poll; the unlock control is there.
    screen.handleApplicationState(Qt::ApplicationInactive);
    h.prompt.answer = FakeBiometricPrompt::Answer::Fail;
    screen.handleApplicationState(Qt::ApplicationActive);
    h.settle();
    test::runTask(screen.scheduledBindingRefresh());
    // One prompt at the start, one at the passed return and one at the refused return. The poll in
    // between adds none.
    EXPECT_EQ(h.prompt.reasons.size(), 3);
    EXPECT_EQ(screen.state().view(), TokenView::Locked);
    // This flag is what separates "asked and refused" from "not asked yet", and so keeps the poll
    // from asking again.
    EXPECT_TRUE(screen.state().unlockPrompted);
}

// A computer clock far from the service's is the first reason a code is refused: the code view
// warns while the latest answer's Date says so, and the stored offset is left alone.
TEST_F(TokenScreenControllerTest, AServiceClockFarFromThisOneWarnsUntilAnAnswerAgrees) {
    h.signIn();
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenController& screen = h.start();
    // Makes an active answer whose Date header is ahead by the given seconds. It starts from the
    // real clock and not from h.nowMs. The C locale gives the English day and month names the HTTP
    // date format requires, whatever the language of the machine.
    const auto answerDated = [](qint64 secondsAhead) {
        test::ScriptedResponse answer = deviceAnswer("ACTIVE", QString::fromLatin1(kSecret));
        const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(secondsAhead);
        answer.headers.append(
            {"Date", QLocale::c().toString(date, "ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1()});
        return answer;
    };
    // No answer has been received yet, so there is no date to compare and nothing to warn about.
    EXPECT_FALSE(screen.state().timeWarning);
    h.server.enqueue("GET", kDeviceStatePath, answerDated(120));
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    EXPECT_TRUE(screen.state().timeWarning);
    EXPECT_EQ(screen.state().view(), TokenView::Code);
    // The warning only informs. Two minutes of difference must not turn into a stored offset that
    // would move the codes.
    EXPECT_FALSE(h.storage.contains(vault_keys::kServerTimeOffsetSeconds));

    // The newest answer decides: one that agrees takes the warning away without a restart.
    h.server.enqueue("GET", kDeviceStatePath, answerDated(0));
    test::runTask(screen.refreshBindingState(RefreshMode::Silent));
    EXPECT_FALSE(screen.state().timeWarning);
}

TEST_F(TokenScreenControllerTest, BiometricLockOnLeavingPromptOnReturnAndTheTwoControlsAfterACancel) {
    h.signIn();
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    h.server.respondAlways("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    TokenScreenController& screen = h.start();
    EXPECT_EQ(h.prompt.reasons, QStringList{"Authenticate to view your dynamic token"});
    EXPECT_EQ(screen.state().view(), TokenView::Code);

    screen.handleApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(screen.state().view(), TokenView::Locked);
    // Locking drops the snapshot as well, so the state holds no code that a view could still draw.
    EXPECT_FALSE(screen.state().snapshot);

    h.prompt.answer = FakeBiometricPrompt::Answer::Fail;
    screen.handleApplicationState(Qt::ApplicationActive);
    h.settle();
    EXPECT_EQ(screen.state().view(), TokenView::Locked);
    EXPECT_TRUE(screen.state().unlockPrompted) << "the unlock and continue controls are offered";
    // Returning starts a refresh and an unlock at the same time, and both want a passed check; a
    // prompt for each would stack two dialogs.
    EXPECT_EQ(h.prompt.mostShownAtOnce, 1) << "the resume refresh and the unlock share one prompt";

    test::runTask(screen.setBiometricEnabled(false));
    EXPECT_EQ(screen.state().view(), TokenView::Code);
    EXPECT_EQ(h.storage.value(vault_keys::kBiometricUnlockEnabled), "false");
    screen.handleApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(screen.state().view(), TokenView::Code) << "without biometric unlock leaving changes nothing";
}

// The second request has to join the prompt already open and share its answer, instead of opening
// another or failing.
TEST_F(TokenScreenControllerTest, TwoUnlockRequestsAtOnceShowOnePrompt) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    // Leaves the prompt unanswered until answerHeld, so both requests are waiting at the same
    // moment.
    h.prompt.answer = FakeBiometricPrompt::Answer::Hold;
    // Built here and not with h.start(), because the test has to act while the first load is still
    // waiting at the prompt.
    h.controller = std::make_unique<TokenScreenController>(h.services(), h.presenter, AppLocale{"en", {}, {}},
                                                           true, h.timing());
    h.controller->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.prompt.showing == 1; }, 5000));
    auto second = h.controller->unlockWithBiometrics();
    QTest::qWait(30);
    EXPECT_EQ(h.prompt.reasons.size(), 1);
    h.prompt.answerHeld(true);
    // Finishes the second request too; a request that missed the shared answer would still be
    // waiting here.
    test::runTask(std::move(second));
    h.settle();
    EXPECT_EQ(h.controller->state().view(), TokenView::Code);
    EXPECT_EQ(h.prompt.mostShownAtOnce, 1);
}

// Goes through unavailable, refused and passed in turn on one screen. The preference is written
// only after a passed check, so neither failure can leave a lock that the user is unable to open.
TEST_F(TokenScreenControllerTest, SwitchingBiometricUnlockOn) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    TokenScreenController& screen = h.start();
    h.storage.clearCalls();

    h.prompt.available = false;
    test::runTask(screen.setBiometricEnabled(true));
    EXPECT_EQ(h.presenter.messages, QStringList{"biometric_unavailable"});
    EXPECT_FALSE(screen.state().biometricAvailable) << "the switch is disabled";
    EXPECT_FALSE(screen.state().biometricEnabled);
    EXPECT_FALSE(h.storage.contains(vault_keys::kBiometricUnlockEnabled)) << "the preference is not written";
    EXPECT_TRUE(h.prompt.reasons.isEmpty());

    // Biometrics are back, so the attempt now gets as far as the prompt. The switch that was
    // disabled before does not block a later try.
    h.prompt.available = true;
    h.prompt.answer = FakeBiometricPrompt::Answer::Fail;
    test::runTask(screen.setBiometricEnabled(true));
    EXPECT_EQ(h.presenter.messages.last(), "biometric_enable_failed");
    EXPECT_FALSE(h.storage.contains(vault_keys::kBiometricUnlockEnabled));

    h.prompt.answer = FakeBiometricPrompt::Answer::Pass;
    test::runTask(screen.setBiometricEnabled(true));
    EXPECT_EQ(h.prompt.reasons.last(), "Authenticate to enable biometric unlock");
    // Stored as the text "true"; the vault keeps texts, and switching off writes "false" instead
    // of removing the key.
    EXPECT_EQ(h.storage.value(vault_keys::kBiometricUnlockEnabled), "true");
    EXPECT_TRUE(screen.state().biometricEnabled);
    EXPECT_EQ(screen.state().view(), TokenView::Code);
}

// With the preference left on and nothing to check against, the code could not be unlocked any
// more. The start corrects the stored value and shows the code without a prompt.
TEST_F(TokenScreenControllerTest, AStoredPreferenceWithoutBiometricsIsSwitchedOff) {
    h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    h.prompt.available = false;
    TokenScreenController& screen = h.start();
    EXPECT_EQ(h.storage.value(vault_keys::kBiometricUnlockEnabled), "false");
    EXPECT_EQ(screen.state().view(), TokenView::Code);
    EXPECT_TRUE(h.prompt.reasons.isEmpty());
}

TEST_F(TokenScreenControllerTest, BindingOnThisDeviceSendsTheCurrentCodeAndReloadsWithoutAPrompt) {
    h.signIn();
    h.storeBinding("PENDING_BIND", QString::fromLatin1(kSecret));
    h.storage.set(vault_keys::kServerTimeOffsetSeconds, "-30");
    h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
    TokenScreenController& screen = h.start();
    // The start has prompted already, so only prompts added by the binding are of interest.
    const int promptsBefore = h.prompt.reasons.size();

    // The five answers are in the order the flow uses them: the e-mail challenge, its token, the
    // preview, the confirmation and the device state read back.
    h.server.enqueue("POST", test::kVerificationRequestPath, test::jsonAnswer({{"challenge_id", "ch-1"}}));
    h.server.enqueue("POST", test::kVerificationConfirmPath, test::jsonAnswer({{"security_token", "st-1"}}));
    h.server.enqueue("POST", test::kPreviewPath, test::jsonAnswer({{"device_id", "dev-1"}}));
    h.server.enqueue("POST", test::kBindConfirmPath, test::jsonAnswer({}));
    h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("ACTIVE", QString::fromLatin1(kSecret)));
    // Taken one by one, the password first and then the code from the e-mail. That code is not the
    // one-time code sent with the confirmation.
    h.presenter.inputs = {QStringLiteral("pass word"), QStringLiteral("123456")};
    test::runTask(screen.bindCurrentDevice());

    EXPECT_EQ(h.presenter.asked,
              (QList<BindingInputKind>{BindingInputKind::Password, BindingInputKind::EmailCode}));
    // value(0) gives an empty request if none was sent, so the check fails without ending the
    // whole program as first() could.
    EXPECT_EQ(bodyOf(h.server.requests("POST", test::kVerificationRequestPath).value(0)).value("password"),
              "pass word");
    EXPECT_EQ(bodyOf(h.server.requests("POST", test::kVerificationConfirmPath).value(0)),
              (QJsonObject{{"challenge_id", "ch-1"}, {"code", "123456"}}));
    // The code for the present moment with the stored offset of -30 seconds. Without the offset
    // the service, whose clock it follows, would be offered the code of another moment.
    const QString expected =
        kTotpService.generate(QDateTime::fromMSecsSinceEpoch(test::kNowMs), kSecret, -30).code();
    EXPECT_EQ(bodyOf(h.server.requests("POST", test::kBindConfirmPath).value(0)).value("totp_code"),
              expected);
    EXPECT_EQ(h.presenter.messages, QStringList{"bind_success"});
    EXPECT_EQ(screen.state().bindingStatus, "ACTIVE");
    EXPECT_EQ(h.prompt.reasons.size(), promptsBefore) << "a binding reloads without the biometric check";
    EXPECT_FALSE(screen.state().busy);
    EXPECT_EQ(screen.state().view(), TokenView::Code) << "the unlock passed at the start still holds";
}

// The confirmation can be answered while the device stays pending: that is no binding.
TEST_F(TokenScreenControllerTest, BindSuccessIsShownOnlyWhenTheStateReadBackIsActive) {
    // All steps of the binding are answered well here; only the state read back at the end says
    // PENDING_BIND, and that alone decides.
    h.signIn();
    h.storeBinding("PENDING_BIND", QString::fromLatin1(kSecret));
    TokenScreenController& screen = h.start();
    h.server.enqueue("POST", test::kVerificationRequestPath, test::jsonAnswer({{"challenge_id", "ch-1"}}));
    h.server.enqueue("POST", test::kVerificationConfirmPath, test::jsonAnswer({{"security_token", "st-1"}}));
    h.server.enqueue("POST", test::kPreviewPath, test::jsonAnswer({{"device_id", "dev-1"}}));
    h.server.enqueue("POST", test::kBindConfirmPath, test::jsonAnswer({}));
    h.server.enqueue("GET", kDeviceStatePath, deviceAnswer("PENDING_BIND", QString::fromLatin1(kSecret)));
    h.presenter.inputs = {QStringLiteral("pw"), QStringLiteral("123456")};
    test::runTask(screen.bindCurrentDevice());
    // Reported as a failure although no request failed.
    EXPECT_EQ(h.presenter.messages, QStringList{"bind_failed"});
    EXPECT_EQ(screen.state().bindingStatus, "PENDING_BIND");
    EXPECT_FALSE(screen.state().busy);
}

// One point at which the binding flow ends early, given by what the user enters.
struct BindStopCase {
    const char* name;
    // The answers to the two questions in order; nullopt stands for a cancelled question, which is
    // not the same as an empty text.
    QList<std::optional<QString>> inputs;
    // Counts every request of the test, which is possible because a start with a stored pending
    // binding sends none.
    int requestsSent;
    QStringList messages;
};

void PrintTo(const BindStopCase& c, std::ostream* out) {
    *out << c.name;
}

class TokenScreenBindStopTest : public ::testing::TestWithParam<BindStopCase> {};

TEST_P(TokenScreenBindStopTest, TheBindingStopsWhereItShould) {
    const BindStopCase& c = GetParam();
    TokenScreenHarness h;
    h.signIn();
    h.storeBinding("PENDING_BIND", QString::fromLatin1(kSecret));
    TokenScreenController& screen = h.start();
    h.server.enqueue("POST", test::kVerificationRequestPath, test::jsonAnswer({{"challenge_id", "ch-1"}}));
    // The code check is always refused here, so no case can get as far as the preview.
    h.server.enqueue("POST", test::kVerificationConfirmPath, serviceError(400, "otp_invalid"));
    h.presenter.inputs = c.inputs;
    test::runTask(screen.bindCurrentDevice());
    EXPECT_EQ(h.server.requests().size(), c.requestsSent);
    EXPECT_EQ(h.presenter.messages, c.messages);
    EXPECT_FALSE(screen.state().busy);
    // However the flow ends, the stored binding is left pending and can be tried again.
    EXPECT_EQ(h.storage.value(vault_keys::kBindingStatus), "PENDING_BIND");
}

// Without a password nothing is sent. With one, the challenge is requested: 1. A code of five
// digits or a cancelled code stops there, and only a code of six digits is sent on: 2. Just the
// refusal by the service gives a message, since in the other cases the user ended the flow.
INSTANTIATE_TEST_SUITE_P(
    Stops, TokenScreenBindStopTest,
    ::testing::Values(
        BindStopCase{"PasswordCancelled", {std::nullopt}, 0, {}},
        BindStopCase{"PasswordEmpty", {QString()}, 0, {}},
        BindStopCase{"FiveDigitCode", {QStringLiteral("pw"), QStringLiteral("12345")}, 1, {}},
        BindStopCase{"CodeCancelled", {QStringLiteral("pw"), std::nullopt}, 1, {}},
        BindStopCase{"CodeRefused", {QStringLiteral("pw"), QStringLiteral("654321")}, 2, {"bind_failed"}}),
    [](const ::testing::TestParamInfo<BindStopCase>& info) { return std::string(info.param.name); });

TEST_F(TokenScreenControllerTest, SigningInFromTheTabSetsTheDeviceUp) {
    // Queued early but left unused by the start, because without a session no set-up is tried.
    h.server.enqueue("POST", kBootstrapPath, deviceAnswer("PENDING_BIND"));
    TokenScreenController& screen = h.start();
    // The user leaves the login page without signing in.
    h.presenter.loginResult = false;
    test::runTask(screen.loginAndBootstrap());
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 0) << "going back changes nothing";
    EXPECT_EQ(screen.state().view(), TokenView::SignedOut);

    h.presenter.loginResult = true;
    // The login page saves the session through the vault, as the real one does.
    h.presenter.beforeLoginCloses = [this] { test::runTask(h.vault.saveSession("access-1", "refresh-1")); };
    test::runTask(screen.loginAndBootstrap());
    EXPECT_EQ(h.requestsTo(kBootstrapPath), 1);
    EXPECT_EQ(screen.state().view(), TokenView::Waiting);
}

TEST_F(TokenScreenControllerTest, ClosingTheScreenDuringAFlowStopsItQuietly) {
    h.signIn();
    test::ScriptedResponse slow = deviceAnswer("PENDING_BIND");
    // Keeps the set-up request open for longer than the test needs to close the screen.
    slow.delayBeforeHead = 250ms;
    h.server.enqueue("POST", kBootstrapPath, slow);
    // Built by hand, since the screen has to be closed before its first load is done.
    h.controller = std::make_unique<TokenScreenController>(h.services(), h.presenter, AppLocale{"en", {}, {}},
                                                           true, h.timing());
    h.controller->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.requestsTo(kBootstrapPath) == 1; }, 5000));
    // Destroys the controller while its set-up waits for the answer. What resumes afterwards may
    // no longer touch the controller or the presenter.
    h.controller.reset();
    // Waits beyond the 250 ms of the answer, so the flow has really resumed with the screen gone.
    QTest::qWait(400);
    EXPECT_TRUE(h.presenter.messages.isEmpty());
    // The repository still stores what the service answered; the closed screen touches nothing.
    EXPECT_EQ(h.storage.value(vault_keys::kBindingStatus), "PENDING_BIND");
}

TEST(TokenScreenClosingTest, ClosingTheScreenWhileItReadsTheVaultAsksTheGateNothingMore) {
    // Each turn of the event loop lets the first load get one read further before the close.
    for (int turns = 0; turns <= 6; ++turns) {
        // A new harness for each round, so each closing falls into a first load and not into a
        // later one.
        TokenScreenHarness h;
        h.storeBinding("ACTIVE", QString::fromLatin1(kSecret));
        h.storage.set(vault_keys::kBiometricUnlockEnabled, "true");
        h.controller = std::make_unique<TokenScreenController>(h.services(), h.presenter,
                                                               AppLocale{"en", {}, {}}, true, h.timing());
        h.controller->start();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        // Read directly before the closing. Questions asked up to here are allowed; one more
        // afterwards would mean that the load went on without its screen.
        const int askedBeforeClosing = h.prompt.availabilityAsked;
        h.controller.reset();
        // Gives reads that were still open the time to finish, which is when a load that ignored
        // the closing would go on to the prompt.
        h.settle();
        EXPECT_EQ(h.prompt.availabilityAsked, askedBeforeClosing) << "closed after " << turns << " turns";
    }
}

// Three codes have a message of their own and keep their name, others share one by meaning, and
// the last two rows reach the general service message. The empty code stands for an error that
// names none.
TEST(SentrelSetupMessageKeyTest, MapsEveryListedCodeAndFallsBackForTheRest) {
    const std::vector<std::pair<const char*, const char*>> table{
        {"device_replacement_required", "device_replacement_required"},
        {"device_key_revoked", "device_key_revoked"},
        {"cross_account_device_binding_forbidden", "cross_account_device_binding_forbidden"},
        {"device_invalid", "device_setup_rejected"},
        {"device_public_key_invalid", "device_setup_rejected"},
        {"authentication_required", "account_session_expired"},
        {"refresh_token_invalid", "account_session_expired"},
        {"network_unavailable", "sentrel_service_unavailable"},
        {"", "sentrel_service_unavailable"},
    };
    for (const auto& [code, key] : table) {
        // The reference "ref" is the same in every row, so only the code can decide the result.
        EXPECT_EQ(sentrelSetupMessageKey(VeltoraApiException("ref", code)), key) << code;
    }
}

}  // namespace
}  // namespace veltora
