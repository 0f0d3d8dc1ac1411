/*
 * Drives the login page through its widgets and tasks against scripted HTTP replies and a test
 * store, then checks what the page shows, what it sent and what it saved. Sign-in has two stages:
 * the password request either closes the page with true or brings a challenge, and the challenge
 * opens the code stage. Order matters in these tests: locale and stored values are set before
 * open(), and a reply is scripted before the action that asks for it. The page's closing value
 * arrives through the task kept in result.
 */
#include "app/player_center/login_screen.h"
#include "tests/support/qt_printers.h"

#include "app/app_page_openers.h"
#include "app/auth/register_screen.h"
#include "app/core/navigation/veltora_web_view.h"
#include "app/core/network/veltora_api_exception.h"
#include "app/design_system/focus_return.h"
#include "app/totp/totp_service.h"
#include "tests/support/account_screens_fixture.h"
#include "tests/support/label_formats.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace veltora::test {
namespace {

// These paths serve both to script the replies and to look up the recorded requests, so the two
// cannot drift apart.
constexpr char kLogin[] = "/api/account/login";
constexpr char kMfa[] = "/api/account/login/mfa";
// Names no mfa_method, which the page takes as a code from the token; the test for e-mailed codes
// scripts its own reply with "EMAIL".
const QByteArray kChallenge = R"({"status":"mfa_required","challenge_id":"ch-1","expires_at":1700000300})";
// The answer to a correct code. Unlike the direct sign-in reply of the first test it carries no
// status field.
const QByteArray kSession = R"({"session_token":"access-1","refresh_token":"refresh-1"})";
// Stored as the device's secret and also used to compute the expected code, so both sides of that
// comparison have to use this one constant.
constexpr char kSecret[] = "JBFHX9CSUMMI2IFV";

// Adds the login page and shortcuts to its widgets to the shared fixture. A test sets up storage,
// calls open(), and then works either with real clicks and keys or by running the page's tasks
// directly.
class LoginScreenTest : public AccountScreensFixture {
protected:
    // Pushes the page and keeps the task that push() returns; it finishes when the page is closed.
    // The username is what the name field starts with. The event loop runs once so that events
    // queued by opening are handled before the test touches the page.
    void open(QString username = {}) {
        AccountScreenServices with = services();
        // The root's openers: registration is another library's page.
        with.openers = appPageOpeners();
        screen = new LoginScreen(std::move(with), std::move(username));
        result.emplace(pages.push(screen));
        spinEventLoop();
    }

    // The name must belong to a child of exactly this kind: findChild() gives null otherwise, and
    // the helpers below and most tests use the result at once.
    template <typename T>
    T* find(const char* name) const {
        return screen->findChild<T*>(QLatin1String(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    // isHidden() asks about the widget itself, not its parents, so a button inside a hidden stage
    // can still count as shown. Use isVisible() where the widget must really be on the screen.
    bool shown(const char* name) const { return !find<QWidget>(name)->isHidden(); }

    // Starts the request without the button, so neither its enabled state nor focus plays a part,
    // and returns when the request is finished.
    void signIn(const QString& username, const QString& password) {
        find<QLineEdit>("loginUsername")->setText(username);
        find<QLineEdit>("loginPassword")->setText(password);
        runTask(screen->requestOtp());
    }

    // Signs in as alice, the account that bindThisDevice() records as the token's owner. The
    // ASSERT leaves only this helper; the calling test goes on after a failure here.
    void toCodeStage() {
        serve("POST", kLogin, 200, kChallenge);
        signIn(QStringLiteral("alice"), QStringLiteral("pw"));
        ASSERT_TRUE(screen->hasPendingChallenge());
    }

    // Stores what the page needs before it offers the local code: a secret, a binding id equal to
    // the device id, and alice as owner. Call it before open(), because the vault remembers what
    // it has read.
    void bindThisDevice(const QString& bindingId = QStringLiteral("dev-1"),
                        const QString& deviceId = QStringLiteral("dev-1")) {
        storage.set(vault_keys::kTotpSecret, kSecret);
        storage.set(vault_keys::kTotpBindingId, bindingId);
        storage.set(vault_keys::kDeviceId, deviceId);
        storage.set(vault_keys::kBoundAccount, QStringLiteral("alice"));
    }

    // Becomes null when the page is destroyed, so it does not dangle after a close.
    QPointer<LoginScreen> screen;
    // Empty until open() has run. Awaiting it moves the task out, so a test can do that once.
    std::optional<toolkit::ObjectTask<std::any>> result;
};

// The whole of stage one in a single reply: the page stores the access token and closes, and no
// code is asked for.
TEST_F(LoginScreenTest, SignedInWithoutASecondFactorClosesAtOnceWithTrue) {
    open();
    serve("POST", kLogin, 200,
          R"({"status":"authenticated","session_token":"access-1","refresh_token":"refresh-1"})");
    // The blanks around the name must not reach the service, while those of the password must,
    // since they can be part of it. The two body checks below expect "alice" and " pass word ".
    find<QLineEdit>("loginUsername")->setText(QStringLiteral("  alice \t"));
    find<QLineEdit>("loginPassword")->setText(QStringLiteral(" pass word "));
    QTest::mouseClick(button("loginSignIn"), Qt::LeftButton);
    const std::any closedWith = runTask(std::move(*result));
    // The pointer form of any_cast gives null for another type, so a wrong closing value fails
    // here instead of throwing on the next line.
    ASSERT_TRUE(std::any_cast<bool>(&closedWith));
    EXPECT_TRUE(std::any_cast<bool>(closedWith));

    const auto sent = requests("POST", kLogin);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.first()).value("username").toString(), QStringLiteral("alice"));
    EXPECT_EQ(bodyOf(sent.first()).value("password").toString(), QStringLiteral(" pass word "));
    EXPECT_EQ(storage.value(vault_keys::kAccessToken), QStringLiteral("access-1"));
    EXPECT_TRUE(requests("POST", kMfa).isEmpty());
}

// The page does no checking of its own for empty fields: the button is enabled, the request goes
// out, and the refusal comes from the reply. The reply's error_id appears in a label apart from
// the message.
TEST_F(LoginScreenTest, NothingTypedStillSendsAndTheServiceDecides) {
    open();
    serve("POST", kLogin, 401, R"({"ok":false,"error":"invalid_credentials","error_id":"ref-9"})");
    EXPECT_TRUE(button("loginSignIn")->isEnabled());
    QTest::mouseClick(button("loginSignIn"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy() && !screen->errorLine().isEmpty(); }));
    EXPECT_EQ(screen->errorLine(), QStringLiteral("The account name or password is incorrect."));
    EXPECT_EQ(find<QLabel>("loginErrorReference")->text(), QStringLiteral("Reference: ref-9"));
    EXPECT_EQ(bodyOf(requests("POST", kLogin).first()).value("username").toString(), QString());
    EXPECT_FALSE(screen->hasPendingChallenge());
}

// Keyboard only: Enter in the name goes on to the password, Enter there signs in, and a refused
// sign-in pressed on the button leaves the keyboard on the button for the next try.
TEST_F(LoginScreenTest, TheFormIsFilledAndSentWithTheKeyboardAlone) {
    FocusReturn::install();  // as the theme does when the app starts
    open();
    // A widget has the keyboard focus only in the active window; without this the hasFocus()
    // checks below would fail whatever the page does.
    QApplication::setActiveWindow(screen->window());
    serve("POST", kLogin, 401, R"({"ok":false,"error":"invalid_credentials","error_id":"ref-9"})");
    auto* username = find<QLineEdit>("loginUsername");
    auto* password = find<QLineEdit>("loginPassword");
    username->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(username, QStringLiteral("alice"));
    QTest::keyClick(username, Qt::Key_Return);
    EXPECT_TRUE(password->hasFocus());
    EXPECT_TRUE(requests("POST", kLogin).isEmpty()) << "Enter in the name sent the form half filled";
    QTest::keyClicks(password, QStringLiteral("pw"));
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy() && !screen->errorLine().isEmpty(); }));
    // One request from one Enter: the key must not trigger both the field and the button.
    EXPECT_EQ(requests("POST", kLogin).size(), 1);

    button("loginSignIn")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button("loginSignIn"), Qt::Key_Space);
    // Waits for the second request by count. The error text would not do as a signal, because the
    // first refusal has already left one on the page.
    ASSERT_TRUE(waitFor([this] { return requests("POST", kLogin).size() == 2 && !screen->isBusy(); }));
    spinEventLoop();
    // The button is disabled while the request runs, and Qt takes the focus from a disabled
    // widget. Having it here means it was given back afterwards.
    EXPECT_TRUE(button("loginSignIn")->hasFocus())
        << "the keyboard is on " << QApplication::focusWidget()->objectName().toStdString();
}

// text() returns the same string whether it is drawn plainly or as markup, so the first check only
// shows that the reference arrived unchanged. The second looks at how the labels are set up:
// QLabel's default format guesses, and would draw the <b> as bold.
TEST_F(LoginScreenTest, ServiceTextsShowAsTheyCameNeverAsMarkup) {
    open();
    serve("POST", kLogin, 401, R"({"error":"invalid_credentials","error_id":"<b>E-1</b>"})");
    signIn(QStringLiteral("alice"), QStringLiteral("pw"));
    EXPECT_TRUE(find<QLabel>("loginErrorReference")->text().contains(QStringLiteral("<b>E-1</b>")));
    EXPECT_EQ(labelsReadingMarkup(*screen).join(", ").toStdString(), "");
}

// Calls the mapping directly with made-up exceptions, without page or server. Without a second
// argument it answers for a token code. The two columns differ only for a wrong code; a code the
// mapping does not know, such as "something_new", ends at the general service message.
TEST_F(LoginScreenTest, ErrorCodesMapToMessages) {
    const struct {
        const char* code;
        const char* tokenKey;
        const char* emailKey;
    } cases[] = {
        {"invalid_credentials", "login_invalid_credentials", "login_invalid_credentials"},
        {"verified_email_required", "login_verified_email_required", "login_verified_email_required"},
        {"email_delivery_unavailable", "login_email_delivery_unavailable",
         "login_email_delivery_unavailable"},
        {"rate_limited", "login_rate_limited", "login_rate_limited"},
        // A wrong e-mailed code is not sent to look at the token.
        {"app_login_otp_invalid", "login_otp_invalid", "login_email_otp_invalid"},
        {"otp_invalid", "login_otp_invalid", "login_email_otp_invalid"},
        {"app_login_otp_locked", "login_otp_locked", "login_otp_locked"},
        // An expired or used-up challenge after a single try is not "too many incorrect codes".
        {"challenge_invalid", "login_challenge_invalid", "login_challenge_invalid"},
        {"network_unavailable", "account_service_unavailable", "account_service_unavailable"},
        {"something_new", "account_service_unavailable", "account_service_unavailable"},
    };
    for (const auto& row : cases) {
        const VeltoraApiException error(QStringLiteral("ref"), QLatin1String(row.code));
        EXPECT_EQ(loginErrorMessageKey(error), QLatin1String(row.tokenKey)) << row.code;
        EXPECT_EQ(loginErrorMessageKey(error, SecondFactor::Email), QLatin1String(row.emailKey)) << row.code;
    }
}

TEST_F(LoginScreenTest, AnEmailedCodeIsAskedForAsOneAndItsErrorsSaySo) {
    // The device is bound for alice, so the local code would be offered for a token challenge.
    // That it is hidden below is therefore due to "EMAIL" alone.
    bindThisDevice();
    open();
    serve("POST", kLogin, 200,
          R"({"status":"mfa_required","challenge_id":"ch-2","expires_at":1700000300,"mfa_method":"EMAIL"})");
    signIn(QStringLiteral("alice"), QStringLiteral("pw"));
    ASSERT_TRUE(screen->hasPendingChallenge());
    bool emailNote = false;
    // Looks at all labels of the stage, hidden ones included: at least one must speak of the email
    // address and none may name the token app.
    for (auto* label : find<QWidget>("loginCodeStage")->findChildren<QLabel*>()) {
        emailNote = emailNote || label->text().contains(QStringLiteral("email address"));
        EXPECT_FALSE(label->text().contains(QStringLiteral("VELTORA Token"))) << label->text().toStdString();
    }
    EXPECT_TRUE(emailNote);
    // The token on this computer does not answer an e-mailed code, and an account that gets its
    // code by e-mail has no token to unbind.
    EXPECT_FALSE(shown("loginUseLocalToken"));
    EXPECT_FALSE(shown("loginEmergencyUnbind"));

    serve("POST", kMfa, 400, R"({"ok":false,"error":"otp_invalid"})");
    // The same otp_invalid would point to the token app after a token challenge; the method
    // received in stage one has to be remembered until this error is shown.
    runTask(screen->confirmOtp());
    EXPECT_EQ(screen->errorLine(),
              QStringLiteral("The code is incorrect. Use the newest code from the email we sent."));

    // Cancel leaves no error of the abandoned stage behind.
    QTest::mouseClick(button("loginCancel"), Qt::LeftButton);
    EXPECT_TRUE(screen->errorLine().isEmpty());
    EXPECT_FALSE(shown("loginError"));
}

// A null pointer leaves that value out of the store, which is not the same as storing an empty
// one. offered is the expected result.
struct LocalCodeCase {
    const char* name;
    bool secret;
    const char* bindingId;
    const char* deviceId;
    bool offered;
    // The account the token on this computer was issued to; the sign-in is for "alice".
    const char* owner{"alice"};
};

// Each row on a keyring of its own, as at a fresh start: the vault remembers what it has read.
class LocalCodeOffer : public LoginScreenTest, public testing::WithParamInterface<LocalCodeCase> {};

TEST_P(LocalCodeOffer, TheCodeStageOffersTheLocalCodeOnlyForThisBoundDevice) {
    const LocalCodeCase& row = GetParam();
    if (row.secret) {
        storage.set(vault_keys::kTotpSecret, kSecret);
    }
    if (row.bindingId) {
        storage.set(vault_keys::kTotpBindingId, QLatin1String(row.bindingId));
    }
    if (row.deviceId) {
        storage.set(vault_keys::kDeviceId, QLatin1String(row.deviceId));
    }
    if (row.owner) {
        storage.set(vault_keys::kBoundAccount, QLatin1String(row.owner));
    }
    open();
    toCodeStage();
    EXPECT_TRUE(shown("loginCodeStage")) << row.name;
    EXPECT_FALSE(shown("loginPasswordStage")) << row.name;
    // Whether the button is there is the point of the test; the lines around it make sure the code
    // stage itself was reached in each row, with or without a local token.
    EXPECT_EQ(shown("loginUseLocalToken"), row.offered) << row.name;
    EXPECT_TRUE(find<QLineEdit>("loginPassword")->text().isEmpty()) << row.name;
    // Closes the page without a value and waits for its task, so no page is left open when the row
    // ends.
    PageNavigator::close(screen);
    runTask(std::move(*result));
}

// The code is offered only when four things hold: a secret, a binding id, a device id equal to it,
// and an owner that matches the name signing in, upper and lower case aside. Each refused row
// breaks just one of them, so a failure points at the condition that was lost.
INSTANTIATE_TEST_SUITE_P(
    Bindings, LocalCodeOffer,
    testing::Values(LocalCodeCase{"bound here", true, "dev-1", "dev-1", true},
                    LocalCodeCase{"no secret", false, "dev-1", "dev-1", false},
                    LocalCodeCase{"no binding", true, nullptr, "dev-1", false},
                    LocalCodeCase{"bound elsewhere", true, "dev-2", "dev-1", false},
                    LocalCodeCase{"no device", true, "dev-1", nullptr, false},
                    LocalCodeCase{"same account, other case", true, "dev-1", "dev-1", true, "ALICE"},
                    // Its code would be refused and count toward alice's lock.
                    LocalCodeCase{"another account's token", true, "dev-1", "dev-1", false, "bob"},
                    LocalCodeCase{"nobody recorded", true, "dev-1", "dev-1", false, nullptr}));

// Calls useLocalToken() although the button is not offered for bob's token, so the action has to
// check the owner itself and not rely on the hidden button.
TEST_F(LoginScreenTest, AnotherAccountsTokenFillsNothingEvenWhenAsked) {
    bindThisDevice();
    storage.set(vault_keys::kBoundAccount, QStringLiteral("bob"));
    open();
    toCodeStage();
    runTask(screen->useLocalToken());
    EXPECT_TRUE(find<QLineEdit>("loginCode")->text().isEmpty());
}

// German's long words: the code stage's three text buttons keep their whole texts at every width,
// stacked where they do not fit side by side (a narrow page, or larger fonts at the least width).
TEST_F(LoginScreenTest, TheCodeStagesButtonsStackWhereTheyDoNotFitAndAreNeverCut) {
    locale = AppStrings::fromTag(QStringLiteral("de"));
    bindThisDevice();
    open();
    toCodeStage();
    ASSERT_TRUE(waitFor([this] { return shown("loginUseLocalToken"); }));
    const char* const names[] = {"loginUseLocalToken", "loginCancel", "loginEmergencyUnbind"};
    for (const int width : {480, 720, 1280}) {
        host.resize(width, 600);
        spinEventLoop(50ms);
        // Collects the distinct top edges of the buttons: one value means they stand side by side,
        // three that each has a row of its own.
        QSet<int> rows;
        for (const char* name : names) {
            QPushButton* b = button(name);
            ASSERT_TRUE(b->isVisible()) << name;
            // A button narrower than its size hint would cut its text.
            EXPECT_GE(b->width(), b->sizeHint().width()) << name << " at " << width;
            // Mapped to the stage's own coordinates, since a button's position is relative to its
            // direct parent, which need not be the stage.
            const QRect inStage(b->mapTo(find<QWidget>("loginCodeStage"), QPoint(0, 0)), b->size());
            EXPECT_TRUE(find<QWidget>("loginCodeStage")->rect().contains(inStage)) << name << " at " << width;
            rows.insert(inStage.top());
        }
        // At 1280 one row is expected and at 480 three. For 720 the number of rows is left open,
        // but the checks for width and bounds above still apply.
        if (width != 720) {
            EXPECT_EQ(rows.size(), width == 1280 ? 1 : 3) << "at " << width;
        }
    }
}

// The biometric setting is not stored at all here, and that counts as off.
TEST_F(LoginScreenTest, TheLocalCodeFillsWithoutAPromptWhenBiometricUnlockIsOff) {
    bindThisDevice();
    storage.set(vault_keys::kServerTimeOffsetSeconds, QStringLiteral("-30"));
    open();
    toCodeStage();
    runTask(screen->useLocalToken());
    // Computed from the fixture's clock, the stored secret and the same offset of -30 that was
    // stored as text above, so the page has to read and apply that offset as well.
    const QString expected =
        kTotpService.generate(QDateTime::fromMSecsSinceEpoch(now), QLatin1String(kSecret), -30).code();
    EXPECT_EQ(find<QLineEdit>("loginCode")->text(), expected);
    // Filled, not sent.
    EXPECT_TRUE(requests("POST", kMfa).isEmpty());
}

// A check that is not passed leaves the field empty but is not shown as an error; the user can
// still type a code.
TEST_F(LoginScreenTest, WithBiometricUnlockOnAnUnpassedCheckFillsNothing) {
    bindThisDevice();
    storage.set(vault_keys::kBiometricUnlockEnabled, QStringLiteral("true"));
    open();
    toCodeStage();
    // This machine has no biometric prompt: the gate answers no, and nothing is filled.
    runTask(screen->useLocalToken());
    EXPECT_TRUE(find<QLineEdit>("loginCode")->text().isEmpty());
    EXPECT_TRUE(screen->errorLine().isEmpty());
}

// A refused code keeps the challenge and the typed text, so the next press can send again without
// a new password request.
TEST_F(LoginScreenTest, TheSecondStageSendsTheTrimmedCodeAndKeepsItOnFailure) {
    open();
    toCodeStage();
    find<QLineEdit>("loginCode")->setText(QStringLiteral(" 1234 "));
    serve("POST", kMfa, 400, R"({"ok":false,"error":"challenge_invalid","error_id":"e-1"})");
    runTask(screen->confirmOtp());
    EXPECT_EQ(screen->errorLine(),
              QStringLiteral("This sign-in can no longer be completed. Cancel and sign in again."));
    EXPECT_TRUE(screen->hasPendingChallenge());
    // Trimming is done for the request only. The field still holds " 1234 " while the body carries
    // "1234"; a code shorter than six characters is sent too.
    EXPECT_EQ(find<QLineEdit>("loginCode")->text(), QStringLiteral(" 1234 "));
    const auto sent = requests("POST", kMfa);
    ASSERT_EQ(sent.size(), 1);
    // Compares the body byte for byte. The challenge_id from the login reply goes out under the
    // name auth_challenge_id.
    EXPECT_EQ(sent.first().body, QByteArray(R"({"auth_challenge_id":"ch-1","otp_code":"1234"})"));

    serve("POST", kMfa, 200, kSession);
    QTest::mouseClick(button("loginComplete"), Qt::LeftButton);
    const std::any closedWith = runTask(std::move(*result));
    EXPECT_TRUE(std::any_cast<bool>(closedWith));
}

TEST_F(LoginScreenTest, EachInputTakesWhatItsFieldAllows) {
    open();
    toCodeStage();
    const struct {
        const char* name;
        const char* typed;
        const char* kept;
        QLineEdit::EchoMode echo;
    } cases[] = {
        {"loginCode", "12345678", "123456", QLineEdit::Normal},  // at most six characters
        {"loginPassword", " pass word ", " pass word ", QLineEdit::Password},
        {"loginUsername", " alice.b ", " alice.b ", QLineEdit::Normal},
    };
    for (const auto& row : cases) {
        auto* field = find<QLineEdit>(row.name);
        // toCodeStage() has left "alice" in the name field, and typing would add to it. The keys
        // go straight to each field, so the password field takes them even though its stage is
        // hidden.
        field->clear();
        QTest::keyClicks(field, QLatin1String(row.typed));
        EXPECT_EQ(field->text(), QLatin1String(row.kept)) << row.name;
        EXPECT_EQ(field->echoMode(), row.echo) << row.name;
    }
}

// Cancel drops the challenge and the code but does not close the page. The password has to be
// typed again, while the name is kept.
TEST_F(LoginScreenTest, CancelReturnsToThePasswordStageWithTheUsernameKept) {
    open();
    toCodeStage();
    find<QLineEdit>("loginCode")->setText(QStringLiteral("123456"));
    QTest::mouseClick(button("loginCancel"), Qt::LeftButton);
    EXPECT_FALSE(screen->hasPendingChallenge());
    EXPECT_TRUE(shown("loginPasswordStage"));
    EXPECT_EQ(find<QLineEdit>("loginUsername")->text(), QStringLiteral("alice"));
    EXPECT_TRUE(find<QLineEdit>("loginPassword")->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("loginCode")->text().isEmpty());
}

TEST_F(LoginScreenTest, WhileARequestRunsEveryButtonIsDisabled) {
    open();
    auto slow = ScriptedResponse::json(200, kChallenge);
    // Holds the reply back for 300 ms so that the checks below run while the request is still
    // open.
    slow.delayBeforeHead = 300ms;
    server.enqueue("POST", kLogin, slow);
    QTest::mouseClick(button("loginSignIn"), Qt::LeftButton);
    ASSERT_TRUE(screen->isBusy());
    // Buttons of both stages are listed, as findChild() also finds those in the hidden one.
    for (const char* name : {"loginSignIn", "loginForgotPassword", "loginForgotAccount", "loginRegister",
                             "loginUseLocalToken", "loginCancel", "loginEmergencyUnbind", "loginComplete"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    }
    // A second click during the request must be lost, not queued; the count of one below proves
    // it.
    QTest::mouseClick(button("loginSignIn"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_EQ(requests("POST", kLogin).size(), 1);
    EXPECT_TRUE(button("loginComplete")->isEnabled());
}

TEST_F(LoginScreenTest, AFailingStoreAfterThePasswordStageStaysInStageOne) {
    open();
    serve("POST", kLogin, 200, kChallenge);
    // The login reply itself is good; the failure comes afterwards, when the page reads the
    // binding to decide about the local code. The challenge must then not be kept, or the page
    // would stand between the two stages.
    storage.failOn(StorageOperation::Read, vault_keys::kTotpBindingId);
    signIn(QStringLiteral("alice"), QStringLiteral("pw"));
    EXPECT_FALSE(screen->hasPendingChallenge());
    // The keyring is this computer's, so the line names it rather than the account service.
    EXPECT_EQ(
        screen->errorLine(),
        QStringLiteral("This computer's keyring could not be read or written. Unlock it and try again."));
    EXPECT_TRUE(find<QLineEdit>("loginPassword")->text().isEmpty());
}

// Starts with another name in the field, so the change to "new.player" can be seen.
TEST_F(LoginScreenTest, AFinishedRegistrationFillsTheUsername) {
    open(QStringLiteral("someone"));
    // Served for each request, since the registration page is opened twice here; an empty list is
    // enough, as no region is chosen.
    serveAlways("GET", "/api/account/region-city-registry", 200, R"({"country_regions":[]})");
    find<QLineEdit>("loginPassword")->setText(QStringLiteral("typed"));
    // The task runs until the registration page closes, so it is started here and awaited only
    // after the test has closed that page.
    auto registering = screen->registerAccount();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<RegisterScreen*>(pages.topPage()) != nullptr; }));
    // Closing with a name is how registration reports success. Further down the page is closed
    // without a value, which stands for going back.
    PageNavigator::close(pages.topPage(), std::any(QStringLiteral("new.player")));
    runTask(std::move(registering));
    EXPECT_EQ(find<QLineEdit>("loginUsername")->text(), QStringLiteral("new.player"));
    EXPECT_TRUE(find<QLineEdit>("loginPassword")->text().isEmpty()) << "a password typed for another account";
    EXPECT_EQ(pages.topPage(), screen.data());

    // Leaving registration by its back button keeps the name.
    auto again = screen->registerAccount();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<RegisterScreen*>(pages.topPage()) != nullptr; }));
    PageNavigator::close(pages.topPage());
    runTask(std::move(again));
    EXPECT_EQ(find<QLineEdit>("loginUsername")->text(), QStringLiteral("new.player"));
}

TEST_F(LoginScreenTest, RecoveryAndEmergencyLinksOpenTheWebsiteWithoutSignOn) {
    // The language appears as a path segment, /ja/, in the addresses expected below.
    locale = AppStrings::fromTag(QStringLiteral("ja"));
    // With an access token stored the page could ask for a signed-on web session; the last check
    // shows that none of the three links does.
    storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
    open();
    const struct {
        const char* button;
        const char* address;
    } cases[] = {
        {"loginForgotPassword", "https://veltora.net/ja/support/account/?view=forgot-password"},
        {"loginForgotAccount", "https://veltora.net/ja/support/account/?view=forgot-username"},
    };
    for (const auto& row : cases) {
        QTest::mouseClick(button(row.button), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return qobject_cast<VeltoraWebView*>(pages.topPage()) != nullptr; }))
            << row.button;
        // The first address the newest web view was told to load, so a later redirect cannot hide
        // a wrong start.
        EXPECT_EQ(webViews.last->loaded.first().toString(), QLatin1String(row.address));
        PageNavigator::close(pages.topPage());
        spinEventLoop();
    }
    // The challenge is for a token code, and only then is the emergency link there; an e-mailed
    // code hides it.
    toCodeStage();
    ASSERT_TRUE(shown("loginEmergencyUnbind")) << "offered for the token's code";
    QTest::mouseClick(button("loginEmergencyUnbind"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return qobject_cast<VeltoraWebView*>(pages.topPage()) != nullptr; }));
    EXPECT_EQ(webViews.last->loaded.first().toString(),
              QStringLiteral("https://veltora.net/ja/support/account/?view=emergency"));
    EXPECT_TRUE(requests("POST", "/api/account/sentrel/web-sso/ticket").isEmpty());
}

}  // namespace
}  // namespace veltora::test
