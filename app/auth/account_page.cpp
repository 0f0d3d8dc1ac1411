#include "app/auth/account_page.h"

#include "app/core/network/veltora_api_exception.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_duo_scaffold.h"
#include "app/design_system/token_title_bar.h"
#include "app/localization/app_strings.h"
#include "app/totp/local_fault_message_key.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kContentMaxWidth = 640;

// What every account page says for the service's answers; anything not listed is the general
// "temporarily unavailable".
constexpr AccountPage::ErrorWording kSharedWording[] = {
    {api_error_code::kNetworkUnavailable, "network_error"},
    {"rate_limited", "login_rate_limited"},
    {api_error_code::kRefreshTokenInvalid, "account_session_expired"},
    {api_error_code::kAuthenticationRequired, "account_session_expired"},
    {"invalid_credentials", "current_password_incorrect"},
    {"app_login_otp_invalid", "login_otp_invalid"},
    {"otp_invalid", "login_otp_invalid"},
    {"totp_invalid", "login_otp_invalid"},
    {"app_login_otp_locked", "login_otp_locked"},
    {"username_taken", "register_username_taken"},
    {"email_taken", "register_email_taken"},
    {"username_invalid", "registration_form_invalid"},
    {"email_invalid", "registration_form_invalid"},
    {"password_invalid", "password_invalid"},
    {"password_confirmation_mismatch", "password_invalid"},
    {"region_invalid", "registration_form_invalid"},
    {"region_mismatch", "registration_form_invalid"},
    {"city_required", "registration_form_invalid"},
    {"age_band_invalid", "registration_form_invalid"},
    {"identity_required", "registration_form_invalid"},
    {"identity_invalid", "registration_form_invalid"},
    {"identity_underage", "registration_form_invalid"},
    {"policy_view_required", "policy_view_required"},
    {"policy_wait_required", "policy_view_required"},
    {"policy_version_mismatch", "policy_version_mismatch"},
    {"policy_challenge_invalid", "register_start_again"},
    {"policy_challenge_required", "register_start_again"},
    {"email_verification_invalid", "register_start_again"},
    {"request_id_reused", "register_start_again"},
    {"turnstile_invalid", "turnstile_unavailable"},
};

const char* wordingFor(const QString& code, std::span<const AccountPage::ErrorWording> table) {
    for (const auto& row : table) {
        if (code == QLatin1String(row.code)) {
            return row.key;
        }
    }
    return nullptr;
}

}  // namespace

AccountPage::AccountPage(AccountScreenServices services, QWidget* parent)
    : PushedPage(parent), m_services(std::move(services)) {}

AccountPage::~AccountPage() = default;

QVBoxLayout* AccountPage::buildFrame(const char* scrollName, int spacing) {
    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(body);
    content->setMaximumWidth(kContentMaxWidth);
    centring->addStretch(1);
    centring->addWidget(content, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 12, 28, 28);
    column->setSpacing(spacing);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(scrollName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);

    m_titleBar = new TokenTitleBar(QString());
    auto* scaffold = new TokenDuoScaffold(m_titleBar, scroll, this);
    connect(scaffold, &TokenDuoScaffold::backRequested, this, [this] { PageNavigator::close(this); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    return column;
}

QString AccountPage::text(const char* key) const {
    return text(QLatin1String(key));
}

QString AccountPage::text(const QString& key) const {
    return AppStrings::text(screenLocale(this, m_services), key);
}

QString AccountPage::failureText(std::exception_ptr failure, std::span<const ErrorWording> ownWording) const {
    try {
        std::rethrow_exception(failure);
    } catch (const VeltoraApiException& error) {
        const char* key = wordingFor(error.code(), ownWording);
        if (!key) {
            key = wordingFor(error.code(), kSharedWording);
        }
        QString line = text(key ? key : "account_service_unavailable");
        if (!error.errorReference().isEmpty()) {
            line += QLatin1Char('\n') + text("setup_error_reference") + QStringLiteral(": ") +
                    error.errorReference();
        }
        return line;
    } catch (...) {
        // A fault of this computer is named for what it is; time-outs, human-check failures and
        // anything else that is not the service's own answer read the same to the user.
        return text(localFaultMessageKey(failure).value_or(QStringLiteral("network_error")));
    }
}

}  // namespace veltora
