/*
 * Signs a user in on one page with two stages: name and password first, then a one-time code if
 * the service asks for one. m_challenge decides which stage shows: requestOtp() fills it,
 * confirmOtp() answers it and cancelChallenge() drops it. refresh() derives visibility and enabled
 * buttons from m_challenge, m_localCodeAvailable and m_busy, so it has to run after a change to
 * one of them. Failures of the two sign-in steps pass through showFailure() to setError().
 * Registration, recovery and unbinding are side paths that leave the challenge alone.
 */
#include "app/player_center/login_screen.h"

#include "app/auth/auth_repository.h"
#include "app/auth/registration_repository.h"
#include "app/core/logging/app_log.h"
#include "app/core/navigation/website_locale_router.h"
#include "app/core/navigation/website_navigator.h"
#include "app/core/network/veltora_api_exception.h"
#include "app/core/storage/secure_vault.h"
#include "app/design_system/busy_button.h"
#include "app/design_system/enter_moves_on.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "app/security/biometric_gate.h"
#include "app/totp/local_fault_message_key.h"
#include "app/totp/totp_service.h"
#include "toolkit/detached_task.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace veltora {

namespace {

// The token on this computer is the signing-in account's own: account names compare without case.
bool ownsBinding(const std::optional<QString>& owner, const QString& username) {
    // A missing or empty owner matches nobody, so a binding without a recorded account does not
    // count as the user's own. Only the username is trimmed: the owner "Mira" matches " mira ".
    return owner && !owner->isEmpty() && owner->compare(username.trimmed(), Qt::CaseInsensitive) == 0;
}

// openRecovery() appends these to the account management address, as in "?view=forgot-password".
constexpr char kForgotPasswordView[] = "forgot-password";
constexpr char kForgotUsernameView[] = "forgot-username";
constexpr char kViewParameter[] = "view";

// Pairs an error code of the service with the key of the text shown for it.
struct ErrorKey {
    const char* code;
    const char* key;
};

// Codes are matched exactly, and two codes may share one text, as the two for a wrong code do. A
// code without a row ends as the general "account_service_unavailable".
constexpr ErrorKey kLoginErrorKeys[] = {
    {"invalid_credentials", "login_invalid_credentials"},
    {"verified_email_required", "login_verified_email_required"},
    {"email_delivery_unavailable", "login_email_delivery_unavailable"},
    {"rate_limited", "login_rate_limited"},
    {"app_login_otp_invalid", "login_otp_invalid"},
    {"app_login_otp_locked", "login_otp_locked"},
    {"otp_invalid", "login_otp_invalid"},
    // An expired or used-up challenge is not a run of wrong codes.
    {"challenge_invalid", "login_challenge_invalid"},
};

// A wrong e-mailed code is not told to look at the token.
constexpr ErrorKey kEmailCodeErrorKeys[] = {
    {"app_login_otp_invalid", "login_email_otp_invalid"},
    {"otp_invalid", "login_email_otp_invalid"},
};

// The caption is left to retext(), where the page's words are set together.
QPushButton* textButton(const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLineEdit* input(const char* objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setMinimumHeight(36);
    return field;
}

}  // namespace

// The e-mail table is only an override in front of the general one. With an e-mailed code
// "otp_invalid" gives "login_email_otp_invalid", and with the token's code "login_otp_invalid".
// "rate_limited" has no row in the first table, so it falls through to "login_rate_limited" for
// both methods.
QString loginErrorMessageKey(const VeltoraApiException& exception, SecondFactor method) {
    if (method == SecondFactor::Email) {
        for (const auto& row : kEmailCodeErrorKeys) {
            if (exception.code() == QLatin1String(row.code)) {
                return QLatin1String(row.key);
            }
        }
    }
    for (const auto& row : kLoginErrorKeys) {
        if (exception.code() == QLatin1String(row.code)) {
            return QLatin1String(row.key);
        }
    }
    return QStringLiteral("account_service_unavailable");
}

LoginScreen::LoginScreen(AccountScreenServices services, QString initialUsername, QWidget* parent)
    : AccountPage(std::move(services), parent) {
    // The order matters from here: build() creates the widgets that the later calls write to, and
    // retext() and refresh() need all of them. The services were moved into the base class, so the
    // body reads m_services and not the parameter.
    setObjectName(QStringLiteral("loginScreen"));
    build();
    // After the service ended the session, the sign-in says so and knows whose it was.
    const bool sessionEnded = m_services.auth && m_services.auth->endedSessionAccount();
    // A name handed in by the caller wins over the one of the ended session. The message about the
    // ended session appears in both cases.
    if (initialUsername.isEmpty() && sessionEnded) {
        initialUsername = *m_services.auth->endedSessionAccount();
    }
    m_username->setText(initialUsername);
    retext();
    refresh();
    if (sessionEnded) {
        setError(text("account_session_expired"));
    }
}

LoginScreen::~LoginScreen() = default;

// Creates both stages at once, one below the other in the same column, and leaves it to refresh()
// to show one of them. Words are left to retext().
void LoginScreen::build() {
    QVBoxLayout* column = buildFrame("loginScroll", 10);
    QWidget* body = column->parentWidget();

    m_note = new WrappingLabel(body);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setObjectName(QStringLiteral("loginNote"));
    column->addWidget(m_note);
    column->addSpacing(12);

    m_passwordStage = new QWidget(body);
    m_passwordStage->setObjectName(QStringLiteral("loginPasswordStage"));
    auto* first = new QVBoxLayout(m_passwordStage);
    first->setContentsMargins(0, 0, 0, 0);
    m_usernameLabel = new QLabel(m_passwordStage);
    m_usernameLabel->setTextFormat(Qt::PlainText);
    m_username = input("loginUsername", m_passwordStage);
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase);
    m_usernameLabel->setBuddy(m_username);
    m_passwordLabel = new QLabel(m_passwordStage);
    m_passwordLabel->setTextFormat(Qt::PlainText);
    m_password = input("loginPassword", m_passwordStage);
    m_password->setEchoMode(QLineEdit::Password);
    // These hints are for input methods such as on-screen keyboards: they ask them not to predict,
    // store or capitalise what is typed. The echo mode above is what hides the characters.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                                    Qt::ImhNoAutoUppercase);
    m_passwordLabel->setBuddy(m_password);
    m_signIn = new BusyButton(m_passwordStage);
    m_signIn->setObjectName(QStringLiteral("loginSignIn"));
    m_forgotPassword = textButton("loginForgotPassword", m_passwordStage);
    m_forgotAccount = textButton("loginForgotAccount", m_passwordStage);
    m_register = textButton("loginRegister", m_passwordStage);
    first->addWidget(m_usernameLabel);
    first->addWidget(m_username);
    first->addWidget(m_passwordLabel);
    first->addWidget(m_password);
    first->addSpacing(8);
    first->addWidget(m_signIn);
    auto* links = new QHBoxLayout;
    links->addWidget(m_forgotPassword);
    links->addWidget(m_forgotAccount);
    links->addStretch(1);
    links->addWidget(m_register);
    first->addLayout(links);
    column->addWidget(m_passwordStage);

    m_codeStage = new QWidget(body);
    m_codeStage->setObjectName(QStringLiteral("loginCodeStage"));
    auto* second = new QVBoxLayout(m_codeStage);
    second->setContentsMargins(0, 0, 0, 0);
    m_verified = new WrappingLabel(m_codeStage);
    m_verified->setTextFormat(Qt::PlainText);
    m_codeLabel = new QLabel(m_codeStage);
    m_codeLabel->setTextFormat(Qt::PlainText);
    m_code = input("loginCode", m_codeStage);
    // A longer paste is cut to six characters. The digits hint only suggests a keypad to an input
    // method and does not filter keys, so confirmOtp() passes on whatever was entered.
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeLabel->setBuddy(m_code);
    m_useLocalToken = textButton("loginUseLocalToken", m_codeStage);
    m_cancel = textButton("loginCancel", m_codeStage);
    m_emergencyUnbind = textButton("loginEmergencyUnbind", m_codeStage);
    m_completeLogin = new BusyButton(m_codeStage);
    m_completeLogin->setObjectName(QStringLiteral("loginComplete"));
    second->addWidget(m_verified);
    // The same room between the stage's words and its field as between the page's note and the first.
    second->addSpacing(12);
    second->addWidget(m_codeLabel);
    second->addWidget(m_code);
    // Left to right is only the starting direction; fitCodeActions() turns the row into a column
    // when it does not fit. The left alignment keeps each button at its own width once they are
    // stacked.
    m_codeActions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_codeActions->addWidget(m_useLocalToken, 0, Qt::AlignLeft);
    m_codeActions->addWidget(m_cancel, 0, Qt::AlignLeft);
    m_codeActions->addStretch(1);
    m_codeActions->addWidget(m_emergencyUnbind, 0, Qt::AlignLeft);
    second->addLayout(m_codeActions);
    // Installed after m_codeActions exists, because a resize seen by the filter leads to
    // fitCodeActions(), which uses that layout.
    m_codeStage->installEventFilter(this);
    // Finds the nearest scroll area around the stage. Its viewport is watched too, because it can
    // become narrower while the stage keeps its width and so gets no resize of its own. This works
    // only if the body already sits inside the scroll area.
    for (QWidget* above = m_codeStage->parentWidget(); above; above = above->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
            m_codeViewport = area->viewport();
            m_codeViewport->installEventFilter(this);
            break;
        }
    }
    second->addSpacing(12);
    second->addWidget(m_completeLogin);
    column->addWidget(m_codeStage);

    m_error = new QLabel(body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markErrorLine(m_error);
    m_errorReference = new QLabel(body);
    // The reference comes with the service's error, so it is shown character for character and not
    // read as rich text.
    m_errorReference->setTextFormat(Qt::PlainText);
    m_errorReference->setObjectName(QStringLiteral("loginErrorReference"));
    m_errorReference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorReference->setTextFormat(Qt::PlainText);
    m_errorReference->setFont(smallBodyFont(m_errorReference->font()));
    column->addWidget(m_error);
    column->addWidget(m_errorReference);
    column->addStretch(1);

    connect(m_signIn, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(requestOtp(), lcPlayerCenter, "signing in"); });
    // Enter in the name goes on to the password, as in every sign-in form.
    enterMovesOn(m_username);
    // refresh() disables the buttons while a request runs but not the fields, so Enter still
    // arrives here. The check avoids starting a task that requestOtp() would end at once; the code
    // field below does the same.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) {
            toolkit::runDetached(requestOtp(), lcPlayerCenter, "signing in");
        }
    });
    connect(m_completeLogin, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(confirmOtp(), lcPlayerCenter, "confirming the code"); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) {
            toolkit::runDetached(confirmOtp(), lcPlayerCenter, "confirming the code");
        }
    });
    connect(m_useLocalToken, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(useLocalToken(), lcPlayerCenter, "filling in the local code"); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelChallenge(); });
    connect(m_forgotPassword, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(openRecovery(QLatin1String(kForgotPasswordView)), lcPlayerCenter,
                             "opening password recovery");
    });
    connect(m_forgotAccount, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(openRecovery(QLatin1String(kForgotUsernameView)), lcPlayerCenter,
                             "opening username recovery");
    });
    connect(m_register, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(registerAccount(), lcPlayerCenter, "registering"); });
    connect(m_emergencyUnbind, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(openEmergencyUnbind(), lcPlayerCenter, "opening emergency unbind");
    });
}

void LoginScreen::retext() {
    // Gives the widget one text for both the screen and assistive technology. The type is tested
    // because QLabel and QPushButton share no setText() in QWidget. The two busy buttons are not
    // passed through here: they take their caption by setLabel().
    const auto label = [this](QWidget* widget, const char* key) {
        widget->setAccessibleName(text(key));
        if (auto* labelWidget = qobject_cast<QLabel*>(widget)) {
            labelWidget->setText(text(key));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setText(text(key));
        }
    };
    m_titleBar->setTitle(text("existing_account_login"));
    label(m_note, "shared_account_note");
    label(m_usernameLabel, "account_label");
    m_username->setAccessibleName(text("account_label"));
    label(m_passwordLabel, "password_label");
    m_password->setAccessibleName(text("password_label"));
    m_signIn->setLabel(text("sign_in"));
    label(m_forgotPassword, "forgot_password");
    label(m_forgotAccount, "forgot_account");
    label(m_register, "quick_register");
    // Which text applies depends on the challenge, so refresh() sets it again when a challenge
    // arrives or goes.
    label(m_verified, emailedCode() ? "password_verified_email" : "password_verified");
    label(m_codeLabel, "dynamic_code");
    m_code->setAccessibleName(text("dynamic_code"));
    label(m_useLocalToken, "use_local_token");
    label(m_cancel, "cancel");
    label(m_emergencyUnbind, "emergency_unbind");
    m_completeLogin->setLabel(text("complete_login"));
}

// Only watches: the event goes on to the base class in each case. A LayoutRequest matters as much
// as a resize, since a button with a new caption may need more room while the stage keeps its
// size.
bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_codeStage || watched == m_codeViewport) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        fitCodeActions();
    }
    return AccountPage::eventFilter(watched, event);
}

void LoginScreen::fitCodeActions() {
    // Side by side the buttons need their texts' room and the gaps; anything less cuts a text.
    int needed = 0;
    int shown = 0;
    for (QPushButton* button : {m_useLocalToken, m_cancel, m_emergencyUnbind}) {
        // isHidden() asks whether the button itself was hidden, not whether it is on screen.
        // isVisible() would be false for all three while the page or the stage is not shown, and
        // the width would come out as zero.
        if (!button->isHidden()) {
            needed += button->sizeHint().width();
            ++shown;
        }
    }
    // Three buttons of 120, 100 and 140 with a spacing of 6 need 360 + 2 * 6 = 372. The two max()
    // calls keep the gaps from going negative when no button is shown or the layout reports a
    // negative spacing.
    needed += std::max(0, shown - 1) * std::max(0, m_codeActions->spacing());
    // The room the page gives, not the stage's own width, which a row too wide has stretched.
    int room = m_codeStage->width();
    if (m_codeViewport) {
        // The stage's left edge within the viewport is taken as the margin on both sides. A
        // viewport of 400 with an inset of 20 leaves 360, so buttons needing 372 are stacked. An
        // exact fit stays in a row.
        const int inset = m_codeStage->mapTo(m_codeViewport, QPoint(0, 0)).x();
        room = std::min(room, m_codeViewport->width() - 2 * inset);
    }
    const auto direction = needed > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the direction invalidates the layout, which brings another LayoutRequest back to
    // the event filter. Setting it only when it differs ends that circle.
    if (m_codeActions->direction() != direction) {
        m_codeActions->setDirection(direction);
    }
}

bool LoginScreen::event(QEvent* event) {
    const bool handled = AccountPage::event(event);
    if (event->type() == QEvent::Show && !m_challenge) {
        // Typing starts where the user has something left to fill in, once whoever showed the
        // page has finished placing it.
        QTimer::singleShot(0, this, [this] {
            // Asked again because this runs later from the event loop, when a challenge may have
            // arrived and requestOtp() has put the focus in the code field. With the page as
            // context object, the call is dropped if the page is destroyed first.
            if (!m_challenge) {
                (m_username->text().isEmpty() ? m_username : m_password)->setFocus();
            }
        });
    }
    return handled;
}

// Computes the state of the page afresh from the members and keeps nothing of its own, so calling
// it once too often does no harm.
void LoginScreen::refresh() {
    const bool codeStage = m_challenge.has_value();
    m_passwordStage->setVisible(!codeStage);
    m_codeStage->setVisible(codeStage);
    // The token on this computer answers only a challenge for the token's code.
    m_useLocalToken->setVisible(m_localCodeAvailable && !emailedCode());
    // An account that gets its code by e-mail has no token to unbind.
    m_emergencyUnbind->setVisible(!emailedCode());
    // Has to follow the two setVisible() calls above, since hidden buttons are left out of the
    // width.
    fitCodeActions();
    const QString stageNote = text(emailedCode() ? "password_verified_email" : "password_verified");
    m_verified->setText(stageNote);
    m_verified->setAccessibleName(stageNote);
    // The casts give the list a single element type, without which the loop over a braced list
    // does not compile.
    for (QPushButton* button :
         {static_cast<QPushButton*>(m_signIn), m_forgotPassword, m_forgotAccount, m_register, m_useLocalToken,
          m_cancel, m_emergencyUnbind, static_cast<QPushButton*>(m_completeLogin)}) {
        button->setEnabled(!m_busy);
    }
    m_signIn->setBusy(m_busy);
    m_completeLogin->setBusy(m_busy);
    m_error->setVisible(!m_error->text().isEmpty());
    m_errorReference->setVisible(!m_errorReference->text().isEmpty());
}

// The buttons follow m_busy only through refresh(), so the flag is changed here and not directly.
// A task that sets it has to clear it on each way out, or the page stays locked.
void LoginScreen::setBusy(bool busy) {
    m_busy = busy;
    refresh();
}

// An empty message or reference hides its line, because refresh() shows only lines with text. That
// makes a call with an empty message the way to clear an old error.
void LoginScreen::setError(const QString& message, const QString& reference) {
    m_error->setText(message);
    m_error->setAccessibleName(message);
    // Labelled as the token card labels it, so it reads as a reference to quote, not as a message.
    m_errorReference->setText(
        reference.isEmpty() ? QString() : text("setup_error_reference") + QStringLiteral(": ") + reference);
    m_errorReference->setAccessibleName(m_errorReference->text());
    refresh();
}

// Sorts failures by type. An error from the service is translated by its code and shown with its
// reference. Other exceptions, such as those of the local store, get a text of their own if
// localFaultMessageKey() knows one, and the general service text if not.
void LoginScreen::showFailure(const std::exception& failure) {
    const auto* serviceError = dynamic_cast<const VeltoraApiException*>(&failure);
    if (!serviceError) {
        const std::optional<QString> local = localFaultMessageKey(failure);
        setError(local ? text(*local) : text("account_service_unavailable"));
        return;
    }
    // Before there is a challenge the method is unknown. Token is the neutral choice, as it only
    // skips the e-mail table.
    const SecondFactor method = m_challenge ? m_challenge->method : SecondFactor::Token;
    setError(text(loginErrorMessageKey(*serviceError, method)), serviceError->errorReference());
}

QString LoginScreen::errorLine() const {
    return m_error->text();
}

// The first step has three ends. Without a challenge the sign-in is complete and the page closes
// with the result true. With one, the vault is read to see whether this computer can supply the
// code, and the page moves to the code stage. A failure shows its message and stays on the
// password stage.
toolkit::ObjectTask<void> LoginScreen::requestOtp() {
    if (m_busy || !m_services.auth || !m_services.vault) {
        co_return;
    }
    setBusy(true);
    setError({});
    try {
        // The name is trimmed but the password goes out exactly as typed, since blanks may belong
        // to it.
        auto request = m_services.auth->requestSentrelLogin(m_username->text().trimmed(), m_password->text());
        std::optional<SentrelLoginChallenge> challenge = co_await std::move(request);
        // Reached only when the request did not throw, so after a refused sign-in the typed
        // password stays in its field for correction.
        m_password->clear();
        if (!challenge) {
            // Busy is cleared before the close and nothing of the page is used after it, as
            // closing may end the page's life.
            setBusy(false);
            PageNavigator::close(this, std::any(true));
            co_return;
        }
        // All four reads come before m_challenge is set. If one of them throws, the page is still
        // on the password stage and shows the failure there.
        auto bindingRead = m_services.vault->readBindingId();
        const std::optional<QString> bindingId = co_await std::move(bindingRead);
        auto deviceRead = m_services.vault->readDeviceId();
        const std::optional<QString> deviceId = co_await std::move(deviceRead);
        auto secretRead = m_services.vault->readTotpSecret();
        const std::optional<QString> secret = co_await std::move(secretRead);
        auto ownerRead = m_services.vault->readBoundAccount();
        const std::optional<QString> owner = co_await std::move(ownerRead);
        // Has to be set before the next statement, which compares its username with the owner of
        // the binding, and before refresh(), which switches the stage by it.
        m_challenge = std::move(challenge);
        // Another account's code would only count toward this account's lock.
        m_localCodeAvailable = secret.has_value() && bindingId.has_value() && bindingId == deviceId &&
                               ownsBinding(owner, m_challenge->username);
        refresh();
        // Comes after refresh(), because the field sits in a stage that was hidden until then.
        m_code->setFocus();
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
    setBusy(false);
}

// Sends the code for the current challenge and closes the page with true on success. After a
// failure the challenge and the typed code both stay, so the user can correct the code without
// entering the password again.
toolkit::ObjectTask<void> LoginScreen::confirmOtp() {
    if (!m_challenge || m_busy || !m_services.auth) {
        co_return;
    }
    setBusy(true);
    setError({});
    try {
        auto confirm = m_services.auth->confirmSentrelLogin(*m_challenge, m_code->text().trimmed());
        co_await std::move(confirm);
        m_code->clear();
        setBusy(false);
        PageNavigator::close(this, std::any(true));
        co_return;
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
    setBusy(false);
}

// Fills in the code but does not send it; the user still completes the sign-in. The conditions
// requestOtp() tested are read from the vault again, since the store may have changed while the
// page was waiting.
toolkit::ObjectTask<void> LoginScreen::useLocalToken() {
    if (!m_services.vault) {
        co_return;
    }
    const QString reason = text("biometric_reason");
    try {
        auto secretRead = m_services.vault->readTotpSecret();
        const std::optional<QString> secret = co_await std::move(secretRead);
        if (!secret) {
            co_return;
        }
        auto bindingRead = m_services.vault->readBindingId();
        const std::optional<QString> bindingId = co_await std::move(bindingRead);
        auto deviceRead = m_services.vault->readDeviceId();
        const std::optional<QString> deviceId = co_await std::move(deviceRead);
        // The test for a value is needed because two empty optionals compare equal: a computer
        // with neither id would otherwise pass as bound.
        if (!bindingId || bindingId != deviceId) {
            co_return;
        }
        auto ownerRead = m_services.vault->readBoundAccount();
        const std::optional<QString> owner = co_await std::move(ownerRead);
        // This task does not set the busy flag, so the user may have cancelled during the reads
        // above. The challenge is therefore tested before its username is used.
        if (!m_challenge || !ownsBinding(owner, m_challenge->username)) {
            co_return;
        }
        auto biometricRead = m_services.vault->readBiometricUnlockEnabled();
        const bool biometricUnlock = co_await std::move(biometricRead);
        // The biometric check is asked for only if the user has switched it on, and it comes
        // before the code is computed. A refusal leaves the field as it was.
        if (biometricUnlock) {
            BiometricGate gate(m_services.biometricPrompt);
            auto check = gate.authenticate(reason);
            const bool passed = co_await std::move(check);
            if (!passed) {
                co_return;
            }
        }
        auto offsetRead = m_services.vault->readTimeOffsetSeconds();
        const qint64 offset = co_await std::move(offsetRead);
        // The clock counts in milliseconds since the epoch, while the stored offset is in seconds
        // and is handed to the generator separately.
        const TotpSnapshot snapshot =
            kTotpService.generate(QDateTime::fromMSecsSinceEpoch(m_services.clock()), *secret, offset);
        m_code->setText(snapshot.code());
    } catch (const std::exception&) {
        // This path reports nothing: a store or secret that cannot be read leaves the code as it was.
    }
}

// Opens the registration page on top of this one and waits for its result. Only the name is taken
// over: the user still signs in here with the password.
toolkit::ObjectTask<void> LoginScreen::registerAccount() {
    if (m_busy || !m_services.pages || !m_services.api || !m_services.environment ||
        !m_services.openers.registration) {
        co_return;
    }
    auto repository = std::make_shared<RegistrationRepository>(*m_services.api, *m_services.environment);
    QWidget* page = m_services.openers.registration(m_services, repository);
    auto shown = m_services.pages->push(page);
    const std::any result = co_await std::move(shown);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or
    // holds another type. The fields then keep what was typed.
    if (const auto* username = std::any_cast<QString>(&result)) {
        m_username->setText(*username);
        // Whatever was typed before belonged to another account, or to none.
        m_password->clear();
    }
}

// The view is taken by value, so the coroutine holds its own copy and does not depend on the
// caller's temporary.
toolkit::ObjectTask<void> LoginScreen::openRecovery(QString view) {
    if (m_busy || !m_services.website) {
        co_return;
    }
    QUrl address = WebsiteLocaleRouter::shared().route(screenLocale(this, m_services),
                                                       WebsiteRouteKey::accountManagement);
    QUrlQuery query;
    query.addQueryItem(QLatin1String(kViewParameter), view);
    // Replaces the whole query of the routed address, so the result carries the view parameter
    // alone.
    address.setQuery(query);
    auto opening = m_services.website->open(this, address);
    co_await std::move(opening);
}

// Leaves the challenge in place, so the code stage is still there when the user comes back from
// the website.
toolkit::ObjectTask<void> LoginScreen::openEmergencyUnbind() {
    if (m_busy || !m_services.website) {
        co_return;
    }
    const QUrl address =
        WebsiteLocaleRouter::shared().route(screenLocale(this, m_services), WebsiteRouteKey::emergencyUnbind);
    auto opening = m_services.website->open(this, address);
    co_await std::move(opening);
}

void LoginScreen::cancelChallenge() {
    // confirmOtp() hands the current challenge to a running request, so it must not be dropped
    // until that has ended.
    if (m_busy) {
        return;
    }
    m_challenge.reset();
    m_code->clear();
    m_password->clear();
    // Clearing the error also runs refresh(), and that is what brings the password stage back.
    // m_localCodeAvailable may keep its old value, because requestOtp() sets it anew before the
    // code stage shows again.
    setError({});
}

}  // namespace veltora
