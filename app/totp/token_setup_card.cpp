/*
 * Builds a card once in its constructor and fills it from the token screen's state in render().
 * The constructor sets up widgets and wiring but no text, so the card says nothing until render()
 * has run. Clicks leave as signals for the owner to act on. The card remembers two things between
 * renders: whether the main button means signing in, and the colour its unlink icon was last drawn
 * in.
 */
#include "app/totp/token_setup_card.h"

#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "app/totp/token_screen_state.h"
#include "app/totp/token_view_parts.h"
#include "symbols/system_symbol.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltora {

using namespace token_view;

namespace {

constexpr char kSessionExpired[] = "account_session_expired";
constexpr char kInitializing[] = "initializing_security_device";
constexpr char kSecretUnreadable[] = "token_secret_invalid";

// The symbol set has no "unlink"; the icon font's own glyph for it is drawn directly.
QIcon unlinkIcon(qreal ratio) {
    // The pixmap is sized in device pixels but painted in 20 by 20 logical units: at a ratio of
    // 1.5 it holds 30 by 30 pixels. The ratio has to be set before the painter opens, or the glyph
    // comes out at the wrong scale.
    QPixmap pixmap(QSize(20, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(symbolFont(20));
    painter.setPen(currentVeltoraTheme().primary);
    painter.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("link_off"));
    return QIcon(pixmap);
}

}  // namespace

// Compares message keys exactly, not translated text. Another outcome that needs the two links has
// to be added here, because render() hides them for any other key.
bool TokenSetupCard::offersWebsiteLinks(const QString& messageKey) {
    return messageKey == QLatin1String("device_replacement_required") ||
           messageKey == QLatin1String("device_key_revoked") ||
           messageKey == QLatin1String("cross_account_device_binding_forbidden");
}

TokenSetupCard::TokenSetupCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("setupCard"));
    // The visible frame is an inner card; this widget is a bare holder around it with no margins.
    auto* styled = newCard(QStringLiteral("setupCardFrame"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(styled);

    auto* column = new QVBoxLayout(styled);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(newSymbol(QStringLiteral("checkmark.shield"), 44, styled), 0, Qt::AlignHCenter);
    m_title = newText(QStringLiteral("setupTitle"), styled, 3, true);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_message = newText(QStringLiteral("setupMessageLabel"), styled);
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    m_reference = newText(QStringLiteral("setupReferenceLabel"), styled, -2);
    m_reference->setAlignment(Qt::AlignCenter);
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_reference);

    m_main = newButton(QStringLiteral("setupMainButton"), QStringLiteral("arrow.clockwise"),
                       ButtonKind::Primary, styled);
    column->addWidget(m_main);
    m_manage = newButton(QStringLiteral("manageSecurityDevicesLink"),
                         QStringLiteral("arrow.up.forward.square"), ButtonKind::Text, styled);
    column->addWidget(m_manage, 0, Qt::AlignHCenter);
    // Created without a symbol name, so the shared symbol painting and restyle() pass over this
    // button; render() supplies its icon.
    m_unbind = newButton(QStringLiteral("emergencyUnbindLink"), QString(), ButtonKind::Text, styled);
    column->addWidget(m_unbind, 0, Qt::AlignHCenter);

    // One button serves two actions. The choice is read at click time, so it follows the latest
    // render() without reconnecting.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_signInAgain) {
            emit signInAgainRequested();
        } else {
            emit retrySetupRequested();
        }
    });
    connect(m_manage, &QPushButton::clicked, this, &TokenSetupCard::manageDevicesRequested);
    connect(m_unbind, &QPushButton::clicked, this, &TokenSetupCard::emergencyUnbindRequested);
}

void TokenSetupCard::render(const TokenScreenState& state, const AppLocale& locale) {
    const AppStrings strings(locale);
    m_title->setText(strings.text(state.signedIn ? QStringLiteral("account_signed_in")
                                                 : QStringLiteral("existing_account_login")));
    // A setup message takes precedence over an unreadable secret, and with neither the card reads
    // as still initializing.
    const QString key = state.setupMessageKey.value_or(
        QString::fromLatin1(state.secretUnreadable ? kSecretUnreadable : kInitializing));
    m_message->setText(strings.text(key));
    // The text is emptied as well as hidden, so an old reference does not linger in the label.
    m_reference->setVisible(state.setupErrorReference.has_value());
    m_reference->setText(state.setupErrorReference ? strings.text(QStringLiteral("setup_error_reference")) +
                                                         QStringLiteral(": ") + *state.setupErrorReference
                                                   : QString());

    // Setting the device up again needs a session: without one the way out is signing in.
    m_signInAgain = state.setupMessageKey == QLatin1String(kSessionExpired) || !state.signedIn;
    // The label and symbol follow the same flag as the click. An expired-session message asks for
    // a new sign-in even while signedIn is still true.
    setControlText(m_main, strings.text(m_signInAgain ? QStringLiteral("sign_in_again")
                                                      : QStringLiteral("retry_device_setup")));
    setButtonSymbol(m_main,
                    m_signInAgain ? QStringLiteral("person.badge.key") : QStringLiteral("arrow.clockwise"));
    m_main->setEnabled(!state.busy);

    // The check for a key comes first because the dereference needs one; no message means no
    // links.
    const bool links = state.setupMessageKey && offersWebsiteLinks(*state.setupMessageKey);
    m_manage->setVisible(links);
    m_unbind->setVisible(links);
    setControlText(m_manage, strings.text(QStringLiteral("manage_security_devices")));
    setControlText(m_unbind, strings.text(QStringLiteral("emergency_unbind")));
    // The stored colour starts out invalid, so the first render draws the icon; later ones redraw
    // it only when the theme's primary colour has changed.
    if (m_unlinkColour != currentVeltoraTheme().primary) {
        m_unlinkColour = currentVeltoraTheme().primary;
        m_unbind->setIcon(unlinkIcon(devicePixelRatioF()));
    }
}

}  // namespace veltora
