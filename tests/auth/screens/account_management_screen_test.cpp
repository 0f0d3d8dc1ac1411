/*
 * Drives the account management page against a scripted HTTP service and a storage double, and
 * checks the texts shown, the requests sent and the tokens left behind. A test stores a session if
 * it needs one, queues the service's answers, and then opens the page, which starts loading at
 * once, so the answers have to be queued first. The open() helper returns when loading has ended
 * in a profile or an error, or when another page covers this one. The guarded screen pointer and
 * the pending result are shared by the helpers and tell whether the page has closed. A
 * parameterised suite near the end compares keyring faults with service faults.
 */
#include "app/auth/account_management_screen.h"

#include "app/app_page_openers.h"
#include "app/core/navigation/veltora_web_view.h"
#include "app/player_center/login_screen.h"
#include "tests/support/account_screens_fixture.h"
#include "tests/support/label_formats.h"
#include "tests/support/qt_printers.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace veltora::test {
namespace {

constexpr char kProfile[] = "/api/account/management/profile";
constexpr char kPasswordChange[] = "/api/account/management/password/change";
constexpr char kRefresh[] = "/api/account/sentrel/session/refresh";
constexpr char kLogout[] = "/api/account/logout";

class AccountManagementScreenTest : public AccountScreensFixture {
protected:
    // Has to run before open(), because the page looks for a session while it loads. Without these
    // two entries it sends the user to the login page instead, as the signed-out tests expect. The
    // value access-1 comes back in the Bearer header that several tests compare.
    void signedIn() {
        storage.set(vault_keys::kAccessToken, QStringLiteral("access-1"));
        storage.set(vault_keys::kRefreshToken, QStringLiteral("refresh-1"));
    }

    // Takes the services by value, so a test can hand in a changed copy while the openers are
    // still replaced here. The ASSERT below ends only this helper when it fails; the calling test
    // goes on.
    void open(AccountScreenServices with) {
        // The root's openers: the sign-in page is another library's page.
        with.openers = appPageOpeners();
        screen = new AccountManagementScreen(std::move(with));
        // The task ends when the page closes. A second open() in the same test replaces the task
        // of the first page.
        result.emplace(pages.push(screen));
        // Loaded, failed, or waiting below the login page.
        ASSERT_TRUE(waitFor([this] {
            // Another page on top counts as an end, because the account page goes on loading
            // underneath while the user is asked to sign in. Otherwise loading must be over and
            // must have left a profile or an error, so a page that has neither is still waited
            // for.
            return pages.topPage() != screen.data() ||
                   (!screen->isLoading() && (screen->profile() || !screen->errorLine().isEmpty()));
        }));
    }
    void open() { open(services()); }

    // The two answers differ in more than the token. With false, email_verified is the text "yes"
    // and sentrel_active is absent, so the same answer also serves the test that only a JSON true
    // counts.
    void openWithProfile(bool tokenActive) {
        signedIn();
        serve("GET", kProfile, 200,
              tokenActive ? R"({"username":"alice","email_verified":true,"sentrel_active":true})"
                          : R"({"username":"alice","email_verified":"yes"})");
        open();
        ASSERT_TRUE(screen->profile().has_value());
    }

    template <typename T>
    T* find(const char* name) const {
        // Searches from the host window down, so it finds widgets of whatever page is in it. It
        // gives null when nothing has that name and type, and most callers use the result without
        // a check.
        return host.findChild<T*>(QLatin1String(name));
    }

    // A missing label and a hidden one both give an empty string, so waiting for a text that is
    // not empty also proves that the notice is on view.
    QString notice() const {
        auto* label = host.findChild<QLabel*>(QStringLiteral("notice"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // Opens the password dialog, fills it and answers it; returns whether it had a code field.
    bool changePassword(const QString& fresh, const QString& confirmation, const QString& code = {},
                        bool proceed = true) {
        QTest::mouseClick(find<QPushButton>("accountChangePassword"), Qt::LeftButton);
        // An EXPECT, since ASSERT macros need a function that returns void and this one returns
        // bool. The null check below then stops the helper; its false reads like "no code field",
        // but the failure is already recorded.
        EXPECT_TRUE(waitFor([this] { return visibleDialog("changePasswordDialog") != nullptr; }));
        QDialog* dialog = visibleDialog("changePasswordDialog");
        if (!dialog) {
            return false;
        }
        // The spaces at both ends are deliberate. A current password must reach the service and
        // come back into the dialog untrimmed, and later checks compare it with them.
        dialog->findChild<QLineEdit*>("changePasswordCurrent")->setText(QStringLiteral(" old pw "));
        dialog->findChild<QLineEdit*>("changePasswordNew")->setText(fresh);
        dialog->findChild<QLineEdit*>("changePasswordConfirmation")->setText(confirmation);
        // The field is there only when the profile says a token is bound, so null is a normal
        // result here and becomes the helper's return value.
        auto* codeField = dialog->findChild<QLineEdit*>("changePasswordCode");
        if (codeField) {
            codeField->setText(code);
        }
        QTest::mouseClick(
            dialog->findChild<QPushButton*>(proceed ? "changePasswordContinue" : "changePasswordCancel"),
            Qt::LeftButton);
        // Gives the page time to take the answer and start its work. Whether a request went out or
        // the dialog came back is left to the caller to wait for.
        spinEventLoop(50ms);
        // Only compared with null: the dialog that owned the field has been answered by now, so
        // the field must not be used any more.
        return codeField != nullptr;
    }

    // Turns null when the page is deleted, which is how the tests see that it has closed.
    QPointer<AccountManagementScreen> screen;
    // Empty until open(). A test that waits for the page's end moves the task out, so it can be
    // awaited once per open().
    std::optional<toolkit::ObjectTask<std::any>> result;
};

TEST_F(AccountManagementScreenTest, ShowsTheProfileCard) {
    openWithProfile(true);
    EXPECT_EQ(find<QLabel>("accountUsername")->text(), QStringLiteral("alice"));
    EXPECT_EQ(find<QLabel>("accountEmailState")->text(), QStringLiteral("Email verified"));
    EXPECT_EQ(find<QLabel>("accountTokenState")->text(), QStringLiteral("Bound"));
    // The token from signedIn() must be the one sent, which ties the stored session to the request
    // and not just to the card.
    EXPECT_EQ(requests("GET", kProfile).first().header("authorization"), QByteArray("Bearer access-1"));
    EXPECT_TRUE(find<QPushButton>("accountSignOut")->isEnabled());
}

// The details are stops for the keyboard and a reader, each named as what it is and its value;
// their symbols are named too.
TEST_F(AccountManagementScreenTest, EveryDetailIsAStopThatSaysWhatItIsAndItsValue) {
    openWithProfile(true);
    // The expected name joins the title and the value, so the title label alone speaks for its
    // row: "Token" and "Bound" become "Token: Bound". The separate label that shows the value is
    // not listed.
    const std::pair<const char*, const char*> details[] = {
        {"accountUsername", "VELTORA account: alice"},
        {"accountEmailTitle", "Email: Email verified"},
        {"accountTokenTitle", "Token: Bound"},
    };
    for (const auto& [name, spoken] : details) {
        auto* label = find<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        // The focus policy is a set of flags. Testing the Tab bit accepts TabFocus as well as
        // StrongFocus, which contains it.
        EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus) << name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), spoken) << name;
    }
    // A symbol is recognised as a visible label with a picture and no text. A screen reader would
    // have nothing to say for it unless it is given an accessible name, so an empty name fails,
    // with the widget's object name in the message.
    for (QLabel* icon : host.findChildren<QLabel*>()) {
        if (icon->isVisible() && icon->text().isEmpty() && !icon->pixmap().isNull()) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name).isEmpty())
                << icon->objectName().toStdString();
        }
    }
}

TEST_F(AccountManagementScreenTest, ServiceTextsShowAsTheyCameNeverAsMarkup) {
    signedIn();
    serve("GET", kProfile, 200, R"({"username":"<b>alice</b>","email_verified":true})");
    open();
    // text() returns the same string whether a label draws it plain or as rich text, so this line
    // proves only that nothing was stripped or escaped. The next check covers how the labels read
    // it.
    EXPECT_EQ(find<QLabel>("accountUsername")->text(), QStringLiteral("<b>alice</b>"));
    // The names of offending labels are joined and compared with an empty string, so that a
    // failure prints which labels they are.
    EXPECT_EQ(labelsReadingMarkup(host).join(", ").toStdString(), "");
}

TEST_F(AccountManagementScreenTest, OnlyTheValueTrueCounts) {
    // The profile carries the text "yes" for the email and no field for the token. Neither is the
    // JSON value true, so both must be shown as negative.
    openWithProfile(false);
    EXPECT_EQ(find<QLabel>("accountEmailState")->text(), QStringLiteral("Email not verified"));
    EXPECT_EQ(find<QLabel>("accountTokenState")->text(), QStringLiteral("No token is bound"));
}

TEST_F(AccountManagementScreenTest, OfflineTheNetworkSentenceIsShown) {
    signedIn();
    QUrl gone;
    {
        // The server lives only inside this block. Its address belonged to a real listener a
        // moment ago, and after the block nothing answers there, so the page meets a network
        // failure and not an error status.
        ScriptedHttpServer closed;
        gone = closed.url(QStringLiteral("/"));
    }
    VeltoraEnvironmentConfig offline(AppEnvironment::development, gone, gone, gone);
    AccountScreenServices with = services();
    // The services hold a pointer to the configuration, so the local object has to outlive the
    // loading that open() waits for.
    with.environment = &offline;
    open(with);
    // Only the first line is compared, because a reference may follow the sentence after a line
    // break.
    EXPECT_EQ(screen->errorLine().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("The service is temporarily unavailable. Try again later."));
    EXPECT_FALSE(screen->profile().has_value());
    EXPECT_TRUE(find<QWidget>("accountProfile")->isHidden());
}

TEST_F(AccountManagementScreenTest, AnExpiredSessionIsRenewedOnce) {
    signedIn();
    // Answers for one path are used in the order they were queued. The first profile request gets
    // the 401, the refresh hands out access-2, and the repeated profile request gets the 200.
    serve("GET", kProfile, 401, R"({"ok":false,"error":"authentication_required"})");
    serve("POST", kRefresh, 200, R"({"session_token":"access-2","refresh_token":"refresh-2"})");
    serve("GET", kProfile, 200, R"({"username":"alice"})");
    open();
    ASSERT_TRUE(screen->profile().has_value());
    const auto profiles = requests("GET", kProfile);
    // Exactly two: the refused request and one repeat. A third would mean the renewal had started
    // a loop.
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles.last().header("authorization"), QByteArray("Bearer access-2"));
    EXPECT_TRUE(screen->errorLine().isEmpty());
}

TEST_F(AccountManagementScreenTest, AFailedRenewalIsASentenceWithItsReference) {
    signedIn();
    serve("GET", kProfile, 401, R"({"ok":false,"error":"authentication_required"})");
    // The error here is refresh_expired, which the page treats as a service failure and words with
    // the general sentence. The error_id of the answer becomes the reference line.
    serve("POST", kRefresh, 401, R"({"ok":false,"error":"refresh_expired","error_id":"err_7"})");
    open();
    EXPECT_EQ(
        screen->errorLine(),
        QStringLiteral("The account service is temporarily unavailable. Try again later.\nReference: err_7"));
    // After a renewal that failed there is no new token to try, so the profile must not be asked
    // for again.
    EXPECT_EQ(requests("GET", kProfile).size(), 1);
}

// The service has ended the sign-in (its refresh token is refused): the app has signed out, so the
// screen says the session expired and offers sign-in, not a raw code and no way out.
TEST_F(AccountManagementScreenTest, ASessionTheServiceEndedIsSignedOutAndSignInIsOffered) {
    signedIn();
    // The stored account name is what the login page later fills in as the user name, although the
    // tokens themselves are gone by then.
    storage.set(vault_keys::kSessionAccount, QStringLiteral("alice"));
    serve("GET", kProfile, 401, R"({"ok":false,"error":"authentication_required"})");
    // This error code, unlike refresh_expired above, means the sign-in itself has ended. The
    // stored token is removed, and the page offers signing in where it would otherwise offer
    // signing out.
    serve("POST", kRefresh, 401, R"({"ok":false,"error":"refresh_token_invalid"})");
    open();
    EXPECT_EQ(screen->errorLine(), QStringLiteral("This sign-in session has expired. Please sign in again."));
    EXPECT_FALSE(storage.contains(vault_keys::kAccessToken));
    EXPECT_FALSE(find<QPushButton>("accountSignOut")->isVisible());
    auto* signIn = find<QPushButton>("accountSignIn");
    ASSERT_TRUE(signIn->isVisible());
    // Every sign-in from here on, this one or one a later screen opens, says the session ended
    // and knows whose it was.
    const auto expectsTheEndedSession = [this] {
        // The lambda returns void, so ASSERT can be used in it, but a failure leaves only the
        // lambda and not the test. It runs twice: for the page's own button and for a page opened
        // afterwards.
        ASSERT_TRUE(waitFor([this] { return qobject_cast<LoginScreen*>(pages.topPage()) != nullptr; }));
        auto* login = qobject_cast<LoginScreen*>(pages.topPage());
        EXPECT_EQ(login->findChild<QLineEdit*>("loginUsername")->text(), "alice");
        EXPECT_EQ(login->errorLine(), "This sign-in session has expired. Please sign in again.");
        EXPECT_TRUE(login->findChild<QLabel*>("loginError")->isVisible());
        // Closes the login page without signing in, so the notice about the ended session has to
        // survive for the next login page.
        PageNavigator::close(login);
    };
    QTest::mouseClick(signIn, Qt::LeftButton);
    expectsTheEndedSession();
    // The account page takes up its work again when the login page closes. The test waits for that
    // to end before it closes the page, and then for the deletion, because open() reuses the same
    // pointer.
    ASSERT_TRUE(waitFor([this] { return pages.topPage() == screen.data() && !screen->isLoading(); }));
    PageNavigator::close(screen);
    ASSERT_TRUE(waitFor([this] { return !screen; }));
    // No token is stored any more, so this page goes to the login page by itself. For open()
    // another page on top is a finished state, so it returns.
    open();
    expectsTheEndedSession();
}

// Signed in but the profile cannot be read: sign-out is still there.
TEST_F(AccountManagementScreenTest, SignOutIsOfferedWithoutAProfile) {
    signedIn();
    // A 503 says nothing about the session, so the tokens stay and no renewal answer is needed.
    serve("GET", kProfile, 503, R"({"ok":false,"error":"service_unavailable"})");
    open();
    EXPECT_FALSE(screen->profile().has_value());
    auto* signOut = find<QPushButton>("accountSignOut");
    ASSERT_TRUE(signOut->isVisible());
    serve("POST", kLogout, 200, R"({"ok":true})");
    QTest::mouseClick(signOut, Qt::LeftButton);
    EXPECT_TRUE(waitFor([this] { return !screen; }));
    EXPECT_FALSE(storage.contains(vault_keys::kAccessToken));
}

TEST_F(AccountManagementScreenTest, SignedOutItAsksForASignInAndStaysEmptyWhenDeclined) {
    open();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<LoginScreen*>(pages.topPage()) != nullptr; }));
    PageNavigator::close(pages.topPage());
    // The account page counts as loading for as long as the login page is above it. Closing that
    // page unanswered must end the loading without an error, since declining is not a failure.
    ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->errorLine().isEmpty());
    EXPECT_FALSE(screen->profile().has_value());
    EXPECT_TRUE(requests("GET", kProfile).isEmpty());
}

TEST_F(AccountManagementScreenTest, ASignInFromTheLoginPageLoadsTheProfile) {
    // The service answers the login with tokens straight away, so no code step follows. Nothing is
    // stored beforehand; the profile request becomes possible only through this answer.
    serve("POST", "/api/account/login", 200,
          R"({"status":"authenticated","session_token":"a","refresh_token":"r"})");
    serve("GET", kProfile, 200, R"({"username":"bob","sentrel_active":true})");
    open();
    ASSERT_TRUE(waitFor([this] { return qobject_cast<LoginScreen*>(pages.topPage()) != nullptr; }));
    auto* login = qobject_cast<LoginScreen*>(pages.topPage());
    login->findChild<QLineEdit*>("loginUsername")->setText(QStringLiteral("bob"));
    runTask(login->requestOtp());
    ASSERT_TRUE(waitFor([this] { return screen->profile().has_value(); }));
    EXPECT_EQ(find<QLabel>("accountUsername")->text(), QStringLiteral("bob"));
}

TEST_F(AccountManagementScreenTest, PasswordChangeWithoutAnActiveTokenSendsNoCode) {
    openWithProfile(false);
    serve("POST", kPasswordChange, 200, R"({"ok":true})");
    EXPECT_FALSE(changePassword(QStringLiteral("sixsix"), QStringLiteral("sixsix")));
    ASSERT_TRUE(waitFor([this] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), QStringLiteral("Password changed."));
    const auto sent = requests("POST", kPasswordChange);
    ASSERT_EQ(sent.size(), 1);
    // The whole body is compared byte for byte. That fixes the order of the keys, keeps the spaces
    // of the old password and shows that no totp_code key is sent, not even an empty one.
    EXPECT_EQ(sent.first().body,
              QByteArray(
                  R"({"old_password":" old pw ","new_password":"sixsix","password_confirmation":"sixsix"})"));
    EXPECT_EQ(sent.first().header("authorization"), QByteArray("Bearer access-1"));
}

// A refused change, by this side's check or by the service, brings the dialog back with
// everything typed and the reason as a sentence; nothing else is sent.
TEST_F(AccountManagementScreenTest, ARefusedPasswordChangeKeepsTheDialogAndWhatWasTyped) {
    openWithProfile(true);
    struct Case {
        const char* fresh;
        const char* confirmation;
        int status;  // 0: refused before sending
        const char* answer;
        const char* reason;
        const char* focused;  // the field the refusal is about, where typing starts again
    };
    // five5 has five characters, one too few, and sixsiX differs from sixsix only in the case of
    // its last letter. An answer of 200 with ok set to false is still a refusal. Where the service
    // gives no error_id, the reference is made from the status, such as http-400. A refusal that
    // concerns no particular field puts the focus on the current password.
    const Case cases[] = {
        {"five5", "five5", 0, nullptr, "Check the new password and confirmation.", "changePasswordNew"},
        {"sixsix", "sixsiX", 0, nullptr, "Check the new password and confirmation.", "changePasswordNew"},
        {"sixsix", "sixsix", 400, R"({"ok":false,"error":"invalid_credentials","error_id":"err_5"})",
         "The current password is incorrect.\nReference: err_5", "changePasswordCurrent"},
        {"sixsix", "sixsix", 400, R"({"ok":false,"error":"totp_invalid"})",
         "The code is incorrect. Use the current code shown in VELTORA Token.\nReference: http-400",
         "changePasswordCode"},
        {"sixsix", "sixsix", 200, R"({"ok":false})",
         "The account service is temporarily unavailable. Try again later.\nReference: http-200",
         "changePasswordCurrent"},
    };
    // The number of requests expected so far. It stays 0 for the two cases refused before sending
    // and then grows to 1, 2 and 3, so a request too many shows up in the case that caused it.
    qsizetype sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.status != 0) {
            serve("POST", kPasswordChange, c.status, c.answer);
            ++sent;
        }
        ASSERT_TRUE(
            changePassword(QLatin1String(c.fresh), QLatin1String(c.confirmation), QStringLiteral("123456")));
        ASSERT_TRUE(waitFor([this] { return visibleDialog("changePasswordDialog") != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return requests("POST", kPasswordChange).size() == sent; }));
        QDialog* again = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The dialog is looked up anew on each poll, because the one just answered may still
            // be closing. A dialog without the error label does not count as the one that came
            // back.
            again = visibleDialog("changePasswordDialog");
            return again && again->findChild<QLabel*>("changePasswordError");
        }));
        EXPECT_EQ(again->findChild<QLabel*>("changePasswordError")->text(), QLatin1String(c.reason));
        ASSERT_NE(again->focusWidget(), nullptr);
        EXPECT_EQ(again->focusWidget()->objectName(), QLatin1String(c.focused));
        EXPECT_EQ(again->findChild<QLineEdit*>("changePasswordCurrent")->text(), QStringLiteral(" old pw "));
        EXPECT_EQ(again->findChild<QLineEdit*>("changePasswordNew")->text(), QLatin1String(c.fresh));
        EXPECT_EQ(again->findChild<QLineEdit*>("changePasswordConfirmation")->text(),
                  QLatin1String(c.confirmation));
        EXPECT_EQ(again->findChild<QLineEdit*>("changePasswordCode")->text(), QStringLiteral("123456"));
        EXPECT_NE(notice(), QStringLiteral("Password changed."));
        // Cancelling ends this attempt, so the next case starts from the page's button with a new
        // dialog.
        QTest::mouseClick(again->findChild<QPushButton*>("changePasswordCancel"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return visibleDialog("changePasswordDialog") == nullptr; }));
    }
    const auto requestsSent = requests("POST", kPasswordChange);
    ASSERT_EQ(requestsSent.size(), sent);
    // The first request sent belongs to the third case, since the first two never left the page.
    // The typed code travels under the key totp_code.
    EXPECT_EQ(bodyOf(requestsSent.first()).value("totp_code").toString(), QStringLiteral("123456"));
}

TEST_F(AccountManagementScreenTest, ThePasswordDialogHidesThePasswordsAndTakesASixDigitCode) {
    openWithProfile(true);
    QTest::mouseClick(find<QPushButton>("accountChangePassword"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return visibleDialog("changePasswordDialog") != nullptr; }));
    QDialog* dialog = visibleDialog("changePasswordDialog");
    const struct {
        const char* name;
        const char* typed;
        const char* kept;
        QLineEdit::EchoMode echo;
    } cases[] = {
        {"changePasswordCurrent", "old pw", "old pw", QLineEdit::Password},
        {"changePasswordNew", "sixsix", "sixsix", QLineEdit::Password},
        {"changePasswordConfirmation", "sixsix", "sixsix", QLineEdit::Password},
        {"changePasswordCode", "1234567", "123456", QLineEdit::Normal},
    };
    for (const auto& row : cases) {
        auto* field = dialog->findChild<QLineEdit*>(row.name);
        ASSERT_NE(field, nullptr) << row.name;
        QTest::keyClicks(field, QLatin1String(row.typed));
        EXPECT_EQ(field->text(), QLatin1String(row.kept)) << row.name;
        EXPECT_EQ(field->echoMode(), row.echo) << row.name;
    }
    serve("POST", kPasswordChange, 200, R"({"ok":true})");
    QTest::mouseClick(dialog->findChild<QPushButton*>("changePasswordContinue"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !requests("POST", kPasswordChange).isEmpty(); }));
    EXPECT_EQ(bodyOf(requests("POST", kPasswordChange).first()).value("totp_code").toString(),
              QStringLiteral("123456"));
}

TEST_F(AccountManagementScreenTest, SigningOutOfflineStillCloses) {
    openWithProfile(false);
    serve("POST", kLogout, 503, R"({"ok":false,"error":"unavailable"})");
    QTest::mouseClick(find<QPushButton>("accountSignOut"), Qt::LeftButton);
    // Waits for the page itself to close and takes its result, which is empty after a sign-out.
    // The service's 503 must neither keep the page open nor keep the token in storage.
    const std::any closedWith = runTask(std::move(*result));
    EXPECT_FALSE(closedWith.has_value());
    EXPECT_FALSE(storage.contains(vault_keys::kAccessToken));
}

TEST_F(AccountManagementScreenTest, ASignOutThatLeavesASessionIsReported) {
    openWithProfile(false);
    serve("POST", kLogout, 503, R"({"ok":false,"error":"unavailable"})");
    // The session cannot be removed: the keyring refuses.
    storage.failOn(StorageOperation::Remove, vault_keys::kAccessToken);
    // Called directly and not through the button, so the test can wait for the whole sign-out to
    // finish. Here the page has to stay open, which leaves no closing to wait for.
    runTask(screen->signOut());
    ASSERT_FALSE(screen.isNull());
    // Both the service and the keyring fail in this test. The message must name the keyring,
    // because that is what leaves a session behind.
    EXPECT_EQ(screen->errorLine(), AppStrings::text(locale, QStringLiteral("vault_unavailable")));
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(storage.contains(vault_keys::kAccessToken));
}

// A keyring that refuses is named for what it is, wherever the page meets it; the service's own
// failures keep their sentence.
struct LocalFaultCase {
    const char* name;
    enum class Step { OpenProfile, ChangePassword } step;
    bool keyringRefuses;
    // A key of the string tables, not the sentence itself; the test looks the text up in the
    // current locale.
    const char* message;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the struct. It puts the case's description into the failure output.
void PrintTo(const LocalFaultCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountManagementLocalFaultTest : public AccountManagementScreenTest,
                                        public ::testing::WithParamInterface<LocalFaultCase> {};

TEST_P(AccountManagementLocalFaultTest, ShowsTheFaultsOwnMessage) {
    const LocalFaultCase& c = GetParam();
    QString shown;
    if (c.step == LocalFaultCase::Step::OpenProfile) {
        signedIn();
        if (c.keyringRefuses) {
            // The tokens were stored before the fault was set, so the session exists and only
            // reading it fails. That must not be mistaken for being signed out.
            storage.failOn(StorageOperation::Read, vault_keys::kAccessToken);
        } else {
            // Answers however often the page asks, so this case does not depend on the number of
            // attempts.
            serveAlways("GET", kProfile, 503, R"({"ok":false,"error":"unavailable"})");
        }
        open();
        ASSERT_FALSE(screen.isNull());
        EXPECT_FALSE(screen->profile().has_value());
        shown = screen->errorLine();
    } else {
        // The session read for the profile is kept in memory, so a keyring failing afterwards
        // does not reach a password change; only the service can fail it here.
        ASSERT_FALSE(c.keyringRefuses);
        openWithProfile(false);
        serve("POST", kPasswordChange, 503, R"({"ok":false,"error":"unavailable"})");
        changePassword(QStringLiteral("sixsix"), QStringLiteral("sixsix"));
        // The refusal brings the dialog back with its reason.
        ASSERT_TRUE(waitFor([this] { return visibleDialog("changePasswordDialog") != nullptr; }));
        auto* reason = visibleDialog("changePasswordDialog")->findChild<QLabel*>("changePasswordError");
        ASSERT_NE(reason, nullptr);
        shown = reason->text();
    }
    // A service failure carries a reference on a second line, so only the sentence is compared
    // with the table.
    EXPECT_EQ(shown.section(QLatin1Char('\n'), 0, 0), AppStrings::text(locale, QLatin1String(c.message)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AccountManagementLocalFaultTest,
    ::testing::Values(LocalFaultCase{"the keyring refuses the session for the profile",
                                     LocalFaultCase::Step::OpenProfile, true, "vault_unavailable"},
                      LocalFaultCase{"the service failing the profile stays the service's",
                                     LocalFaultCase::Step::OpenProfile, false, "account_service_unavailable"},
                      LocalFaultCase{"the service failing a password change stays the service's",
                                     LocalFaultCase::Step::ChangePassword, false,
                                     "account_service_unavailable"}),
    [](const ::testing::TestParamInfo<LocalFaultCase>& info) {
        // Test names may hold only letters, digits and underscores, so they are put together from
        // the fields and not taken from the description, which has spaces. They must also be
        // unique: a second case with the same step and the same kind of fault would need a further
        // part.
        return std::string(info.param.step == LocalFaultCase::Step::OpenProfile ? "Profile"
                                                                                : "PasswordChange") +
               (info.param.keyringRefuses ? "KeyringRefuses" : "ServiceFails");
    });

TEST_F(AccountManagementScreenTest, TheDeletionRequestOpensTheWebsiteSignedIn) {
    openWithProfile(false);
    // The page first asks the service for a ticket and then opens the address in the answer. That
    // address must be loaded exactly as it was given, query included.
    serve("POST", "/api/account/sentrel/web-sso/ticket", 200,
          R"({"exchange_url":"https://veltora.net/sso/exchange?ticket=t-1"})");
    QTest::mouseClick(find<QPushButton>("accountRequestDeletion"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return qobject_cast<VeltoraWebView*>(pages.topPage()) != nullptr; }));
    EXPECT_EQ(webViews.last->loaded.first().toString(),
              QStringLiteral("https://veltora.net/sso/exchange?ticket=t-1"));
    // The target path is sent with the ticket request and starts with the language of the page,
    // here en.
    EXPECT_EQ(bodyOf(requests("POST", "/api/account/sentrel/web-sso/ticket").first())
                  .value("target_path")
                  .toString(),
              QStringLiteral("/en/corvel-token/account-deletion/"));
}

}  // namespace
}  // namespace veltora::test
