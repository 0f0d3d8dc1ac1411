/*
 * Walks a new user through registration on one page, where `m_step` chooses which of three forms
 * is visible: details (0), policies (1) or e-mail code (2). The constructor builds all the
 * widgets, and the first show loads the region registry that fills the menus. Each button starts a
 * coroutine through `run`, which handles the busy state and the error line; the step moves forward
 * only after the service has answered. `begin` stores the policy challenge, `readPolicy` checks
 * documents against it, `sendEmail` stores the e-mail challenge, and `complete` sends all of it
 * and closes the page with the username. Widgets are not switched piecemeal: state changes go
 * through `refresh`, which works out visibility from the members.
 */
#include "app/auth/register_screen.h"

#include "app/auth/auth_repository.h"
#include "app/auth/registration_repository.h"
#include "app/auth/turnstile_challenge.h"
#include "app/core/logging/app_log.h"
#include "app/core/network/response_fields.h"
#include "app/design_system/busy_button.h"
#include "app/design_system/enter_moves_on.h"
#include "app/design_system/open_dialog.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "app/localization/app_strings.h"
#include "app/totp/local_fault_message_key.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace veltora {

namespace {

// On this page a one-time code is the e-mailed one, and a used-up challenge means a new code.
constexpr AccountPage::ErrorWording kRegistrationWording[] = {
    {"otp_invalid", "register_email_code_invalid"},
    {"challenge_invalid", "register_email_code_invalid"},
    {"email_delivery_unavailable", "account_service_unavailable"},
};

// Fields of the registry and the policy challenge.
constexpr char kCountryRegions[] = "country_regions";
constexpr char kCountryRegionCode[] = "country_region_code";
constexpr char kDisplayName[] = "display_name";
constexpr char kRequiresSubdivision[] = "requires_subdivision";
constexpr char kRequiresCity[] = "requires_city";
constexpr char kSubdivisions[] = "subdivisions";
constexpr char kSubdivisionId[] = "subdivision_id";
constexpr char kCities[] = "cities";
constexpr char kCityId[] = "city_id";
constexpr char kChallengeId[] = "challenge_id";
constexpr char kPolicyVersions[] = "policy_versions";
constexpr char kDataProcessingNoticeVersion[] = "data_processing_notice_version";
constexpr char kCrossBorderConsentRequired[] = "cross_border_consent_required";
constexpr char kCrossBorderNoticeVersion[] = "cross_border_notice_version";
constexpr char kWaitSeconds[] = "wait_seconds";
constexpr char kIdentityAssertion[] = "identity_assertion";
constexpr char kEmailVerificationToken[] = "email_verification_token";
constexpr char kTitle[] = "title";
constexpr char kVersion[] = "version";
constexpr char kBody[] = "body";
// Key of one document among `kPolicyKeys`. Its expected version sits in a field of its own in the
// challenge, so `readPolicy` treats it apart from the others.
constexpr char kDataProcessingKey[] = "data_processing";
// The one country code with extra demands: `refresh` shows the legal name and birth date for it,
// and `begin` asks for an identity assertion before the policy challenge.
constexpr char kMainlandChina[] = "CN";
// Sent as a constant because `begin` refuses to go on until the adult box is ticked, so no other
// band can reach `complete`.
constexpr char kAgeBand[] = "18_PLUS";

// The pattern in `isValidUsername` repeats this limit, so the two must change together; this one
// bounds the field and its counter.
constexpr int kUsernameMaxLength = 32;
// Both password limits count whole characters as `characterCount` does, not UTF-16 units.
constexpr int kPasswordMinLength = 6;
constexpr int kPasswordMaxLength = 128;
constexpr int kDocumentWidth = 680;
// Share of the window's height given to a policy's text: a window 1000 high gives 580. Below 207
// the share would fall under 120, and the floor in `readPolicy` takes over.
constexpr double kDocumentHeightShare = 0.58;

// Strict on purpose of its callers: a missing field, null, 1 or the string "true" all count as
// false, so a requirement holds only when the service sends a real JSON true.
bool isTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

using response_fields::textForm;

// Compares in text form because the menus store their ids that way, whatever JSON type the
// registry uses. An unset value matches nothing, and of entries with the same id the first wins.
std::optional<QJsonObject> firstWith(const QList<QJsonObject>& entries, const char* field,
                                     const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    for (const QJsonObject& entry : entries) {
        if (textForm(entry.value(QLatin1String(field))) == *value) {
            return entry;
        }
    }
    return std::nullopt;
}

// Two tests in one: the shape, then at least five ASCII letters. "abc12" fits the shape but has
// three letters and fails; "a.b.c.d.e" has five and passes. Callers trim first, as a space does
// not fit the shape.
bool isValidUsername(const QString& username) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_.@-]{5,32}$"));
    if (!shape.match(username).hasMatch()) {
        return false;
    }
    const auto letters = std::count_if(username.begin(), username.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
    return letters >= 5;
}

// Counts code points. An emoji outside the basic plane takes two QChars, so `size()` would say 2
// where this says 1, and a password of three such emoji would wrongly reach the minimum of six.
qsizetype characterCount(const QString& text) {
    return text.toUcs4().size();
}

QLineEdit* input(const char* objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setMinimumHeight(36);
    enterMovesOn(field);
    return field;
}

// Hiding the echo covers the screen only; the hints ask input methods not to predict, store or
// capitalize what is typed.
void makeSecret(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                               Qt::ImhNoAutoUppercase);
}

}  // namespace

// Tolerates a malformed registry: anything but an array gives an empty list, and elements that are
// not objects are dropped. The menus then come out shorter or hidden instead of the load failing.
QList<QJsonObject> options(const QJsonValue& value) {
    QList<QJsonObject> result;
    if (!value.isArray()) {
        return result;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject()) {
            result.append(element.toObject());
        }
    }
    return result;
}

// The client context and the request id come from separate calls of one generator and stay the
// same for the life of the page. The context ties together the policy challenge, the e-mail
// request, its confirmation and the registration; the request id goes with the registration alone,
// so a second try after a failure carries the same id.
RegisterScreen::RegisterScreen(AccountScreenServices services,
                               std::shared_ptr<RegistrationRepository> repository, QWidget* parent)
    : AccountPage(std::move(services), parent)
    , m_repository(std::move(repository))
    , m_clientContext(generateSentrelLoginClientContext())
    , m_requestId(generateSentrelLoginClientContext()) {
    setObjectName(QStringLiteral("registerScreen"));
    // The order matters: `retext` and `refresh` write to widgets that `build` creates.
    build();
    retext();
    refresh();
}

RegisterScreen::~RegisterScreen() = default;

// Lays the page out from top to bottom. All three forms exist from the start, so what was typed in
// one survives while another is shown; the human check is added later by `begin`, just above the
// spinner.
void RegisterScreen::build() {
    m_column = buildFrame("registerScroll", 10);
    QWidget* body = m_column->parentWidget();

    m_note = new WrappingLabel(body);
    m_note->setTextFormat(Qt::PlainText);
    m_column->addWidget(m_note);
    m_column->addSpacing(12);
    // The forms are created without a parent; adding them to the column below hands them to the
    // page's body, which then owns them.
    m_form = buildForm();
    m_policyForm = buildPolicyForm();
    m_emailForm = buildEmailForm();
    m_column->addWidget(m_form);
    m_column->addWidget(m_policyForm);
    m_column->addWidget(m_emailForm);

    m_spinner = new QProgressBar(body);
    m_spinner->setObjectName(QStringLiteral("registerBusy"));
    // An empty range makes the bar run without an end, as the length of a request is not known.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedHeight(4);
    m_error = new QLabel(body);
    // Messages are shown as they are, so markup inside one is not rendered.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("registerError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markErrorLine(m_error);
    m_column->addWidget(m_spinner);
    m_column->addWidget(m_error);
    m_back = new QPushButton(body);
    m_back->setObjectName(QStringLiteral("registerBack"));
    setButtonStyle(m_back, ButtonStyle::Outlined);
    connect(m_back, &QPushButton::clicked, this, &RegisterScreen::goBack);
    m_column->addSpacing(4);
    m_column->addWidget(m_back);
    m_column->addStretch(1);
}

QWidget* RegisterScreen::buildForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("registerForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    // Creates the label, stores it in the member passed by reference and adds both widgets to the
    // column, so the order of the calls is the order on the page. The field must already exist,
    // since it becomes the label's buddy.
    const auto labelled = [&](QLabel*& label, QWidget* field) {
        label = new QLabel(form);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
    };

    m_username = input("registerUsername", form);
    m_username->setMaxLength(kUsernameMaxLength);
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    labelled(m_usernameLabel, m_username);
    m_usernameCounter = new QLabel(form);
    m_usernameCounter->setTextFormat(Qt::PlainText);
    m_usernameCounter->setObjectName(QStringLiteral("registerUsernameCounter"));
    m_usernameCounter->setAlignment(Qt::AlignRight);
    column->addWidget(m_usernameCounter);
    connect(m_username, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_usernameCounter->setText(QStringLiteral("%1/%2").arg(value.size()).arg(kUsernameMaxLength));
    });
    // `textChanged` does not fire for a field that starts out empty, so the first count is written
    // by hand.
    m_usernameCounter->setText(QStringLiteral("0/%1").arg(kUsernameMaxLength));

    m_email = input("registerEmail", form);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    labelled(m_emailLabel, m_email);
    m_password = input("registerPassword", form);
    makeSecret(m_password);
    labelled(m_passwordLabel, m_password);
    m_confirmation = input("registerConfirmation", form);
    makeSecret(m_confirmation);
    labelled(m_confirmationLabel, m_confirmation);

    m_country = new QComboBox(form);
    m_country->setObjectName(QStringLiteral("registerCountry"));
    labelled(m_countryLabel, m_country);
    // `activated` fires for the user's choice only. `refillMenus` clears the menus and sets their
    // index itself; a signal that also fires for changes made in code would lead back into the
    // selection methods while the menus are being filled.
    connect(m_country, &QComboBox::activated, this,
            [this](int index) { selectCountry(m_country->itemData(index).toString()); });
    m_subdivision = new QComboBox(form);
    m_subdivision->setObjectName(QStringLiteral("registerSubdivision"));
    labelled(m_subdivisionLabel, m_subdivision);
    connect(m_subdivision, &QComboBox::activated, this,
            [this](int index) { selectSubdivision(m_subdivision->itemData(index).toString()); });
    m_city = new QComboBox(form);
    m_city->setObjectName(QStringLiteral("registerCity"));
    labelled(m_cityLabel, m_city);
    connect(m_city, &QComboBox::activated, this,
            [this](int index) { selectCity(m_city->itemData(index).toString()); });

    m_legalName = input("registerLegalName", form);
    labelled(m_legalNameLabel, m_legalName);
    m_birthDate = input("registerBirthDate", form);
    labelled(m_birthDateLabel, m_birthDate);

    m_adult = new QCheckBox(form);
    m_adult->setObjectName(QStringLiteral("registerAdult"));
    column->addWidget(m_adult);
    column->addSpacing(12);
    m_reviewPolicies = new BusyButton(form);
    m_reviewPolicies->setObjectName(QStringLiteral("registerReviewPolicies"));
    connect(m_reviewPolicies, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(run([this] { return begin(); }), lcAuth, "starting registration");
    });
    column->addWidget(m_reviewPolicies);
    return form;
}

// Makes one row per entry of `kPolicyKeys`, in that order. `retext` and `refresh` find a row's key
// by its index, so the rows must stay in step with the array.
QWidget* RegisterScreen::buildPolicyForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("registerPolicyForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    m_readPolicies = new WrappingLabel(form);
    m_readPolicies->setTextFormat(Qt::PlainText);
    column->addWidget(m_readPolicies);
    for (const char* key : kPolicyKeys) {
        auto* row = new QPushButton(form);
        row->setObjectName(QStringLiteral("registerPolicy_") + QLatin1String(key));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        row->setCursor(Qt::PointingHandCursor);
        // Captured as a string of its own and passed on by value, so the running coroutine holds
        // its own copy of the key.
        const QString policyKey = QLatin1String(key);
        connect(row, &QPushButton::clicked, this, [this, policyKey] {
            toolkit::runDetached(run([this, policyKey] { return readPolicy(policyKey); }), lcAuth,
                                 "reading a policy");
        });
        m_policyRows.append(row);
        column->addWidget(row);
    }
    m_acceptRules = new QCheckBox(form);
    m_acceptRules->setObjectName(QStringLiteral("registerAcceptRules"));
    m_acceptPrivacy = new QCheckBox(form);
    m_acceptPrivacy->setObjectName(QStringLiteral("registerAcceptPrivacy"));
    m_acceptCrossBorder = new QCheckBox(form);
    m_acceptCrossBorder->setObjectName(QStringLiteral("registerCrossBorder"));
    column->addWidget(m_acceptRules);
    column->addWidget(m_acceptPrivacy);
    column->addWidget(m_acceptCrossBorder);
    column->addSpacing(12);
    m_sendEmail = new BusyButton(form);
    m_sendEmail->setObjectName(QStringLiteral("registerSendEmail"));
    connect(m_sendEmail, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(run([this] { return sendEmail(); }), lcAuth, "sending the e-mail code");
    });
    column->addWidget(m_sendEmail);
    return form;
}

QWidget* RegisterScreen::buildEmailForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("registerEmailForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    m_codeSent = new WrappingLabel(form);
    m_codeSent->setTextFormat(Qt::PlainText);
    m_emailCode = input("registerEmailCode", form);
    m_emailCode->setMaxLength(6);
    m_emailCode->setInputMethodHints(Qt::ImhDigitsOnly);
    m_emailCodeLabel = new QLabel(form);
    m_emailCodeLabel->setTextFormat(Qt::PlainText);
    m_emailCodeLabel->setBuddy(m_emailCode);
    m_createAccount = new BusyButton(form);
    m_createAccount->setObjectName(QStringLiteral("registerCreateAccount"));
    connect(m_createAccount, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(run([this] { return complete(); }), lcAuth, "creating the account");
    });
    m_resend = new QPushButton(form);
    m_resend->setObjectName(QStringLiteral("registerResendCode"));
    setButtonStyle(m_resend, ButtonStyle::Outlined);
    // The same operation as the first request; `sendEmail` tells a repeat by the step already
    // being 2.
    connect(m_resend, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(run([this] { return sendEmail(); }), lcAuth, "sending a new e-mail code");
    });
    m_resendWait = new WrappingLabel(form);
    m_resendWait->setObjectName(QStringLiteral("registerResendWait"));
    m_resendWait->setTextFormat(Qt::PlainText);
    // The wait is counted down on screen; the service's clock decides, this only tells.
    m_resendTick = new QTimer(this);
    // Only set up here. `refreshResend` starts and stops it, so it runs just while a wait is on
    // screen.
    m_resendTick->setInterval(1000);
    connect(m_resendTick, &QTimer::timeout, this, &RegisterScreen::refreshResend);
    column->addWidget(m_codeSent);
    column->addWidget(m_emailCodeLabel);
    column->addWidget(m_emailCode);
    column->addSpacing(12);
    column->addWidget(m_createAccount);
    column->addSpacing(4);
    column->addWidget(m_resend);
    column->addWidget(m_resendWait);
    return form;
}

// Worked out at each call, so a request carries the language in use when it is made, not the one
// the page opened with.
QString RegisterScreen::locale() const {
    return AppStrings::localeTag(screenLocale(this, m_services));
}

// Sets every fixed text from the current language and can be called again at any time after
// `build`. It keeps the user's input and choices, since only labels, placeholders and accessible
// names change.
void RegisterScreen::retext() {
    const auto caption = [this](QLabel* label, QWidget* field, const char* key) {
        label->setText(text(key));
        field->setAccessibleName(text(key));
        // A menu with nothing chosen yet reads as its question, not as an empty box.
        if (auto* menu = qobject_cast<QComboBox*>(field)) {
            menu->setPlaceholderText(text(key));
        }
    };
    m_titleBar->setTitle(text("quick_register"));
    m_note->setText(text("register_shared_account"));
    caption(m_usernameLabel, m_username, "account_label");
    caption(m_emailLabel, m_email, "register_email");
    caption(m_passwordLabel, m_password, "password_label");
    caption(m_confirmationLabel, m_confirmation, "register_confirm_password");
    caption(m_countryLabel, m_country, "register_country");
    caption(m_subdivisionLabel, m_subdivision, "register_subdivision");
    caption(m_cityLabel, m_city, "register_city");
    caption(m_legalNameLabel, m_legalName, "register_real_name");
    caption(m_birthDateLabel, m_birthDate, "register_birth_date");
    m_adult->setText(text("register_adult"));
    m_reviewPolicies->setLabel(text("register_review_policies"));
    m_readPolicies->setText(text("register_read_policies"));
    for (qsizetype i = 0; i < m_policyRows.size(); ++i) {
        // The text's key is built from the policy's key, so a new entry in `kPolicyKeys` also
        // needs a string named "register_policy_" plus that entry.
        const QString title = text(QStringLiteral("register_policy_") + QLatin1String(kPolicyKeys[i]));
        m_policyRows[i]->setText(title);
        m_policyRows[i]->setAccessibleName(title);
    }
    m_acceptRules->setText(text("register_accept_rules"));
    m_acceptPrivacy->setText(text("register_accept_privacy"));
    m_acceptCrossBorder->setText(text("register_cross_border"));
    m_sendEmail->setLabel(text("send_email_otp"));
    m_codeSent->setText(text("register_code_sent"));
    caption(m_emailCodeLabel, m_emailCode, "email_otp");
    m_createAccount->setLabel(text("quick_register"));
    m_resend->setText(text("register_resend_code"));
    m_resend->setAccessibleName(m_resend->text());
    m_back->setText(text("register_previous_step"));
    m_back->setAccessibleName(m_back->text());
    // The waiting line holds a number and is written in one place only, so it gets the new
    // language through there.
    refreshResend();
    m_spinner->setAccessibleName(text("public_loading"));
}

// A page receives Show again each time it comes back into view, for instance after another page
// covered it; the flag keeps the load to the first time. It is set before the timer is queued, so
// a second Show in between cannot queue another.
bool RegisterScreen::event(QEvent* event) {
    const bool handled = AccountPage::event(event);
    if (event->type() == QEvent::Show && !m_loadStarted) {
        m_loadStarted = true;
        // After the first frame, as a page's first load should be.
        QTimer::singleShot(0, this,
                           [this] { toolkit::runDetached(loadLocations(), lcAuth, "loading the regions"); });
    }
    return handled;
}

// Rebuilds all three menus from the registry and the chosen ids, because a choice in one changes
// what the next may offer. It ends in `refresh`, which hides the menus that have become empty.
void RegisterScreen::refillMenus() {
    const auto fill = [](QComboBox* menu, const QList<QJsonObject>& entries, const char* idField,
                         const std::optional<QString>& selected) {
        menu->clear();
        for (const QJsonObject& entry : entries) {
            menu->addItem(textForm(entry.value(QLatin1String(kDisplayName))),
                          textForm(entry.value(QLatin1String(idField))));
        }
        // Index -1 shows the placeholder. It results both from nothing being chosen and from an id
        // that `findData` does not find among the new entries.
        menu->setCurrentIndex(selected ? menu->findData(*selected) : -1);
    };
    fill(m_country, m_countries, kCountryRegionCode, m_countryCode);
    fill(m_subdivision, subdivisions(), kSubdivisionId, m_subdivisionId);
    fill(m_city, cities(), kCityId, m_cityId);
    refresh();
}

// Derives what is visible and enabled from the step, the selection, the challenge, the viewed
// documents and the busy state. It changes none of these, so it may be called as often as needed,
// and must be called after any of them changes.
void RegisterScreen::refresh() {
    m_form->setVisible(m_step == 0);
    m_policyForm->setVisible(m_step == 1);
    m_emailForm->setVisible(m_step == 2);
    const bool hasSubdivisions = !subdivisions().isEmpty();
    const bool hasCities = !cities().isEmpty();
    m_subdivisionLabel->setVisible(hasSubdivisions);
    m_subdivision->setVisible(hasSubdivisions);
    m_cityLabel->setVisible(hasCities);
    m_city->setVisible(hasCities);
    // An unset code compares unequal, so the identity fields stay hidden until a country is
    // chosen.
    const bool mainland = m_countryCode == QLatin1String(kMainlandChina);
    for (QWidget* widget : {static_cast<QWidget*>(m_legalNameLabel), static_cast<QWidget*>(m_legalName),
                            static_cast<QWidget*>(m_birthDateLabel), static_cast<QWidget*>(m_birthDate)}) {
        widget->setVisible(mainland);
    }
    const bool crossBorder =
        m_policyChallenge && isTrue(m_policyChallenge->value(QLatin1String(kCrossBorderConsentRequired)));
    m_acceptCrossBorder->setVisible(crossBorder);
    const QColor symbolColor = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < m_policyRows.size(); ++i) {
        const bool viewed = m_viewed.contains(QLatin1String(kPolicyKeys[i]));
        m_policyRows[i]->setIcon(symbolIcon(
            viewed ? QStringLiteral("checkmark.circle") : QStringLiteral("doc.text"), symbolColor, 20));
        m_policyRows[i]->setProperty("viewed", viewed);
    }
    const bool busy = isBusy();
    // The page's own spinner shows the work; the buttons keep their labels.
    for (BusyButton* button : {m_reviewPolicies, m_sendEmail, m_createAccount}) {
        button->setEnabled(!busy);
    }
    m_spinner->setVisible(busy);
    m_error->setVisible(!m_error->text().isEmpty());
    m_back->setVisible(m_step > 0);
    m_back->setEnabled(!busy);
    // The check does not exist before the first policy challenge. Afterwards it is hidden on the
    // details form but kept, so going back and forth reuses it.
    if (m_humanCheck) {
        m_humanCheck->setVisible(m_step > 0);
    }
    refreshResend();
}

void RegisterScreen::refreshResend() {
    // Rounds milliseconds up to whole seconds: 4001 left shows 5, 4000 shows 4 and 1 shows 1, so
    // the line does not read 0 while the button is still disabled. A time already past gives 0 or
    // less, which counts as no wait.
    const qint64 left = m_nextCodeRequest ? (*m_nextCodeRequest - now() + 999) / 1000 : 0;
    const bool waiting = m_step == 2 && left > 0;
    m_resend->setEnabled(!waiting && !isBusy());
    m_resendWait->setVisible(waiting);
    if (waiting) {
        m_resendWait->setText(text("register_resend_wait").arg(left));
    }
    // Acts only on a change. Starting a running timer begins its interval again, so a `refresh` in
    // the middle of a second would put off the next tick.
    if (waiting != m_resendTick->isActive()) {
        waiting ? m_resendTick->start() : m_resendTick->stop();
    }
}

void RegisterScreen::goBack() {
    // A running operation sets the step itself when it ends; moving back beneath it would be
    // undone by its result.
    if (m_step == 0 || isBusy()) {
        return;
    }
    --m_step;
    setError({});
    // Forward again asks the service anew: a new challenge for the documents, a new code for the
    // e-mail; what the user typed and ticked stays.
    QWidget* first = m_step == 0 ? static_cast<QWidget*>(m_username) : m_policyRows.value(0);
    // Shows the form of the new step before the focus goes into it.
    refresh();
    // `value(0)` gives null when there are no policy rows.
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

void RegisterScreen::setBusy(bool busy) {
    // Policy rows may start a second operation while one runs; the first to end clears busy.
    m_busyCount = busy ? m_busyCount + 1 : 0;
    refresh();
}

// An empty message clears the line and, through `refresh`, hides it.
void RegisterScreen::setError(const QString& message) {
    m_error->setText(message);
    m_error->setAccessibleName(message);
    refresh();
}

QString RegisterScreen::errorLine() const {
    return m_error->text();
}

// A subdivision and a city belong to the country above them. Both are cleared before the menus are
// refilled; otherwise a city id from the previous country could go out with the new one.
void RegisterScreen::selectCountry(const QString& code) {
    m_countryCode = code;
    m_subdivisionId.reset();
    m_cityId.reset();
    refillMenus();
}

// Clears the city only, since the country above still holds.
void RegisterScreen::selectSubdivision(const QString& id) {
    m_subdivisionId = id;
    m_cityId.reset();
    refillMenus();
}

void RegisterScreen::selectCity(const QString& id) {
    m_cityId = id;
    refillMenus();
}

// Looked up in the registry at each call instead of being stored, so the selection consists of ids
// alone and cannot disagree with the list.
std::optional<QJsonObject> RegisterScreen::selectedCountry() const {
    return firstWith(m_countries, kCountryRegionCode, m_countryCode);
}

QList<QJsonObject> RegisterScreen::subdivisions() const {
    const auto country = selectedCountry();
    return country ? options(country->value(QLatin1String(kSubdivisions))) : QList<QJsonObject>{};
}

std::optional<QJsonObject> RegisterScreen::selectedSubdivision() const {
    return firstWith(subdivisions(), kSubdivisionId, m_subdivisionId);
}

// The lookups form a chain: cities need the selected subdivision, which is sought in the
// subdivisions of the selected country. With no country chosen every link is empty, and so is the
// result.
QList<QJsonObject> RegisterScreen::cities() const {
    const auto subdivision = selectedSubdivision();
    return subdivision ? options(subdivision->value(QLatin1String(kCities))) : QList<QJsonObject>{};
}

// The time must have passed, not just been reached: at the very millisecond of
// `m_earliestEmailRequest` this is still false, which `sendEmail` allows for when it words the
// wait.
bool RegisterScreen::canVerify() const {
    return documentsAccepted() && m_earliestEmailRequest && now() > *m_earliestEmailRequest;
}

// Needs every key in `kPolicyKeys` viewed and both boxes ticked. The cross-border box counts only
// if the challenge asks for it; otherwise it is hidden and the user could not tick it.
bool RegisterScreen::documentsAccepted() const {
    for (const char* key : kPolicyKeys) {
        if (!m_viewed.contains(QLatin1String(key))) {
            return false;
        }
    }
    if (!m_acceptRules->isChecked() || !m_acceptPrivacy->isChecked()) {
        return false;
    }
    const bool crossBorderRequired =
        m_policyChallenge && isTrue(m_policyChallenge->value(QLatin1String(kCrossBorderConsentRequired)));
    return !crossBorderRequired || m_acceptCrossBorder->isChecked();
}

// Does its own error handling instead of going through `run`, since nearly every failure here gets
// the same message. The countries are replaced only after an answer arrives, and the busy state is
// cleared on both paths.
toolkit::ObjectTask<void> RegisterScreen::loadLocations() {
    setBusy(true);
    setError({});
    try {
        auto call = m_repository->locations(locale());
        const QJsonObject answer = co_await std::move(call);
        m_countries = options(answer.value(QLatin1String(kCountryRegions)));
        refillMenus();
    } catch (...) {
        // Whatever kept the registry away, the user sees the one message for it, unless this
        // computer is at fault.
        setError(text(localFaultMessageKey(std::current_exception())
                          .value_or(QStringLiteral("account_service_unavailable"))));
    }
    setBusy(false);
}

// The frame around every step the user starts. `action` is taken by value, so the coroutine's
// frame keeps it and its captures alive until the step is done. Steps report failure by throwing,
// which ends them before they move the page on; the form's own errors are caught first because the
// general handler would word them differently.
toolkit::ObjectTask<void> RegisterScreen::run(std::function<toolkit::ObjectTask<void>()> action) {
    setBusy(true);
    setError({});
    try {
        auto running = action();
        co_await std::move(running);
    } catch (const RegistrationFormError& error) {
        // Only a text with a placeholder gets an argument; without one the text is shown
        // unchanged.
        setError(error.argument().isEmpty() ? text(error.key()) : text(error.key()).arg(error.argument()));
    } catch (...) {
        // Every failure of a step is shown; the step stays where it was.
        setError(failureText(std::current_exception(), kRegistrationWording));
    }
    setBusy(false);
}

// Checks the details, then asks for the policy challenge and opens the policy form. All local
// checks come before the first request and share one message. The challenge and the step are set
// only after the service has answered, so a failed try leaves the user on the details form.
toolkit::ObjectTask<void> RegisterScreen::begin() {
    const QString username = m_username->text().trimmed();
    const auto country = selectedCountry();
    const auto invalid = [] { return RegistrationFormError(QStringLiteral("registration_form_invalid")); };
    if (!country || !m_adult->isChecked()) {
        throw invalid();
    }
    // The registry says per country whether a subdivision or a city is needed, so a missing choice
    // is an error only where that flag is true.
    if (isTrue(country->value(QLatin1String(kRequiresSubdivision))) && !m_subdivisionId) {
        throw invalid();
    }
    if (isTrue(country->value(QLatin1String(kRequiresCity))) && !m_cityId) {
        throw invalid();
    }
    if (!isValidUsername(username) || !m_email->text().contains(QLatin1Char('@'))) {
        throw invalid();
    }
    // Taken as typed, without trimming: spaces at the ends are part of the password and count
    // towards its length.
    const QString password = m_password->text();
    const qsizetype length = characterCount(password);
    if (length < kPasswordMinLength || length > kPasswordMaxLength || m_confirmation->text() != password) {
        throw invalid();
    }
    // Safe to dereference: `selectedCountry` finds nothing for an unset code, and that case was
    // refused above.
    const QString countryCode = *m_countryCode;
    // An assertion from an earlier try stands for mainland China only, and only for the details
    // it was given for.
    m_identityAssertion.clear();
    // The assertion is fetched before the policy challenge, so a failed identity check ends the
    // try before any challenge is requested.
    if (countryCode == QLatin1String(kMainlandChina)) {
        JsonPayload body{
            {QStringLiteral("username"), username},
            {QStringLiteral("email"), m_email->text().trimmed()},
            {QStringLiteral("real_name"), m_legalName->text().trimmed()},
            {QStringLiteral("birth_date"), m_birthDate->text().trimmed()},
            {QStringLiteral("country_region_code"), countryCode},
        };
        auto call = m_repository->chinaIdentity(std::move(body));
        const QJsonObject answer = co_await std::move(call);
        m_identityAssertion = textForm(answer.value(QLatin1String(kIdentityAssertion)));
    }
    auto call =
        m_repository->policyChallenge(m_cityId.value_or(QString()), m_clientContext, countryCode, locale());
    const QJsonObject challenge = co_await std::move(call);
    m_policyChallenge = challenge;
    const QJsonValue wait = challenge.value(QLatin1String(kWaitSeconds));
    // Fractions are dropped, so 5.9 becomes 5; a wait that is missing or not a number falls back
    // to the default.
    const qint64 waitSeconds =
        wait.isDouble() ? static_cast<qint64>(std::trunc(wait.toDouble())) : kDefaultWaitSeconds;
    // Seconds become milliseconds to match `now()`: a wait of 5 opens the next step 5000 after
    // this moment. The plain number of seconds is kept too, for the waits between codes.
    m_earliestEmailRequest = now() + waitSeconds * 1000;
    m_waitSeconds = waitSeconds;
    // Views and consents belong to one challenge. A new one may name other versions, so the
    // documents must be opened and accepted again.
    m_viewed.clear();
    m_acceptRules->setChecked(false);
    m_acceptPrivacy->setChecked(false);
    m_acceptCrossBorder->setChecked(false);
    m_step = 1;
    // Built on first need and then kept for later tries; both the e-mail request and the
    // registration take their proofs from it.
    if (!m_humanCheck) {
        m_humanCheck = new TurnstileChallenge(m_services.webViews, m_emailForm->parentWidget(),
                                              m_services.humanCheckTimeout);
        m_column->insertWidget(m_column->indexOf(m_spinner), m_humanCheck);
    }
    refresh();
    // The documents come first; the check's page must not take the keyboard when it loads.
    if (!m_policyRows.isEmpty()) {
        m_policyRows.first()->setFocus(Qt::OtherFocusReason);
    }
}

// Shows a document only if its version is the one the current challenge names, so the user cannot
// accept one text having read another. It counts as viewed after the dialog, not when the download
// ends.
toolkit::ObjectTask<void> RegisterScreen::readPolicy(QString key) {
    auto call = m_repository->policyDocument(key, locale());
    const QJsonObject document = co_await std::move(call);
    const auto mismatch = [] { return RegistrationFormError(QStringLiteral("policy_version_mismatch")); };
    // Starts as JSON null, which is what remains when there is no challenge or its versions are
    // not an object. A key missing from the versions gives undefined instead, so the test below
    // covers both.
    QJsonValue expected;
    if (m_policyChallenge) {
        if (key == QLatin1String(kDataProcessingKey)) {
            expected = m_policyChallenge->value(QLatin1String(kDataProcessingNoticeVersion));
        } else if (const QJsonValue versions = m_policyChallenge->value(QLatin1String(kPolicyVersions));
                   versions.isObject()) {
            expected = versions.toObject().value(key);
        }
    }
    if (expected.isUndefined() || expected.isNull()) {
        throw mismatch();
    }
    if (textForm(expected) != textForm(document.value(QLatin1String(kVersion)))) {
        throw mismatch();
    }

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("policyDocumentDialog"));
    // The page is the parent, but the dialog deletes itself on closing, so documents opened one
    // after another do not pile up.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = textForm(document.value(QLatin1String(kTitle))) + QStringLiteral(" · ") +
                          textForm(document.value(QLatin1String(kVersion)));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new WrappingLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("policyDocumentTitle"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* content = new QPlainTextEdit(textForm(document.value(QLatin1String(kBody))), dialog);
    content->setObjectName(QStringLiteral("policyDocumentBody"));
    content->setReadOnly(true);
    // The text stands off its box as a field's text does.
    content->document()->setDocumentMargin(12);
    // Read, not edited: no caret; the keys still scroll it and the pointer still selects.
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->setAccessibleName(title);
    content->setFixedSize(kDocumentWidth,
                          qMax(120, static_cast<int>(window()->height() * kDocumentHeightShare)));
    auto* buttons = new QDialogButtonBox(dialog);
    auto* close = buttons->addButton(text("close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("policyDocumentClose"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    column->addWidget(heading);
    column->addWidget(content);
    column->addWidget(buttons);
    auto shown = openDialog(dialog);
    co_await std::move(shown);
    // Reached only if the version matched and the wait for the dialog ended. The dialog's result
    // is not looked at, so closing it by any means counts, and a set keeps a second reading from
    // counting twice.
    m_viewed.insert(key);
    refresh();
}

// Serves both the first code and a repeat. It first names what is missing, then gets a human
// proof, and only then asks for the e-mail, so a refused attempt costs neither a proof nor a
// message.
toolkit::ObjectTask<void> RegisterScreen::sendEmail() {
    if (!canVerify()) {
        // Everything read and accepted: what is left is the documents' reading time.
        if (documentsAccepted() && m_earliestEmailRequest) {
            // Rounded up, so 2500 milliseconds read as 3 seconds. The lower bound of 1 covers the
            // exact moment the wait ends, when `canVerify` still refuses and the result would be
            // 0.
            const qint64 seconds = std::max<qint64>(1, (*m_earliestEmailRequest - now() + 999) / 1000);
            throw RegistrationFormError(QStringLiteral("policy_wait_seconds"), QString::number(seconds));
        }
        throw RegistrationFormError(QStringLiteral("policy_view_required"));
    }
    if (!m_humanCheck) {
        throw RegistrationFormError(QStringLiteral("turnstile_unavailable"));
    }
    // Each request asks for a proof of its own, tied to its action; the one for registration is
    // requested separately in `complete`.
    auto proving = m_humanCheck->proof(QLatin1String(TurnstileChallenge::kActionRegisterEmail));
    const QString proof = co_await std::move(proving);
    JsonPayload body{
        {QStringLiteral("email"), m_email->text().trimmed()},
        {QStringLiteral("registration_country_region_code"), m_countryCode.value_or(QString())},
        {QStringLiteral("registration_city_id"), m_cityId.value_or(QString())},
        {QStringLiteral("preferred_locale"), locale()},
        {QStringLiteral("client_context"), m_clientContext},
        {QStringLiteral("turnstile_token"), proof},
    };
    auto call = m_repository->requestEmail(std::move(body));
    const QJsonObject answer = co_await std::move(call);
    // Replaces any earlier id, so `complete` confirms the code against the latest e-mail.
    m_emailChallengeId = textForm(answer.value(QLatin1String(kChallengeId)));
    // A new code waits as long as the service asked the first one to.
    m_nextCodeRequest = now() + m_waitSeconds * 1000;
    // Read before the step is set, as afterwards the first code and a repeat would look alike. On
    // a repeat the typed digits belong to the earlier e-mail and are cleared.
    const bool again = m_step == 2;
    m_step = 2;
    if (again) {
        m_emailCode->clear();
    }
    refresh();
    m_emailCode->setFocus(Qt::OtherFocusReason);
}

// Confirms the code first, because the registration needs the token from that answer; then it gets
// the second human proof and sends everything gathered in the earlier steps. An exception at any
// point leaves the page on this step with its fields filled.
toolkit::ObjectTask<void> RegisterScreen::complete() {
    JsonPayload confirmation{
        {QStringLiteral("challenge_id"), m_emailChallengeId.value_or(QString())},
        {QStringLiteral("code"), m_emailCode->text().trimmed()},
        {QStringLiteral("client_context"), m_clientContext},
    };
    auto confirming = m_repository->confirmEmail(std::move(confirmation));
    const QJsonObject confirmed = co_await std::move(confirming);
    if (!m_humanCheck) {
        throw RegistrationFormError(QStringLiteral("turnstile_unavailable"));
    }
    auto proving = m_humanCheck->proof(QLatin1String(TurnstileChallenge::kActionRegister));
    const QString proof = co_await std::move(proving);
    // Trimmed as in `begin`, so the name sent is in the form that was checked there. The details
    // form is hidden at this step but still holds its values.
    const QString username = m_username->text().trimmed();
    const QJsonObject challenge = m_policyChallenge.value_or(QJsonObject{});
    const bool crossBorderRequired = isTrue(challenge.value(QLatin1String(kCrossBorderConsentRequired)));
    // Turns the set into an object with true for each viewed key, such as {"data_processing":
    // true}.
    QJsonObject views;
    for (const QString& key : m_viewed) {
        views.insert(key, true);
    }
    QJsonObject crossBorder;
    // True only if consent was both required and given; where it was not required, false is sent
    // whatever the box holds.
    crossBorder.insert(QStringLiteral("accepted"), crossBorderRequired && m_acceptCrossBorder->isChecked());
    crossBorder.insert(QStringLiteral("version"),
                       textForm(challenge.value(QLatin1String(kCrossBorderNoticeVersion))));
    // The challenge's id and policy versions are passed back as the JSON values that came in, so
    // the service gets exactly what it issued.
    JsonPayload body{
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), m_email->text().trimmed()},
        {QStringLiteral("password"), m_password->text()},
        {QStringLiteral("password_confirmation"), m_confirmation->text()},
        {QStringLiteral("email_verification_token"), confirmed.value(QLatin1String(kEmailVerificationToken))},
        {QStringLiteral("request_id"), m_requestId},
        {QStringLiteral("preferred_locale"), locale()},
        {QStringLiteral("registration_country_region_code"), m_countryCode.value_or(QString())},
        {QStringLiteral("registration_city_id"), m_cityId.value_or(QString())},
        {QStringLiteral("age_band"), QLatin1String(kAgeBand)},
        {QStringLiteral("china_identity_assertion"), m_identityAssertion},
        {QStringLiteral("policy_challenge_id"), challenge.value(QLatin1String(kChallengeId))},
        {QStringLiteral("policy_acceptances"), challenge.value(QLatin1String(kPolicyVersions))},
        {QStringLiteral("policy_views"), views},
        {QStringLiteral("cross_border_consent"), crossBorder},
        {QStringLiteral("client_context"), m_clientContext},
        {QStringLiteral("turnstile_token"), proof},
    };
    auto registering = m_repository->registerAccount(std::move(body));
    co_await std::move(registering);
    // Cleared only after the registration succeeded, so a failed try does not make the user type
    // the password again.
    m_password->clear();
    m_confirmation->clear();
    // Last, since the page is finished here; the result is the local copy of the name, not the
    // field.
    PageNavigator::close(this, std::any(username));
}

}  // namespace veltora
