/*
 * Walks the registration page through its steps against a scripted service: the form, the required
 * documents and the email code. The fixture opens the page and waits for the list of regions, and
 * its helpers fill the form, read the documents and answer the human check, so that a test can
 * start at the step it is about. Answers are queued before the press that needs them, and reading
 * and resend times pass only when a test moves the shared clock. The human check is played by a
 * scripted web view that a timer watches for proof requests. The page closes with the user name as
 * its result, and the guarded pointer then turns null.
 */
#include "app/auth/register_screen.h"
#include "app/auth/registration_repository.h"
#include "app/auth/turnstile_challenge.h"
#include "app/design_system/veltora_theme.h"
#include "tests/support/account_screens_fixture.h"
#include "tests/support/label_formats.h"
#include "tests/support/qt_printers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace veltora::test {
namespace {

// Each entry stands for one rule. JP needs nothing more, US needs a subdivision and a city, CN
// brings the identity fields, and XX requires a subdivision but has a text where the list should
// be. The last entry is not an object and must be skipped, so five entries make four countries.
const QByteArray kRegistry = R"({"country_regions":[
  {"country_region_code":"JP","display_name":"Japan"},
  {"country_region_code":"US","display_name":"United States","requires_subdivision":true,"requires_city":true,
   "subdivisions":[{"subdivision_id":"CA","display_name":"California","cities":[{"city_id":"SF","display_name":"San Francisco"}]},
                   {"subdivision_id":"NY","display_name":"New York","cities":[{"city_id":"NYC","display_name":"New York City"}]}]},
  {"country_region_code":"CN","display_name":"China"},
  {"country_region_code":"XX","display_name":"Nowhere","requires_subdivision":true,"subdivisions":"none"},
  "not an object"
]})";

// It names no waiting time and does not ask for cross-border consent, so the tests that use it run
// with the default wait of ten seconds and a hidden cross-border box.
const QByteArray kPolicyChallenge =
    R"({"challenge_id":"pc-1","policy_versions":{"player_rules":"r3","privacy":"p2"},
  "data_processing_notice_version":"d1","cross_border_notice_version":"cb9"})";

class RegisterScreenTest : public AccountScreensFixture {
protected:
    void SetUp() override { open(); }

    void open(std::shared_ptr<RegistrationRepository> repository = {}) {
        serve("GET", "/api/account/region-city-registry", 200, kRegistry);
        if (!repository) {
            repository = std::make_shared<RegistrationRepository>(api, environment);
        }
        screen = new RegisterScreen(services(), std::move(repository));
        result.emplace(pages.push(screen));
        // The country box is empty until the registry has been read, so both conditions are
        // needed: a page that has not yet begun to load might also not be busy.
        ASSERT_TRUE(
            waitFor([this] { return find<QComboBox>("registerCountry")->count() > 0 && !screen->isBusy(); }));
    }

    template <typename T>
    T* find(const char* name) const {
        // Searches below this page only. The offline test puts a second registration page over the
        // first, and a search from the host could return a widget of the wrong one.
        return screen->findChild<T*>(QLatin1String(name));
    }

    // Leaves a form that passes with the default password and country, so a test can spoil a
    // single field and know what was refused. The password goes into both fields. JP is the
    // default because it asks for no further fields.
    void fill(const QString& username, const QString& password = QStringLiteral("secret-1"),
              const QString& country = QStringLiteral("JP")) {
        find<QLineEdit>("registerUsername")->setText(username);
        // The spaces are there to be trimmed when the address is sent. The field itself must keep
        // them, which later tests check.
        find<QLineEdit>("registerEmail")->setText(QStringLiteral("  new@example.org "));
        find<QLineEdit>("registerPassword")->setText(password);
        find<QLineEdit>("registerConfirmation")->setText(password);
        screen->selectCountry(country);
        find<QCheckBox>("registerAdult")->setChecked(true);
    }

    // Whether `begin` passed its checks (a failing check raises before anything is sent).
    bool beginPasses() {
        serve("GET", "/api/account/policies/required", 200, kPolicyChallenge);
        try {
            // begin() is run directly, so a failed check arrives here as an exception. The tests
            // that go through the page's run() see the same kind of failure as an error line
            // instead.
            runTask(screen->begin());
            return true;
        } catch (const RegistrationFormError& error) {
            EXPECT_EQ(error.key(), QStringLiteral("registration_form_invalid"));
            return false;
        }
    }

    void press(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

    // The version is the one the document claims to have, not the one the challenge asks for, so a
    // test can pass a version that does not match.
    void readPolicy(const char* key, const QByteArray& version) {
        serve("GET", "/api/account/policies/document", 200,
              R"({"title":"Rules","version":")" + version + R"(","body":"Be kind."})");
        // The buttons are named after the policy keys, so the key picks both the button and the
        // document.
        press((QByteArray("registerPolicy_") + key).constData());
        // No dialog within two seconds is an allowed outcome, because a document of the wrong
        // version is not shown. That is why nothing is asserted here.
        if (waitFor([this] { return visibleDialog("policyDocumentDialog") != nullptr; }, 2s)) {
            QTest::mouseClick(
                visibleDialog("policyDocumentDialog")->findChild<QPushButton*>("policyDocumentClose"),
                Qt::LeftButton);
        }
        // The page stays busy while a document is open, and the next press would meet a disabled
        // page if the helper returned earlier.
        waitFor([this] { return !screen->isBusy(); });
    }

    // Three documents have to be opened, but only two have a box to tick here: the data processing
    // notice is read and not accepted. The cross-border box is left as it was. Expects the page to
    // be at the policies step with the versions of kPolicyChallenge.
    void readEveryPolicy() {
        readPolicy("player_rules", "r3");
        readPolicy("privacy", "p2");
        readPolicy("data_processing", "d1");
        find<QCheckBox>("registerAcceptRules")->setChecked(true);
        find<QCheckBox>("registerAcceptPrivacy")->setChecked(true);
    }

    // Takes the web view created last as the one of the human check, so it must be asked for
    // before another view is created.
    ScriptedWebView* humanCheckView() { return webViews.last; }

    // The human check's page has loaded; each proof it is asked for is answered with `answer`.
    void humanCheckAnswers(QString answer) {
        ScriptedWebView* view = humanCheckView();
        ASSERT_NE(view, nullptr);
        // The scripted view loads nothing, so the end of loading has to be announced by hand.
        emit view->loadFinished(true);
        m_answer = std::move(answer);
        // Scripts run up to now count as dealt with; only those that follow are treated as
        // requests for a proof.
        m_answered = view->scripts.size();
        // The page goes when its screen step is done; the poll must not outlive it.
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, view = QPointer<ScriptedWebView>(view)] {
            // The pointer is tested again on every round, because handing over an answer can lead
            // to the view's deletion. The counter moves before the answer is given, so no script
            // is answered twice.
            while (view && m_answered < view->scripts.size()) {
                m_proofScripts << view->scripts.at(m_answered);
                ++m_answered;
                // An empty answer plays a page that stays silent: the script is still recorded,
                // but nothing comes back.
                if (!m_answer.isEmpty()) {
                    // Calls the handler that was registered under this channel name, as the script
                    // in the real page would do.
                    view->channels.value(QStringLiteral("TokenBridge"))(m_answer);
                }
            }
        });
        m_poll.start(5);
    }

    void runToPolicies() {
        // The spaces around the name let the last test show that the registered name is trimmed,
        // and another test that the field keeps what was typed.
        fill(QStringLiteral("  player.one "));
        serve("GET", "/api/account/policies/required", 200, kPolicyChallenge);
        press("registerReviewPolicies");
        ASSERT_TRUE(waitFor([this] { return screen->step() == 1 && !screen->isBusy(); }));
    }

    // Completes the steps after the policies; the body of the registration request.
    QJsonObject finishRegistration() {
        // Starts at the policies step, reached with an answer that sets no waiting time, and ends
        // with the page closed and its result used up.
        readEveryPolicy();
        // The default wait is 10'000 milliseconds and has to be exceeded, so one more is added.
        now += 10'001;
        humanCheckAnswers(QStringLiteral("proof-token"));
        // The identifier is a number here, while another test sends a text. The page has to accept
        // both.
        serve("POST", "/api/account/email-verification/request", 200, R"({"challenge_id":12345})");
        press("registerSendEmail");
        EXPECT_TRUE(waitFor([this] { return screen->step() == 2 && !screen->isBusy(); }));
        serve("POST", "/api/account/email-verification/confirm", 200,
              R"({"email_verification_token":"evt-1"})");
        serve("POST", "/api/account/register", 200, R"({"ok":true})");
        find<QLineEdit>("registerEmailCode")->setText(QStringLiteral("123456"));
        press("registerCreateAccount");
        // Returns only when the page has closed, so the registration request has been recorded by
        // then.
        runTask(std::move(*result));
        const auto registered = requests("POST", "/api/account/register");
        // With no registration request the object is empty, so the caller's comparisons fail
        // instead of a missing element being read.
        return registered.isEmpty() ? QJsonObject() : bodyOf(registered.last());
    }

    QPointer<RegisterScreen> screen;
    std::optional<toolkit::ObjectTask<std::any>> result;
    QTimer m_poll;
    QString m_answer;
    // How many of the view's scripts have been handled, which is also the index of the next one.
    qsizetype m_answered{0};
    // The proof requests in the order they came, for checks on how many there were and what each
    // was for.
    QStringList m_proofScripts;
};

TEST_F(RegisterScreenTest, UsernameRule) {
    // The longest row is the alphabet and six more letters, 26 + 6 = 32 characters. The row with
    // the signs has nine characters, of which exactly five are letters, so it passes at the lower
    // limit.
    const struct {
        const char* username;
        bool passes;
    } cases[] = {
        {"abcd1", false},  // five characters, four letters
        {"abcde", true},
        {"a.b-c_d@e", true},  // dots, hyphens, underscores and an at sign between letters
        {"  abcde  ", true},  // trimmed first
        {"ab cde", false},    // a space inside
        {"abcdé", false},     // a letter outside A to Z
        {"abcd", false},
        {"abcde!", false},
        {"12345678", false},
        {"abcdefghijklmnopqrstuvwxyzabcdef", true},  // 32
    };
    for (const auto& row : cases) {
        // One row has a letter outside ASCII, so the table has to be decoded as UTF-8 for the rule
        // to see a letter and not two stray bytes.
        fill(QString::fromUtf8(row.username));
        EXPECT_EQ(beginPasses(), row.passes) << row.username;
    }
    auto* username = find<QLineEdit>("registerUsername");
    username->clear();
    // The upper limit is held by the field and not by the check in begin(). 26 + 7 = 33 letters
    // are typed and the last one is dropped.
    QTest::keyClicks(username, QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefg"));
    EXPECT_EQ(username->text().size(), 32) << "a 33rd character cannot be typed";
}

TEST_F(RegisterScreenTest, PasswordLengthsAndConfirmation) {
    const struct {
        int length;
        // The limits and their neighbours: 6 and 128 pass, 5 and 129 do not. The field must not
        // shorten a long password silently, or the 129 characters would become 128 and pass.
        bool passes;
    } cases[] = {{5, false}, {6, true}, {128, true}, {129, false}};
    for (const auto& row : cases) {
        fill(QStringLiteral("abcde"), QString(row.length, QLatin1Char('p')));
        EXPECT_EQ(beginPasses(), row.passes) << row.length;
    }
    // Each block fills the form completely again and then spoils one thing, so every refusal below
    // has a single cause: a different confirmation, an address without an at sign, and the age box
    // unticked.
    fill(QStringLiteral("abcde"));
    find<QLineEdit>("registerConfirmation")->setText(QStringLiteral("secret-2"));
    EXPECT_FALSE(beginPasses());
    fill(QStringLiteral("abcde"));
    find<QLineEdit>("registerEmail")->setText(QStringLiteral("no-at-sign"));
    EXPECT_FALSE(beginPasses());
    fill(QStringLiteral("abcde"));
    find<QCheckBox>("registerAdult")->setChecked(false);
    EXPECT_FALSE(beginPasses());
}

// The form is keyboard-first: Enter in a field goes on to the next one, as Tab does, and sends
// nothing by itself.
TEST_F(RegisterScreenTest, EnterInAFieldGoesOnToTheNext) {
    // A widget has the keyboard focus only in an active window, so without this the focus checks
    // would fail whatever the page does.
    QApplication::setActiveWindow(screen->window());
    const char* order[] = {"registerUsername", "registerEmail", "registerPassword", "registerConfirmation",
                           "registerCountry"};
    find<QLineEdit>(order[0])->setFocus(Qt::TabFocusReason);
    const qsizetype sentBefore = requests("POST", "/api/account/register").size();
    // Stops before the last name, because Enter is pressed in the line edits only. The country box
    // is just where the focus must arrive, and it is looked up as a plain widget since it is no
    // line edit.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        auto* field = find<QLineEdit>(order[i]);
        ASSERT_TRUE(field->hasFocus()) << order[i];
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(order[i + 1])) << "after " << order[i];
    }
    EXPECT_EQ(requests("POST", "/api/account/register").size(), sentBefore);
}

TEST_F(RegisterScreenTest, RegionChoicesClearWhatDependsOnThem) {
    fill(QStringLiteral("abcde"), QStringLiteral("secret-1"), QStringLiteral("US"));
    auto* subdivision = find<QComboBox>("registerSubdivision");
    auto* city = find<QComboBox>("registerCity");
    EXPECT_FALSE(subdivision->isHidden());
    // The city is offered only once a subdivision has been chosen, as its choices depend on it.
    EXPECT_TRUE(city->isHidden());
    EXPECT_FALSE(beginPasses()) << "the subdivision is required";
    screen->selectSubdivision(QStringLiteral("CA"));
    EXPECT_FALSE(city->isHidden());
    EXPECT_FALSE(beginPasses()) << "the city is required";
    screen->selectCity(QStringLiteral("SF"));
    EXPECT_EQ(city->currentData().toString(), QStringLiteral("SF"));
    EXPECT_TRUE(beginPasses());

    screen->selectSubdivision(QStringLiteral("NY"));
    // SF belongs to California, so it must not survive the change to New York. An index of -1
    // means that nothing is selected, although the box has a city to offer.
    EXPECT_EQ(city->currentIndex(), -1) << "a new subdivision clears the city";
    EXPECT_EQ(screen->cities().size(), 1);
    screen->selectCity(QStringLiteral("NYC"));
    screen->selectCountry(QStringLiteral("JP"));
    // Leaving the country drops the subdivision itself and does not just hide its box; otherwise a
    // value no longer on view could be sent.
    EXPECT_FALSE(screen->selectedSubdivision().has_value());
    EXPECT_TRUE(subdivision->isHidden());
    EXPECT_TRUE(city->isHidden());
    // A country that needs a subdivision but lists none can never pass.
    screen->selectCountry(QStringLiteral("XX"));
    // The text in place of the list is read as no subdivisions. The requirement stands all the
    // same, so the form is refused instead of passing without a choice.
    EXPECT_TRUE(screen->subdivisions().isEmpty());
    EXPECT_FALSE(beginPasses());
    EXPECT_EQ(find<QComboBox>("registerCountry")->count(), 4) << "entries that are not objects are skipped";
}

TEST_F(RegisterScreenTest, MainlandChinaAddsTheIdentityCallBeforeThePolicies) {
    fill(QStringLiteral("abcde"), QStringLiteral("secret-1"), QStringLiteral("CN"));
    EXPECT_FALSE(find<QLineEdit>("registerLegalName")->isHidden());
    EXPECT_FALSE(find<QLineEdit>("registerBirthDate")->isHidden());
    find<QLineEdit>("registerLegalName")->setText(QStringLiteral(" 王小明 "));
    find<QLineEdit>("registerBirthDate")->setText(QStringLiteral(" 1990-01-02 "));
    // The identity request goes out as a part of begin(), so its answer has to be queued before
    // beginPasses() is called.
    serve("POST", "/api/china-identity/submit", 200, R"({"identity_assertion":"ia-7"})");
    EXPECT_TRUE(beginPasses());
    const auto identity = requests("POST", "/api/china-identity/submit");
    ASSERT_EQ(identity.size(), 1);
    // The order of the keys is checked as well as their names, and no further field may be sent.
    EXPECT_EQ(keysInOrder(identity.first()),
              (QStringList{"username", "email", "real_name", "birth_date", "country_region_code"}));
    EXPECT_EQ(bodyOf(identity.first()).value("real_name").toString(), QStringLiteral("王小明"));
    EXPECT_EQ(bodyOf(identity.first()).value("email").toString(), QStringLiteral("new@example.org"));
    const auto policies = requests("GET", "/api/account/policies/required");
    ASSERT_FALSE(policies.isEmpty());
    // The policies must not be asked for until the identity has been submitted, so the times of
    // arrival are compared and not just the counts.
    EXPECT_LT(identity.first().arrivedAt, policies.last().arrivedAt);

    screen->selectCountry(QStringLiteral("JP"));
    EXPECT_TRUE(find<QLineEdit>("registerLegalName")->isHidden());
}

// The assertion answers for mainland China only: a user who starts there and then picks another
// country registers without it.
TEST_F(RegisterScreenTest, AMainlandChinaIdentityIsNotSentForAnotherCountry) {
    fill(QStringLiteral("abcde"), QStringLiteral("secret-1"), QStringLiteral("CN"));
    find<QLineEdit>("registerLegalName")->setText(QStringLiteral("王小明"));
    find<QLineEdit>("registerBirthDate")->setText(QStringLiteral("1990-01-02"));
    serve("POST", "/api/china-identity/submit", 200, R"({"identity_assertion":"ia-7"})");
    // The page now holds the assertion ia-7. Going back to JP and passing begin() again must leave
    // it out of what is registered.
    ASSERT_TRUE(beginPasses());

    screen->selectCountry(QStringLiteral("JP"));
    ASSERT_TRUE(beginPasses());
    const QJsonObject body = finishRegistration();

    EXPECT_EQ(body.value("registration_country_region_code").toString(), QStringLiteral("JP"));
    // The key must be there with an empty value. Reading a missing key also gives an empty string,
    // so without this check the next line would pass for a body that lacks the field.
    ASSERT_TRUE(body.contains("china_identity_assertion"));
    EXPECT_EQ(body.value("china_identity_assertion").toString(), QString());
}

TEST_F(RegisterScreenTest, TheEmailCodeWaitsTenSecondsByDefault) {
    runToPolicies();
    readEveryPolicy();
    // Reading the documents takes no time on the test's clock, so everything is accepted and only
    // the wait is left.
    EXPECT_FALSE(screen->canVerify());
    now += 10'000;
    EXPECT_FALSE(screen->canVerify()) << "the time must be strictly later";
    now += 1;
    EXPECT_TRUE(screen->canVerify());
}

TEST_F(RegisterScreenTest, AWaitOfZeroLetsTheCodeBeRequestedAtOnce) {
    fill(QStringLiteral("abcde"));
    // The wait is given as 0.9 seconds and counts as 0 whole seconds. One millisecond on the clock
    // is then enough, where 900 would be needed if the fraction were kept.
    serve("GET", "/api/account/policies/required", 200,
          R"({"challenge_id":"pc","policy_versions":{"player_rules":"r3","privacy":"p2"},
      "data_processing_notice_version":"d1","wait_seconds":0.9,"cross_border_consent_required":true})");
    // run() wraps the step as a press of the button would, with the busy state and the error line,
    // and can be awaited here.
    runTask(screen->run([this] { return screen->begin(); }));
    ASSERT_EQ(screen->step(), 1);
    readEveryPolicy();
    now += 1;
    EXPECT_FALSE(screen->canVerify()) << "the cross-border notice must be accepted too";
    EXPECT_FALSE(find<QCheckBox>("registerCrossBorder")->isHidden());
    find<QCheckBox>("registerCrossBorder")->setChecked(true);
    EXPECT_TRUE(screen->canVerify());
}

TEST_F(RegisterScreenTest, ADocumentOfAnotherVersionIsNotMarkedRead) {
    runToPolicies();
    EXPECT_TRUE(find<QCheckBox>("registerCrossBorder")->isHidden());
    // The challenge asks for p2 and the document says p1. The helper waits its two seconds in vain
    // for a dialog, and the document must not count as read.
    readPolicy("privacy", "p1");
    EXPECT_EQ(screen->errorLine(), QStringLiteral("The terms changed. Please read them again."));
    // The mark is a dynamic property of the button. It reads as false as long as it was never set.
    EXPECT_FALSE(find<QPushButton>("registerPolicy_privacy")->property("viewed").toBool());
    EXPECT_EQ(visibleDialog("policyDocumentDialog"), nullptr);
    readPolicy("privacy", "p2");
    EXPECT_TRUE(find<QPushButton>("registerPolicy_privacy")->property("viewed").toBool());
    // A successful reading must also clear the message that the refused one left behind.
    EXPECT_TRUE(screen->errorLine().isEmpty());
}

TEST_F(RegisterScreenTest, ServiceTextsShowAsTheyCameNeverAsMarkup) {
    runToPolicies();
    serve("GET", "/api/account/policies/document", 200,
          R"({"title":"<i>Rules</i>","version":"r3","body":"x"})");
    press("registerPolicy_player_rules");
    ASSERT_TRUE(waitFor([this] { return visibleDialog("policyDocumentDialog") != nullptr; }));
    QDialog* dialog = visibleDialog("policyDocumentDialog");
    // The heading is built as title, a middle dot and version, with the service's tags still
    // visible as characters.
    EXPECT_EQ(dialog->findChild<QLabel*>("policyDocumentTitle")->text(), QStringLiteral("<i>Rules</i> · r3"));
    EXPECT_EQ(labelsReadingMarkup(*screen).join(", ").toStdString(), "");
    // The page waits for the dialog to be answered, so it is dismissed and the work is allowed to
    // end before the test does.
    dialog->reject();
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
}

TEST_F(RegisterScreenTest, AVersionGivenAsANumberMatchesItsDecimalText) {
    fill(QStringLiteral("abcde"));
    // The challenge gives 1.1 as a JSON number and the document gives the text "1.1". They have to
    // be compared as texts, or the document could never be marked as read.
    serve("GET", "/api/account/policies/required", 200,
          R"({"challenge_id":"pc","policy_versions":{"player_rules":"r3","privacy":1.1},
      "data_processing_notice_version":"d1"})");
    press("registerReviewPolicies");
    ASSERT_TRUE(waitFor([this] { return screen->step() == 1 && !screen->isBusy(); }));
    readPolicy("privacy", "1.1");
    EXPECT_TRUE(find<QPushButton>("registerPolicy_privacy")->property("viewed").toBool());
    EXPECT_TRUE(screen->errorLine().isEmpty());
}

TEST_F(RegisterScreenTest, TheDocumentDialogShowsTitleVersionAndSelectableBody) {
    runToPolicies();
    serve("GET", "/api/account/policies/document", 200,
          R"({"title":"User rules","version":"r3","body":"Line one."})");
    press("registerPolicy_player_rules");
    ASSERT_TRUE(waitFor([this] { return visibleDialog("policyDocumentDialog") != nullptr; }));
    QDialog* dialog = visibleDialog("policyDocumentDialog");
    EXPECT_EQ(dialog->findChild<QLabel*>("policyDocumentTitle")->text(), QStringLiteral("User rules · r3"));
    auto* body = dialog->findChild<QWidget*>("policyDocumentBody");
    EXPECT_EQ(body->width(), 680);
    // The height is 58 percent of the host's, with the fraction cut off: a host 720 high gives
    // 417.6 and so 417.
    EXPECT_EQ(body->height(), static_cast<int>(host.height() * 0.58));
    EXPECT_TRUE(screen->isBusy()) << "busy stays while the document is open";
    const auto sent = requests("GET", "/api/account/policies/document");
    // The document is requested by its key and in the language of the page, in this order.
    EXPECT_EQ(sent.last().query, QByteArray("key=player_rules&locale=en"));
    dialog->reject();
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_TRUE(screen->viewedPolicies().contains(QStringLiteral("player_rules")));
}

// Whatever the service answers, the page shows a sentence of the string tables (and the
// service's reference, labelled), never the code itself, and keeps everything typed.
TEST_F(RegisterScreenTest, ServiceFailuresAreSentencesAndKeepTheForm) {
    struct Case {
        int status;
        const char* body;
        const char* sentence;
        // The error_id of the answer if it has one, otherwise http- and the status, so that there
        // is a reference to quote in both situations.
        const char* reference;
    };
    const Case cases[] = {
        {403, R"({"ok":false,"error":"region_blocked","error_id":"err_81"})",
         "The account service is temporarily unavailable. Try again later.", "err_81"},
        {409, R"({"ok":false,"error":"username_taken"})",
         "This account name is already taken. Choose another one.", "http-409"},
        {409, R"({"ok":false,"error":"email_taken","error_id":"err_82"})",
         "This email address already belongs to an account. Sign in, or use another address.", "err_82"},
        {400, R"({"ok":false,"error":"username_invalid"})",
         "Check the username, email, password, age and region.", "http-400"},
        {429, R"({"ok":false,"error":"rate_limited"})", "Too many attempts. Try again later.", "http-429"},
    };
    // All cases run on the same page. As each failure leaves it at the form, the next one can
    // start without opening it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fill(QStringLiteral("abcde"));
        serve("GET", "/api/account/policies/required", c.status, c.body);
        press("registerReviewPolicies");
        ASSERT_TRUE(waitFor([this] { return !screen->isBusy() && !screen->errorLine().isEmpty(); }));
        const QStringList lines = screen->errorLine().split(QLatin1Char('\n'));
        // Exactly a sentence and a reference. A code from the service such as region_blocked would
        // show up as a difference in one of the two lines.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QLatin1String(c.sentence));
        EXPECT_EQ(lines[1], QStringLiteral("Reference: ") + QLatin1String(c.reference));
        EXPECT_EQ(screen->step(), 0);
        EXPECT_EQ(find<QLineEdit>("registerUsername")->text(), QStringLiteral("abcde"));
        EXPECT_EQ(find<QLineEdit>("registerEmail")->text(), QStringLiteral("  new@example.org "));
        EXPECT_EQ(find<QLineEdit>("registerPassword")->text(), QStringLiteral("secret-1"));
        EXPECT_EQ(find<QLineEdit>("registerConfirmation")->text(), QStringLiteral("secret-1"));
    }
}

TEST_F(RegisterScreenTest, TheEmailWaitsForTheDocumentsAndThenForTheirReadingTime) {
    runToPolicies();
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy() && !screen->errorLine().isEmpty(); }));
    EXPECT_EQ(screen->errorLine(), QStringLiteral("Read and accept all required documents."));

    // All read and accepted within the ten seconds the challenge asks for: the user is told to
    // wait, and for how long, not to read what they have read.
    readEveryPolicy();
    find<QCheckBox>("registerCrossBorder")->setChecked(true);
    // 3.2 of the 10 seconds have passed and 6.8 are left. The message rounds up to 7, because a
    // user who came back after 6 would still be too early.
    now += 3'200;
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy() && !screen->errorLine().isEmpty(); }));
    EXPECT_EQ(
        screen->errorLine(),
        QStringLiteral("Please take a moment to read the documents. You can send the email code in 7 s."));
    // Neither refusal may have cost an email, so the page has to check the documents and the time
    // before it sends.
    EXPECT_TRUE(requests("POST", "/api/account/email-verification/request").isEmpty());
}

TEST_F(RegisterScreenTest, TheCodeStepOffersANewCodeAfterTheWaitAndBackKeepsWhatWasTyped) {
    runToPolicies();
    readEveryPolicy();
    now += 10'001;
    humanCheckAnswers(QStringLiteral("proof-token"));
    serve("POST", "/api/account/email-verification/request", 200, R"({"challenge_id":"first"})");
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return screen->step() == 2 && !screen->isBusy(); }));
    auto* resend = find<QPushButton>("registerResendCode");
    auto* wait = find<QLabel>("registerResendWait");
    EXPECT_TRUE(resend->isVisible());
    // The resend wait starts anew when the first code has been sent, although the reading time is
    // already over.
    EXPECT_FALSE(resend->isEnabled()) << "a new code waits as long as the service asked the first to";
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), "You can ask for a new code in 10 s.");
    EXPECT_EQ(screen->focusWidget(), find<QLineEdit>("registerEmailCode"));

    // A code typed in part, to show further down that a resend empties the field.
    find<QLineEdit>("registerEmailCode")->setText(QStringLiteral("111"));
    // Exactly ten seconds are enough here, while the first request needs the time to be exceeded.
    // The button follows when the page next looks at the clock, so the test waits for it.
    now += 10'000;
    ASSERT_TRUE(waitFor([resend] { return resend->isEnabled(); }));
    EXPECT_FALSE(wait->isVisible());
    serve("POST", "/api/account/email-verification/request", 200, R"({"challenge_id":"second"})");
    press("registerResendCode");
    ASSERT_TRUE(waitFor([this] {
        // The count is part of the condition, because the page is also not busy before the resend
        // has begun.
        return requests("POST", "/api/account/email-verification/request").size() == 2 && !screen->isBusy();
    }));
    EXPECT_EQ(screen->step(), 2);
    EXPECT_TRUE(screen->errorLine().isEmpty());
    EXPECT_EQ(find<QLineEdit>("registerEmailCode")->text(), QString()) << "the old code is void";
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(m_proofScripts.size(), 2) << "each code is asked for with a proof of its own";

    // Back, step by step, to the form as it was typed.
    auto* back = find<QPushButton>("registerBack");
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen->step(), 1);
    // Going back must not undo the acceptances, or the user would have to read everything again.
    EXPECT_TRUE(find<QCheckBox>("registerAcceptRules")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("registerAcceptPrivacy")->isChecked());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(screen->step(), 0);
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(screen->humanCheck()->isVisible());
    EXPECT_TRUE(find<QWidget>("registerForm")->isVisible());
    // Shown with the spaces that were typed: trimming applies to what is sent and never writes
    // back into the fields.
    EXPECT_EQ(find<QLineEdit>("registerUsername")->text(), "  player.one ");
    EXPECT_EQ(find<QLineEdit>("registerEmail")->text(), "  new@example.org ");
    EXPECT_EQ(find<QLineEdit>("registerPassword")->text(), "secret-1");
    EXPECT_EQ(screen->selectedCountry()->value("country_region_code").toString(), "JP");
    EXPECT_TRUE(find<QCheckBox>("registerAdult")->isChecked());
    EXPECT_EQ(screen->focusWidget(), find<QLineEdit>("registerUsername"));
}

TEST_F(RegisterScreenTest, AWrongEmailCodeIsWordedForTheEmail) {
    struct Case {
        const char* error;
        const char* sentence;
    };
    const Case cases[] = {
        {"otp_invalid",
         "The email code is incorrect or has expired. Check the newest email, or send a new code."},
        {"challenge_invalid",
         "The email code is incorrect or has expired. Check the newest email, or send a new code."},
        {"email_verification_invalid",
         "This registration can no longer be completed. Review the terms again and send a new email code."},
    };
    for (const Case& c : cases) {
        // The error code is spliced into the body. The first two codes share a sentence that
        // points to a newer email, while the third sends the user back to the terms, since a new
        // code alone would not help.
        serve("POST", "/api/account/email-verification/confirm", 400,
              QByteArray(R"({"ok":false,"error":")") + c.error + R"("})");
        // complete() is run directly from a freshly opened page without going through the steps,
        // which is enough for the wording of its failures.
        runTask(screen->run([this] { return screen->complete(); }));
        EXPECT_EQ(screen->errorLine().section(QLatin1Char('\n'), 0, 0), QLatin1String(c.sentence)) << c.error;
    }
}

TEST_F(RegisterScreenTest, OfflineTheNetworkSentenceIsShown) {
    // A second service that answers the registry and then goes away.
    auto going = std::make_unique<ScriptedHttpServer>();
    going->enqueue("GET", "/api/account/region-city-registry", ScriptedResponse::json(200, kRegistry));
    const QUrl origin = going->url(QStringLiteral("/"));
    VeltoraEnvironmentConfig offline(AppEnvironment::development, origin, origin, origin);
    // This page lies over the one from SetUp and uses the second service only through its
    // repository. From here on the helpers work on the new page, because they look through the
    // replaced pointer.
    screen = new RegisterScreen(services(), std::make_shared<RegistrationRepository>(api, offline));
    result.emplace(pages.push(screen));
    // Waits for the full list of four, so the registry has been read before its service is taken
    // away.
    ASSERT_TRUE(
        waitFor([this] { return find<QComboBox>("registerCountry")->count() == 4 && !screen->isBusy(); }));
    // Destroys the server, so the next request finds nobody at an address that worked a moment
    // before.
    going.reset();

    fill(QStringLiteral("abcde"));
    runTask(screen->run([this] { return screen->begin(); }));
    EXPECT_EQ(screen->errorLine().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("The service is temporarily unavailable. Try again later."));
    EXPECT_EQ(screen->step(), 0);
}

TEST_F(RegisterScreenTest, AFailingOrSlowHumanCheckShowsTheGeneralMessage) {
    runToPolicies();
    readEveryPolicy();
    // Well past the reading time, so the human check is the only thing left that can stop the
    // email.
    now += 20'000;
    // An answer that starts with error: reports a failure of the check. It must not be sent on as
    // if it were a proof.
    humanCheckAnswers(QStringLiteral("error:challenge"));
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->errorLine(),
              QStringLiteral("The service is temporarily unavailable. Try again later."));

    // The page never answers: the caller's wait ends after the (short) time limit, and until a
    // late answer comes every new press fails at once.
    m_answer.clear();
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->errorLine(),
              QStringLiteral("The service is temporarily unavailable. Try again later."));
    // The request stays open inside the human check even though the page has stopped waiting for
    // it, which is why the press that follows is refused at once and does not start a second one.
    EXPECT_TRUE(screen->humanCheck()->hasPendingRequest());
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_EQ(screen->errorLine(),
              QStringLiteral("The service is temporarily unavailable. Try again later."));
    EXPECT_TRUE(requests("POST", "/api/account/email-verification/request").isEmpty());
    EXPECT_EQ(screen->step(), 1);
}

TEST_F(RegisterScreenTest, WhileBusyThePrimaryButtonIsOffAndKeepsItsLabel) {
    runToPolicies();
    serve("GET", "/api/account/policies/document", 200,
          R"({"title":"User rules","version":"r3","body":"x"})");
    // An open document keeps the page busy for as long as the test likes, so the busy state can be
    // looked at without a race against the service.
    press("registerPolicy_player_rules");
    ASSERT_TRUE(waitFor([this] { return visibleDialog("policyDocumentDialog") != nullptr; }));
    auto* send = find<QPushButton>("registerSendEmail");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->text(), QStringLiteral("Send email code"));
    EXPECT_FALSE(find<QProgressBar>("registerBusy")->isHidden()) << "the page's spinner shows the work";
    visibleDialog("policyDocumentDialog")->reject();
    ASSERT_TRUE(waitFor([this] { return !screen->isBusy(); }));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_TRUE(find<QProgressBar>("registerBusy")->isHidden());
}

TEST_F(RegisterScreenTest, TheErrorLineTakesTheThemesErrorColourAndFollowsIt) {
    // The theme belongs to the whole application, so it is put back at the end for the tests that
    // follow. The only ASSERT comes before the first change, and so cannot skip the restoring.
    const VeltoraTheme original = currentVeltoraTheme();
    // The form is still empty, so the page's own check fails and produces an error line without an
    // answer from the service.
    press("registerReviewPolicies");
    ASSERT_TRUE(waitFor([this] { return !screen->errorLine().isEmpty(); }));
    auto* line = find<QLabel>("registerError");
    const struct {
        PlatformFamily family;
        Brightness brightness;
    } themes[] = {{PlatformFamily::Apple, Brightness::Dark},
                  {PlatformFamily::Apple, Brightness::Light},
                  {PlatformFamily::Other, Brightness::Dark}};
    QSet<QRgb> seen;
    for (const auto& row : themes) {
        applyVeltoraTheme(buildVeltoraTheme(row.family, row.brightness));
        // Lets the label handle the change of theme before its colour is read.
        spinEventLoop();
        const QColor expected = currentVeltoraTheme().error;
        seen.insert(expected.rgba());
        EXPECT_EQ(line->palette().color(QPalette::WindowText).name(), expected.name()) << int(row.brightness);
    }
    // If all the themes had the same error colour, a label that never changed would pass the
    // comparisons above.
    EXPECT_GT(seen.size(), 1) << "the themes must differ for the check to mean anything";
    applyVeltoraTheme(original);
}

TEST_F(RegisterScreenTest, ThreeStepsEndWithTheTrimmedUsername) {
    runToPolicies();
    ASSERT_NE(screen->humanCheck(), nullptr);
    EXPECT_EQ(screen->humanCheck()->height(), 100);
    readEveryPolicy();
    now += 10'001;
    humanCheckAnswers(QStringLiteral("proof-token"));

    serve("POST", "/api/account/email-verification/request", 200, R"({"challenge_id":12345})");
    press("registerSendEmail");
    ASSERT_TRUE(waitFor([this] { return screen->step() == 2 && !screen->isBusy(); }));
    const auto email = requests("POST", "/api/account/email-verification/request");
    ASSERT_EQ(email.size(), 1);
    // JP has no cities, but the city key is sent all the same. The proof token goes last.
    EXPECT_EQ(keysInOrder(email.first()),
              (QStringList{"email", "registration_country_region_code", "registration_city_id",
                           "preferred_locale", "client_context", "turnstile_token"}));
    EXPECT_EQ(bodyOf(email.first()).value("email").toString(), QStringLiteral("new@example.org"));
    EXPECT_EQ(bodyOf(email.first()).value("turnstile_token").toString(), QStringLiteral("proof-token"));
    EXPECT_EQ(bodyOf(email.first()).value("client_context").toString(), screen->clientContext());
    // Each proof is asked for with a purpose: register_email here and register for the final
    // request, so the two steps do not share one request.
    EXPECT_EQ(m_proofScripts, QStringList{QStringLiteral("window.requestProof('register_email')")});

    serve("POST", "/api/account/email-verification/confirm", 200, R"({"email_verification_token":"evt-1"})");
    serve("POST", "/api/account/register", 200, R"({"ok":true})");
    find<QLineEdit>("registerEmailCode")->setText(QStringLiteral("123456"));
    // Read before the last press, because the page is deleted once it closes and the request
    // bodies are compared afterwards.
    const QString context = screen->clientContext();
    const QString requestId = screen->requestId();
    EXPECT_EQ(context.size(), 32);
    EXPECT_NE(requestId, context);
    press("registerCreateAccount");
    const std::any closedWith = runTask(std::move(*result));
    // Checks the type of the result first: the cast on the next line would throw for an empty
    // result or another type.
    ASSERT_TRUE(std::any_cast<QString>(&closedWith));
    EXPECT_EQ(std::any_cast<QString>(closedWith), QStringLiteral("player.one"));

    const auto confirm = requests("POST", "/api/account/email-verification/confirm");
    ASSERT_EQ(confirm.size(), 1);
    // The service gave the challenge as the number 12345, and it goes back as the text "12345".
    // The client context is the same one that went with the email request.
    EXPECT_EQ(confirm.first().body.toStdString(),
              (R"({"challenge_id":"12345","code":"123456","client_context":")" + context.toUtf8() + R"("})")
                  .toStdString());
    const auto registered = requests("POST", "/api/account/register");
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(keysInOrder(registered.first()),
              (QStringList{"username", "email", "password", "password_confirmation",
                           "email_verification_token", "request_id", "preferred_locale",
                           "registration_country_region_code", "registration_city_id", "age_band",
                           "china_identity_assertion", "policy_challenge_id", "policy_acceptances",
                           "policy_views", "cross_border_consent", "client_context", "turnstile_token"}));
    const QJsonObject body = bodyOf(registered.first());
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("player.one"));
    EXPECT_EQ(body.value("password").toString(), QStringLiteral("secret-1"));
    EXPECT_EQ(body.value("email_verification_token").toString(), QStringLiteral("evt-1"));
    EXPECT_EQ(body.value("request_id").toString(), requestId);
    EXPECT_EQ(body.value("client_context").toString(), context);
    EXPECT_EQ(body.value("registration_city_id").toString(), QString());
    EXPECT_EQ(body.value("age_band").toString(), QStringLiteral("18_PLUS"));
    EXPECT_EQ(body.value("china_identity_assertion").toString(), QString());
    EXPECT_EQ(body.value("policy_challenge_id").toString(), QStringLiteral("pc-1"));
    // Only the two documents with a box count as accepted, each with the version that was read.
    // The views below list three, since the data processing notice is read but has no box.
    EXPECT_EQ(body.value("policy_acceptances").toObject(),
              QJsonDocument::fromJson(R"({"player_rules":"r3","privacy":"p2"})").object());
    EXPECT_EQ(
        body.value("policy_views").toObject(),
        QJsonDocument::fromJson(R"({"player_rules":true,"privacy":true,"data_processing":true})").object());
    // Consent was neither asked for nor given, so it is sent as a plain false, together with the
    // notice version from the challenge.
    EXPECT_EQ(body.value("cross_border_consent").toObject(),
              QJsonDocument::fromJson(R"({"accepted":false,"version":"cb9"})").object());
    EXPECT_EQ(body.value("turnstile_token").toString(), QStringLiteral("proof-token"));
    EXPECT_EQ(m_proofScripts.last(), QStringLiteral("window.requestProof('register')"));
    // The result arrives before the page is deleted, so the event loop has to run once more before
    // the pointer turns null.
    spinEventLoop();
    EXPECT_TRUE(screen.isNull()) << "the page is gone once it closed";
}

}  // namespace
}  // namespace veltora::test
