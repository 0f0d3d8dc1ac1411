/*
 * Shows a signed-in user's account details and lets them change the password, sign out, or open
 * the deletion page on the website. The first show event starts load(), which makes sure a session
 * exists, through the login page if needed, and stores the answer in m_profile. What is visible
 * follows from m_profile, m_loading, m_signedIn, m_sessionEnded and the error text; setLoading()
 * and setError() end in refresh(), which turns those into widget state. Buttons start the
 * coroutines as detached tasks. build() must come before retext() and refresh(), since both use
 * the widgets it creates.
 */
#include "app/auth/account_management_screen.h"
#include "app/design_system/labelled_icon.h"

#include "app/auth/auth_repository.h"
#include "app/auth/auth_web_sign_on.h"
#include "app/core/config/veltora_environment_config.h"
#include "app/core/logging/app_log.h"
#include "app/core/navigation/website_locale_router.h"
#include "app/core/navigation/website_navigator.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/network/veltora_api_exception.h"
#include "app/design_system/notice.h"
#include "app/design_system/open_dialog.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "app/totp/local_fault_message_key.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltora {

namespace {

// The field of the password dialog a refusal is about, where typing starts again.
enum class Concern { First, Current, Fresh, Code };

// Rethrows the stored exception to learn its type, then maps the service's code to a field:
// totp_invalid leads to Code, invalid_credentials to Current, password_confirmation_mismatch to
// Fresh. Other codes and other exception types give First. The pointer must hold an exception, as
// rethrowing a null one is undefined.
Concern concernOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VeltoraApiException& error) {
        const QString& code = error.code();
        if (code == QLatin1String("invalid_credentials")) {
            return Concern::Current;
        }
        if (code == QLatin1String("totp_invalid") || code == QLatin1String("otp_invalid")) {
            return Concern::Code;
        }
        if (code == QLatin1String("password_invalid") ||
            code == QLatin1String("password_confirmation_mismatch")) {
            return Concern::Fresh;
        }
    } catch (...) {
        // Not the service judging a field: nothing in particular to correct.
    }
    return Concern::First;
}

constexpr char kProfilePath[] = "/api/account/management/profile";
constexpr char kPasswordChangePath[] = "/api/account/management/password/change";
constexpr char kUsernameField[] = "username";
constexpr char kEmailVerifiedField[] = "email_verified";
constexpr char kSentrelActiveField[] = "sentrel_active";
constexpr char kOkField[] = "ok";
constexpr int kIconSize = 22;

// Only a JSON true counts. A missing key, null, the number 1 and the string "true" all read as
// false, so an unclear answer shows an address as unverified and a token as not bound.
bool isTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

QLabel* iconLabel(const char* symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setPixmap(
        symbolPixmap(QLatin1String(symbol), parent->palette().color(QPalette::WindowText), kIconSize));
    // The box is 22 + 8 = 30 units square, which leaves 4 around the centred symbol.
    label->setFixedSize(kIconSize + 8, kIconSize + 8);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    markAsCard(frame);
    return frame;
}

QPushButton* cardRow(const char* objectName, const char* trailingSymbol, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QLatin1String(objectName));
    row->setFlat(true);
    row->setMinimumHeight(44);
    row->setCursor(Qt::PointingHandCursor);
    row->setLayoutDirection(Qt::RightToLeft);  // the symbol trails the label
    row->setIcon(
        symbolIcon(QLatin1String(trailingSymbol), parent->palette().color(QPalette::WindowText), 18));
    row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    return row;
}

QLineEdit* secretInput(const char* objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setEchoMode(QLineEdit::Password);
    // Password echo only hides the characters on screen; these hints ask input methods not to
    // predict or capitalise, and mark the text as sensitive.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                               Qt::ImhNoAutoUppercase);
    field->setMinimumHeight(34);
    return field;
}

}  // namespace

AccountManagementScreen::AccountManagementScreen(AccountScreenServices services, QWidget* parent)
    : AccountPage(std::move(services), parent) {
    setObjectName(QStringLiteral("accountManagementScreen"));
    build();
    retext();
    refresh();
}

AccountManagementScreen::~AccountManagementScreen() = default;

void AccountManagementScreen::build() {
    QVBoxLayout* column = buildFrame("accountScroll", 12);
    QWidget* body = column->parentWidget();

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("accountLoading"));
    // A range of 0 to 0 makes Qt show a busy indicator, as the length of a request is unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_error = new QLabel(body);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("accountError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markErrorLine(m_error);
    column->addWidget(m_progress);
    column->addWidget(m_error);

    m_profileSection = new QWidget(body);
    m_profileSection->setObjectName(QStringLiteral("accountProfile"));
    auto* section = new QVBoxLayout(m_profileSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(12);

    auto* profileCard = card(m_profileSection);
    auto* grid = new QGridLayout(profileCard);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    // The label pointers are passed by reference so that the helper fills the members. Each entry
    // takes two grid rows, with the icon spanning both: entry 2 puts its title in row 4 and its
    // caption in row 5.
    const auto addRow = [&](int row, QLabel*& icon, const char* symbol, QLabel*& title, QLabel*& caption,
                            const char* titleName, const char* captionName) {
        icon = iconLabel(symbol, profileCard);
        title = new QLabel(profileCard);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QLatin1String(titleName));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        caption = new QLabel(profileCard);
        caption->setTextFormat(Qt::PlainText);
        caption->setObjectName(QLatin1String(captionName));
        grid->addWidget(icon, row * 2, 0, 2, 1);
        grid->addWidget(title, row * 2, 1);
        grid->addWidget(caption, row * 2 + 1, 1);
    };
    addRow(0, m_personIcon, "person.crop.circle", m_username, m_usernameCaption, "accountUsername",
           "accountUsernameCaption");
    addRow(1, m_emailIcon, "envelope", m_emailTitle, m_emailState, "accountEmailTitle", "accountEmailState");
    addRow(2, m_shieldIcon, "shield", m_tokenTitle, m_tokenState, "accountTokenTitle", "accountTokenState");
    grid->setColumnStretch(1, 1);
    section->addWidget(profileCard);

    // Each action sits in a card of its own inside m_profileSection, so it disappears with the
    // profile when none is held.
    const auto addRowCard = [&](const char* objectName, const char* trailingSymbol) {
        auto* rowCard = card(m_profileSection);
        auto* rows = new QVBoxLayout(rowCard);
        rows->setContentsMargins(2, 2, 2, 2);
        QPushButton* row = cardRow(objectName, trailingSymbol, rowCard);
        rows->addWidget(row);
        section->addWidget(rowCard);
        return row;
    };
    m_changePassword = addRowCard("accountChangePassword", "chevron.forward");
    m_requestDeletion = addRowCard("accountRequestDeletion", "arrow.up.forward.square");

    column->addWidget(m_profileSection);
    // Outside the profile: a session whose profile cannot be read must still be left.
    m_signOut = new QPushButton(body);
    m_signOut->setObjectName(QStringLiteral("accountSignOut"));
    m_signOut->setMinimumHeight(40);
    setLabelledIcon(m_signOut,
                    symbolIcon(QStringLiteral("rectangle.portrait.and.arrow.right"),
                               palette().color(QPalette::WindowText), 18),
                    18);
    column->addWidget(m_signOut);
    m_signIn = new QPushButton(body);
    m_signIn->setObjectName(QStringLiteral("accountSignIn"));
    m_signIn->setMinimumHeight(40);
    column->addWidget(m_signIn);
    column->addStretch(1);

    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("accountRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(
        symbolIcon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::WindowText), 20));
    m_titleBar->addAction(m_refresh);

    connect(m_refresh, &QToolButton::clicked, this,
            [this] { toolkit::runDetached(load(), lcAuth, "loading the profile"); });
    connect(m_changePassword, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(changePassword(), lcAuth, "changing the password"); });
    connect(m_requestDeletion, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(openAccountDeletion(), lcAuth, "opening account deletion"); });
    connect(m_signOut, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(signOut(), lcAuth, "signing out"); });
    // Signing in needs no path of its own: load() finds no session and opens the login page
    // itself.
    connect(m_signIn, &QPushButton::clicked, this,
            [this] { toolkit::runDetached(load(), lcAuth, "loading the profile"); });
}

void AccountManagementScreen::retext() {
    m_titleBar->setTitle(text("account_management"));
    m_refresh->setToolTip(text("retry"));
    m_refresh->setAccessibleName(text("retry"));
    m_progress->setAccessibleName(text("public_loading"));
    m_usernameCaption->setText(text("account_label"));
    m_emailTitle->setText(text("register_email"));
    m_tokenTitle->setText(text("token"));
    m_changePassword->setText(text("change_password"));
    m_changePassword->setAccessibleName(text("change_password"));
    m_requestDeletion->setText(text("request_account_deletion"));
    m_requestDeletion->setAccessibleName(text("request_account_deletion"));
    m_signOut->setText(text("account_sign_out"));
    m_signOut->setAccessibleName(text("account_sign_out"));
    m_signIn->setText(text("sign_in"));
    m_signIn->setAccessibleName(text("sign_in"));
    // Needed after the captions change: refresh() composes the accessible names from them and
    // translates the state texts.
    refresh();
}

bool AccountManagementScreen::event(QEvent* event) {
    const bool handled = AccountPage::event(event);
    // Show events repeat whenever the page is hidden and shown again; the flag lets only the first
    // start a load, and later loads are left to the buttons.
    if (event->type() == QEvent::Show && !m_loadStarted) {
        m_loadStarted = true;
        // After the first frame has been drawn.
        QTimer::singleShot(0, this, [this] { toolkit::runDetached(load(), lcAuth, "loading the profile"); });
    }
    return handled;
}

void AccountManagementScreen::refresh() {
    m_progress->setVisible(m_loading);
    // The error text is its own flag: setError({}) hides the line.
    m_error->setVisible(!m_error->text().isEmpty());
    m_profileSection->setVisible(m_profile.has_value());
    m_signOut->setVisible(m_signedIn);
    m_signOut->setEnabled(!m_loading);
    // Both flags are needed: the button appears once load() has found that the service ended the
    // session, and goes when a session exists again.
    m_signIn->setVisible(!m_signedIn && m_sessionEnded);
    m_signIn->setEnabled(!m_loading);
    // Without a profile the section is hidden, so its old texts can stay until the next answer
    // overwrites them.
    if (!m_profile) {
        return;
    }
    const QJsonValue username = m_profile->value(QLatin1String(kUsernameField));
    m_username->setText(username.isString() ? username.toString() : QString());
    m_emailState->setText(text(isTrue(m_profile->value(QLatin1String(kEmailVerifiedField)))
                                   ? "email_verified"
                                   : "email_unverified"));
    m_tokenState->setText(
        text(isTrue(m_profile->value(QLatin1String(kSentrelActiveField))) ? "bound" : "not_bound"));
    // Each detail is one stop for the keyboard and a reader: what it is, then its value; its
    // symbol is named as what it stands for.
    const struct {
        QLabel* icon;
        QLabel* stop;
        QString what;
        QString value;
    } details[] = {
        {m_personIcon, m_username, m_usernameCaption->text(), m_username->text()},
        {m_emailIcon, m_emailTitle, m_emailTitle->text(), m_emailState->text()},
        {m_shieldIcon, m_tokenTitle, m_tokenTitle->text(), m_tokenState->text()},
    };
    // The array copied the label texts, so it has to be built after they are set above. The border
    // keeps its two pixels and is merely transparent without focus, so gaining focus does not move
    // the text. Setting the style on each refresh with a profile also picks up the current theme's
    // focus colour.
    for (const auto& detail : details) {
        detail.icon->setAccessibleName(detail.what);
        detail.stop->setFocusPolicy(Qt::TabFocus);
        detail.stop->setStyleSheet(
            QStringLiteral("QLabel { border: 2px solid transparent; border-radius: 4px; }"
                           " QLabel:focus { border-color: %1; }")
                .arg(currentVeltoraTheme().focusRing.name(QColor::HexArgb)));
        detail.stop->setAccessibleName(detail.what + QStringLiteral(": ") + detail.value);
    }
}

void AccountManagementScreen::setLoading(bool loading) {
    m_loading = loading;
    refresh();
}

void AccountManagementScreen::setError(const QString& message) {
    m_error->setText(message);
    m_error->setAccessibleName(message);
    refresh();
}

QString AccountManagementScreen::errorLine() const {
    return m_error->text();
}

void AccountManagementScreen::message(const QString& text) {
    showNotice(this, text);
}

// Only asks; it neither renews the session nor touches m_profile, which lets load() call it twice
// and treat a failure differently each time.
toolkit::ObjectTask<QJsonObject> AccountManagementScreen::requestProfile() {
    auto call = m_services.api->get(m_services.environment->accountUrl(QLatin1String(kProfilePath)),
                                    Authenticated::Yes);
    co_return co_await std::move(call);
}

// Runs in stages: find or obtain a session, ask for the profile, renew the session once if the
// service demands authentication, then publish the answer. Exceptions from these stages end in the
// outer handlers, and loading is switched off again whether the load succeeds, fails or stops at
// the login page. Without the needed services it returns with nothing changed.
toolkit::ObjectTask<void> AccountManagementScreen::load() {
    if (!m_services.auth || !m_services.api || !m_services.environment) {
        co_return;
    }
    setLoading(true);
    setError({});
    try {
        auto asking = m_services.auth->hasSentrelSession();
        const bool signedIn = co_await std::move(asking);
        m_signedIn = signedIn;
        if (!signedIn) {
            bool signedInNow = false;
            // With no page navigator or login opener the user counts as not signed in, and the
            // load ends without an error.
            if (m_services.pages && m_services.openers.login) {
                QWidget* login = m_services.openers.login(m_services, {});
                auto shown = m_services.pages->push(login);
                const std::any result = co_await std::move(shown);
                // The pointer form of any_cast returns null for an empty or differently typed
                // result instead of throwing, so leaving the login page with anything but true
                // counts as no login.
                const bool* closedWithTrue = std::any_cast<bool>(&result);
                signedInNow = closedWithTrue && *closedWithTrue;
            }
            if (!signedInNow) {
                setLoading(false);
                co_return;
            }
            m_signedIn = true;
            m_sessionEnded = false;
        }
        std::optional<QJsonObject> answer;
        // The handler below only sets this flag because C++ forbids co_await inside a catch block;
        // the renewal and the second request happen after it.
        bool renew = false;
        try {
            auto first = requestProfile();
            answer = co_await std::move(first);
        } catch (const VeltoraApiException& error) {
            // Other codes go on to the outer handlers; only a demand for authentication leads to a
            // renewal.
            if (error.code() != QLatin1String(api_error_code::kAuthenticationRequired)) {
                throw;
            }
            renew = true;
        }
        if (renew) {
            auto refreshing = m_services.auth->refreshSentrelSession();
            co_await std::move(refreshing);
            // There is just one retry. A second demand for authentication is no longer caught by
            // the inner handler and ends up as an error on the page.
            auto second = requestProfile();
            answer = co_await std::move(second);
        }
        // Assigned only once a request has succeeded, so a failure on the way leaves the earlier
        // profile in place.
        m_profile = answer;
    } catch (const VeltoraApiException& error) {
        if (error.code() == QLatin1String(api_error_code::kRefreshTokenInvalid)) {
            // The service ended the session and the app has signed out: a raw code would leave the
            // user nowhere, and the profile is no longer theirs to see.
            m_profile.reset();
            // With both flags set this way refresh() swaps the sign-out button for the sign-in
            // button.
            m_signedIn = false;
            m_sessionEnded = true;
            setError(text("account_session_expired"));
        } else {
            // The profile shown before stays.
            setError(failureText(std::current_exception()));
        }
    } catch (...) {
        // The profile shown before stays.
        setError(failureText(std::current_exception()));
    }
    setLoading(false);
}

// Keeps asking until the user cancels or the service answers ok: true. Every round builds a new
// dialog from the texts kept outside the loop, checks the new password here, and only then sends
// it. A local or remote refusal sets problem and concern, which shape the next round's dialog.
toolkit::ObjectTask<void> AccountManagementScreen::changePassword() {
    if (!m_services.api || !m_services.environment) {
        co_return;
    }
    // Read once before the loop, so the code field and the totp_code sent with it agree in every
    // round, whatever happens to m_profile meanwhile.
    const bool tokenActive = m_profile && isTrue(m_profile->value(QLatin1String(kSentrelActiveField)));

    // What the user typed survives a refusal: the dialog comes back filled, with the reason in it.
    QString currentText;
    QString freshText;
    QString confirmationText;
    QString codeText;
    QString problem;
    Concern concern = Concern::First;
    for (;;) {
        auto* dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("changePasswordDialog"));
        dialog->setWindowTitle(text("change_password"));
        dialog->setMinimumWidth(380);
        auto* column = new QVBoxLayout(dialog);
        auto* heading = new QLabel(text("change_password"), dialog);
        heading->setTextFormat(Qt::PlainText);
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        heading->setFont(headingFont);
        column->addWidget(heading);
        const auto labelled = [&](QLineEdit* field, const char* key, const QString& typed) {
            auto* label = new QLabel(text(key), dialog);
            label->setTextFormat(Qt::PlainText);
            label->setBuddy(field);
            field->setAccessibleName(text(key));
            field->setText(typed);
            column->addWidget(label);
            column->addWidget(field);
        };
        auto* current = secretInput("changePasswordCurrent", dialog);
        auto* fresh = secretInput("changePasswordNew", dialog);
        auto* confirmation = secretInput("changePasswordConfirmation", dialog);
        labelled(current, "old_password", currentText);
        labelled(fresh, "new_password", freshText);
        labelled(confirmation, "register_confirm_password", confirmationText);
        // Stays null when no token is active; later uses of the pointer test for that.
        QLineEdit* code = nullptr;
        if (tokenActive) {
            code = new QLineEdit(dialog);
            code->setObjectName(QStringLiteral("changePasswordCode"));
            code->setMaxLength(6);
            code->setInputMethodHints(Qt::ImhDigitsOnly);
            labelled(code, "dynamic_code", codeText);
        }
        if (!problem.isEmpty()) {
            auto* reason = new WrappingLabel(problem, dialog);
            reason->setObjectName(QStringLiteral("changePasswordError"));
            reason->setTextFormat(Qt::PlainText);
            reason->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                                      .arg(currentVeltoraTheme().error.name(QColor::HexArgb)));
            reason->setAccessibleName(problem);
            column->addWidget(reason);
        }
        auto* buttons = new QDialogButtonBox(dialog);
        auto* cancel = buttons->addButton(text("cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("changePasswordCancel"));
        auto* proceed = buttons->addButton(text("continue_action"), QDialogButtonBox::AcceptRole);
        proceed->setObjectName(QStringLiteral("changePasswordContinue"));
        proceed->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        column->addWidget(buttons);
        // Typing starts in the field the refusal concerns, its text selected to be typed over.
        QLineEdit* wrong = concern == Concern::Fresh          ? fresh
                           : concern == Concern::Code && code ? code
                                                              : current;
        wrong->setFocus();
        // First means no field is marked wrong, as on the first opening, so text already typed is
        // left unselected.
        if (concern != Concern::First) {
            wrong->selectAll();
        }

        auto answering = openDialog(dialog);
        const int answer = co_await std::move(answering);
        // The inputs go with the dialog whatever follows; their texts are copied out first.
        currentText = current->text();
        freshText = fresh->text();
        confirmationText = confirmation->text();
        // The passwords are kept exactly as typed, spaces included; only the code is trimmed.
        codeText = code ? code->text().trimmed() : QString();
        dialog->deleteLater();
        if (answer != QDialog::Accepted) {
            co_return;
        }
        // Length is counted in code points: a character outside the basic plane, such as most
        // emoji, is one here though QString::size() gives two. Both checks run before anything is
        // sent, and either failure puts focus on the new password.
        if (freshText.toUcs4().size() < kMinimumPasswordLength || freshText != confirmationText) {
            problem = text("password_invalid");
            concern = Concern::Fresh;
            continue;
        }
        // Built anew for each attempt because sending moves it away.
        JsonPayload body{
            {QStringLiteral("old_password"), currentText},
            {QStringLiteral("new_password"), freshText},
            {QStringLiteral("password_confirmation"), confirmationText},
        };
        if (tokenActive) {
            body.append(QStringLiteral("totp_code"), codeText);
        }
        try {
            auto sending =
                m_services.api->post(m_services.environment->accountUrl(QLatin1String(kPasswordChangePath)),
                                     std::move(body), Authenticated::Yes);
            const QJsonObject result = co_await std::move(sending);
            // An answer without ok: true does not count as success even though the call raised
            // nothing; the dialog returns with a general message and no field singled out.
            if (isTrue(result.value(QLatin1String(kOkField)))) {
                message(text("password_changed"));
                co_return;
            }
            problem = text("account_service_unavailable");
            concern = Concern::First;
        } catch (...) {
            // However the change failed, the user is told and keeps what they typed; the old
            // password stays in force.
            problem = failureText(std::current_exception());
            // The handler only records what went wrong; the next dialog, with its co_await, opens
            // after the block has ended.
            concern = concernOf(std::current_exception());
        }
    }
}

// There are three outcomes. If logout() returns, the page closes. If it throws but
// hasSentrelSession() then answers false, the page closes just the same. If a session is left, or
// that question throws as well, the page stays and shows an error.
toolkit::ObjectTask<void> AccountManagementScreen::signOut() {
    if (!m_services.auth) {
        co_return;
    }
    setLoading(true);
    bool done = false;
    // Keeps the exception past its catch block, since the follow-up question needs co_await and
    // the message is chosen at the very end.
    std::exception_ptr failure;
    try {
        auto leaving = m_services.auth->logout();
        co_await std::move(leaving);
        done = true;
    } catch (...) {
        // The stored session is removed even when the service call fails; what counts is
        // whether one is left.
        done = false;
        failure = std::current_exception();
    }
    if (!done) {
        try {
            auto asking = m_services.auth->hasSentrelSession();
            done = !(co_await std::move(asking));
        } catch (...) {
            // The question failed too: the sign-out cannot be confirmed.
            done = false;
        }
    }
    if (done) {
        m_signedIn = false;
        // Loading is not switched off on this path, so the sign-out button stays disabled while
        // the page closes.
        PageNavigator::close(this);
        co_return;
    }
    // This point is reached only after logout() threw, so failure holds an exception for the
    // choice of message.
    setLoading(false);
    // A session this computer could not remove is its fault, not the service's.
    setError(text(localFaultMessageKey(failure).value_or(QStringLiteral("account_service_unavailable"))));
}

// The router turns the screen's locale into the address at the moment of the click, so a language
// change is followed. The sign-on made from the auth service is passed along with it.
toolkit::ObjectTask<void> AccountManagementScreen::openAccountDeletion() {
    if (!m_services.website) {
        co_return;
    }
    const QUrl address =
        WebsiteLocaleRouter::shared().route(screenLocale(this, m_services), WebsiteRouteKey::accountDeletion);
    auto opening = m_services.website->open(this, address, webSignOn(m_services.auth));
    co_await std::move(opening);
}

}  // namespace veltora
