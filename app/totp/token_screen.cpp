/*
 * Shows the token page as a stack of views and keeps it in step with a TokenScreenController,
 * which owns the state. Button presses start controller tasks or open website pages; the
 * controller's changed signal leads to render(), which rewrites every view, while codeChanged
 * leads to renderCode(), which touches the ring alone. The views are built first, then the
 * controller, since render() needs both. Show, hide and window-state events tell the controller
 * whether the code can be seen, and the coroutines at the end open the login page and the dialogs
 * and return their answers.
 */
#include "app/totp/token_screen.h"

#include "app/auth/auth_repository.h"
#include "app/auth/auth_web_sign_on.h"
#include "app/core/logging/app_log.h"
#include "app/core/navigation/website_locale_router.h"
#include "app/core/navigation/website_navigator.h"
#include "app/design_system/notice.h"
#include "app/design_system/open_dialog.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/pull_to_refresh_area.h"
#include "app/design_system/token_brand_header.h"
#include "app/localization/app_strings.h"
#include "app/totp/binding_input_dialog.h"
#include "app/totp/clipboard_copy.h"
#include "app/totp/masked_account_name.h"
#include "app/totp/server_time_note.h"
#include "app/totp/token_binding_card.h"
#include "app/totp/token_biometric_card.h"
#include "app/totp/token_code_ring.h"
#include "app/totp/token_privacy_footer.h"
#include "app/totp/token_setup_card.h"
#include "app/totp/token_view_parts.h"
#include "toolkit/detached_task.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace veltora {

using namespace token_view;

namespace {

constexpr int kColumnWidth = 640;

// Centres a column of at most kColumnWidth in `content` and returns the column's layout.
QVBoxLayout* centredColumn(QWidget* content) {
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 12, 24, 24);
    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("viewColumn"));
    column->setMaximumWidth(kColumnWidth);
    // The column has the only non-zero stretch, so it takes the width first; past its maximum the
    // two side stretches share the rest. In a content 900 wide the margins leave 852, the column
    // takes 640 and about 106 remains on each side.
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return layout;
}

QString text(const AppLocale& locale, const char* key) {
    return AppStrings::text(locale, QString::fromLatin1(key));
}

}  // namespace

TokenScreen::TokenScreen(TokenScreenServices services, AccountScreenServices account, AppLocale locale,
                         bool active, std::function<void(AppLocale)> onLocaleChanged,
                         TokenScreenOptions options, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_account(std::move(account))
    , m_onLocaleChanged(std::move(onLocaleChanged))
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("tokenScreen"));
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("tokenViews"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // The slot is the enum's numeric value, so the order of these lines does not matter, but a new
    // TokenView needs its own view here. The click handlers made inside use m_controller only when
    // they run, which is why the views can be built before it exists.
    m_views[static_cast<size_t>(TokenView::SignedOut)] = buildSignedOutView();
    m_views[static_cast<size_t>(TokenView::Waiting)] = buildWaitingView();
    m_views[static_cast<size_t>(TokenView::Setup)] = buildSetupView();
    m_views[static_cast<size_t>(TokenView::Code)] = buildCodeView();
    m_views[static_cast<size_t>(TokenView::Locked)] = buildLockedView();
    m_neutralView = buildNeutralView();
    m_stack->addWidget(m_neutralView);
    // The neutral view is in front until the controller reports a loaded state, so neither a
    // sign-in button nor a lock flashes up first.
    m_stack->setCurrentWidget(m_neutralView);
    for (QWidget* view : m_views) {
        m_stack->addWidget(view);
    }

    // The screen hands itself to the controller as well as being its parent. The controller must
    // exist before render(), which reads the state and the locale from it.
    m_controller =
        new TokenScreenController(m_services, *this, std::move(locale), active, m_options.timing, this);
    connect(m_controller, &TokenScreenController::changed, this, &TokenScreen::render);
    connect(m_controller, &TokenScreenController::codeChanged, this, &TokenScreen::renderCode);
    // The first render fills in texts and visibility from the initial state; start() comes after
    // the signals are connected, so no change it reports is missed.
    render();
    m_controller->start();
}

TokenScreen::~TokenScreen() = default;

void TokenScreen::setShellInputs(const ShellInputs& inputs) {
    // Compared before setInputs(), because afterwards the controller may already hold the new
    // locale and the two would look equal. A change of the active flag alone causes no render
    // here.
    const bool relocalized = !(inputs.locale == m_controller->locale());
    m_controller->setInputs(inputs.locale, inputs.active);
    if (relocalized) {
        render();
    }
}

TokenView TokenScreen::currentView() const {
    return m_controller->state().view();
}

// --- views -------------------------------------------------------------------------------------

TokenBrandHeader* TokenScreen::newHeader(QWidget* parent) {
    auto* header = new TokenBrandHeader(
        [this](AppLocale locale) {
            if (m_onLocaleChanged) {
                m_onLocaleChanged(locale);
            }
        },
        parent);
    // Each view has a header of its own, and the list lets render() retext them all, hidden ones
    // included. Binding cards, footers, notices and busy indicators are gathered the same way.
    m_headers.append(header);
    return header;
}

TokenBindingCard* TokenScreen::newBindingCard(QWidget* parent) {
    auto* card = new TokenBindingCard(parent);
    connect(card, &TokenBindingCard::copyRequested, this, &TokenScreen::copyBindingCode);
    connect(card, &TokenBindingCard::bindRequested, this, [this] {
        // The slot returns at once and the task runs on by itself; its outcome reaches the screen
        // through the controller's state and signals. The other buttons that start controller
        // tasks work alike.
        toolkit::runDetached(m_controller->bindCurrentDevice(), lcTotp, "binding this device");
    });
    m_bindingCards.append(card);
    return card;
}

TokenPrivacyFooter* TokenScreen::newFooter(QWidget* parent) {
    auto* footer = new TokenPrivacyFooter(parent);
    connect(footer, &TokenPrivacyFooter::linkChosen, this, &TokenScreen::openWebsite);
    m_footers.append(footer);
    return footer;
}

// The waiting view and the code view each get one of these, so the label and the button are kept
// in lists and render() updates both copies together.
QWidget* TokenScreen::newKeptBindingNotice(QWidget* parent) {
    auto* kept = new QWidget(parent);
    kept->setObjectName(QStringLiteral("keptBinding"));
    auto* column = new QVBoxLayout(kept);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* notice = newText(QStringLiteral("keptBindingNotice"), kept, -1);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    m_keptBindingNotices.append(notice);
    column->addWidget(notice);
    // Taking the token off this computer: asked for, never done by itself.
    QPushButton* action =
        newButton(QStringLiteral("keptBindingAction"), QStringLiteral("trash"), ButtonKind::Secondary, kept);
    connect(action, &QPushButton::clicked, this, [this] {
        // The state is read at the click, not when the button was made, so one button serves both
        // cases. Another account's binding is tested first, in the same order as the label and
        // symbol in render(); with neither flag set the click does nothing.
        const TokenScreenState& state = m_controller->state();
        if (state.otherAccountBinding) {
            toolkit::runDetached(m_controller->replaceOtherAccountsToken(), lcTotp, "replacing the token");
        } else if (state.unrecognisedBinding) {
            toolkit::runDetached(m_controller->removeUnrecognisedToken(), lcTotp, "removing the token");
        }
    });
    m_keptBindingActions.append(action);
    column->addWidget(action, 0, Qt::AlignHCenter);
    return kept;
}

// Wraps the content so that pulling it down refreshes the binding. The signed-out, waiting, setup
// and code views pass through here; the locked and neutral views do not and cannot be pulled.
PullToRefreshArea* TokenScreen::scrollingView(const QString& objectName, QWidget* content) {
    auto* area = new PullToRefreshArea(content, this);
    area->setObjectName(objectName);
    connect(area, &PullToRefreshArea::refreshRequested, this,
            [this, area] { toolkit::runDetached(pullToRefresh(area), lcTotp, "refreshing the token"); });
    return area;
}

toolkit::ObjectTask<void> TokenScreen::pullToRefresh(PullToRefreshArea* area) {
    // The area can be destroyed while the refresh is awaited. The guarded pointer then reads null,
    // and the coroutine ends without touching it.
    QPointer<PullToRefreshArea> shown(area);
    // Signed out there is no binding to refresh: a wheel turned up at the top is no request, and
    // its failure no notice.
    if (currentView() == TokenView::SignedOut) {
        co_return;
    }
    // The indicator goes on only after the signed-out check, so the early return leaves none
    // running.
    area->setRefreshing(true);
    auto refreshing = m_controller->refreshBinding();
    co_await std::move(refreshing);
    if (!shown) {
        co_return;
    }
    shown->setRefreshing(false);
}

QWidget* TokenScreen::buildSignedOutView() {
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content);
    column->addWidget(newHeader(content));
    column->addSpacing(12);
    column->addWidget(newSymbol(QStringLiteral("shield"), 64, content), 0, Qt::AlignHCenter);
    m_signedOutTitle = newText(QStringLiteral("signedOutTitle"), content, 6, true);
    m_signedOutTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_signedOutTitle);
    m_signedOutBody = newText(QStringLiteral("signedOutBody"), content);
    m_signedOutBody->setAlignment(Qt::AlignCenter);
    column->addWidget(m_signedOutBody);
    m_sessionEndedNotice = newText(QStringLiteral("sessionEndedNotice"), content);
    m_sessionEndedNotice->setAlignment(Qt::AlignCenter);
    column->addWidget(m_sessionEndedNotice);
    m_signIn = newButton(QStringLiteral("signInButton"), QStringLiteral("person.badge.key"),
                         ButtonKind::Primary, content);
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(m_controller->loginAndBootstrap(), lcTotp, "signing in for the token");
    });
    column->addWidget(m_signIn);
    QProgressBar* busy = newBusyIndicator(content);
    // Registered indicators follow state.busy in render(). The one in the locked view stays out of
    // this list because it follows unlockPrompted instead.
    m_busyIndicators.append(busy);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(newFooter(content));
    return scrollingView(QStringLiteral("signedOutView"), content);
}

// Built for a device whose binding is not finished. The link to the security devices page and the
// set-up advice with Retry are both created here, and render() shows one or the other depending on
// whether a binding code exists.
QWidget* TokenScreen::buildWaitingView() {
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content);
    column->addWidget(newHeader(content));

    QFrame* waiting = newCard(QStringLiteral("waitingCard"), content);
    auto* row = new QHBoxLayout(waiting);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(14);
    row->addWidget(newSymbol(QStringLiteral("hourglass"), 32, waiting), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_waitingTitle = newText(QStringLiteral("waitingTitle"), waiting, 2, true);
    m_waitingBody = newText(QStringLiteral("waitingBody"), waiting);
    texts->addWidget(m_waitingTitle);
    texts->addWidget(m_waitingBody);
    row->addLayout(texts, 1);
    column->addWidget(waiting);
    column->addWidget(newKeptBindingNotice(content));

    column->addWidget(newBindingCard(content));
    // "Use this code in VELTORA Account Center": the way there, signed in.
    m_openSecurityDevices =
        newButton(QStringLiteral("openSecurityDevicesLink"), QString(), ButtonKind::Text, content);
    connect(m_openSecurityDevices, &QPushButton::clicked, this,
            [this] { openWebsite(WebsiteRouteKey::securityDevices); });
    column->addWidget(m_openSecurityDevices, 0, Qt::AlignHCenter);
    m_setupNeeded = newText(QStringLiteral("setupNeededLabel"), content, -1);
    m_setupNeeded->setAlignment(Qt::AlignCenter);
    column->addWidget(m_setupNeeded);
    m_retrySetup = newButton(QStringLiteral("retrySetupButton"), QStringLiteral("arrow.clockwise"),
                             ButtonKind::Primary, content);
    connect(m_retrySetup, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(m_controller->bootstrapSignedInDevice(), lcTotp, "setting up the device");
    });
    column->addWidget(m_retrySetup);
    m_refreshStatus = newButton(QStringLiteral("refreshStatusButton"), QStringLiteral("arrow.clockwise"),
                                ButtonKind::Secondary, content);
    // This asks for the binding again without going through pullToRefresh(), so the pull indicator
    // stays off and the busy bar shows the progress.
    connect(m_refreshStatus, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(m_controller->refreshBinding(), lcTotp, "refreshing the binding");
    });
    column->addWidget(m_refreshStatus);
    QProgressBar* busy = newBusyIndicator(content);
    m_busyIndicators.append(busy);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(newFooter(content));
    return scrollingView(QStringLiteral("waitingView"), content);
}

QWidget* TokenScreen::buildSetupView() {
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content);
    column->addWidget(newHeader(content));
    m_setupCard = new TokenSetupCard(content);
    // The card only reports what was chosen. Retrying and signing in again become controller
    // tasks, while managing devices and emergency unbinding open website pages.
    connect(m_setupCard, &TokenSetupCard::retrySetupRequested, this, [this] {
        toolkit::runDetached(m_controller->bootstrapSignedInDevice(), lcTotp, "setting up the device");
    });
    connect(m_setupCard, &TokenSetupCard::signInAgainRequested, this, [this] {
        toolkit::runDetached(m_controller->loginAndBootstrap(), lcTotp, "signing in for the token");
    });
    connect(m_setupCard, &TokenSetupCard::manageDevicesRequested, this,
            [this] { openWebsite(WebsiteRouteKey::securityDevices); });
    connect(m_setupCard, &TokenSetupCard::emergencyUnbindRequested, this,
            [this] { openWebsite(WebsiteRouteKey::emergencyUnbind); });
    column->addWidget(m_setupCard);
    QProgressBar* busy = newBusyIndicator(content);
    m_busyIndicators.append(busy);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(newFooter(content));
    return scrollingView(QStringLiteral("setupView"), content);
}

QWidget* TokenScreen::buildCodeView() {
    auto* content = new QWidget;
    QVBoxLayout* column = centredColumn(content);
    column->addWidget(newHeader(content));

    QFrame* codeCard = newCard(QStringLiteral("codeCard"), content);
    auto* card = new QVBoxLayout(codeCard);
    card->setContentsMargins(20, 18, 20, 18);
    card->setSpacing(10);
    m_codeTitle = newText(QStringLiteral("codeTitle"), codeCard, 2, true);
    m_codeTitle->setAlignment(Qt::AlignCenter);
    card->addWidget(m_codeTitle);
    // The ring is filled by renderCode() alone, both on a full render and on each codeChanged
    // signal.
    m_ring = new TokenCodeRing(codeCard);
    card->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_offlineReady = newText(QStringLiteral("offlineReadyLabel"), codeCard, -1);
    m_offlineReady->setAlignment(Qt::AlignCenter);
    card->addWidget(m_offlineReady);
    m_timeWarning = newText(QStringLiteral("timeWarningLabel"), codeCard, -1);
    m_timeWarning->setAlignment(Qt::AlignCenter);
    card->addWidget(m_timeWarning);
    m_serverTime = newText(QStringLiteral("serverTimeLabel"), codeCard, -1);
    m_serverTime->setAlignment(Qt::AlignCenter);
    m_serverTime->setWordWrap(true);
    card->addWidget(m_serverTime);
    column->addWidget(codeCard);
    column->addWidget(newKeptBindingNotice(content));

    column->addWidget(newBindingCard(content));
    m_copyCode = newButton(QStringLiteral("copyCodeButton"), QStringLiteral("doc.on.doc"),
                           ButtonKind::Secondary, content);
    connect(m_copyCode, &QPushButton::clicked, this, &TokenScreen::copyCode);
    column->addWidget(m_copyCode);
    m_biometricCard = new TokenBiometricCard(content);
    // The switch passes on the wanted value; what the card shows afterwards comes from the state
    // at the next render.
    connect(m_biometricCard, &TokenBiometricCard::toggled, this, [this](bool enabled) {
        toolkit::runDetached(m_controller->setBiometricEnabled(enabled), lcTotp,
                             "switching biometric unlock");
    });
    column->addWidget(m_biometricCard);
    column->addStretch(1);
    column->addWidget(newFooter(content));
    return scrollingView(QStringLiteral("codeView"), content);
}

// Holds a header and nothing else, for the time before the state is loaded. It is kept outside
// m_views because no TokenView value stands for it.
QWidget* TokenScreen::buildNeutralView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("neutralView"));
    QVBoxLayout* column = centredColumn(view);
    column->addWidget(newHeader(view));
    column->addStretch(1);
    return view;
}

QWidget* TokenScreen::buildLockedView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("lockedView"));
    QVBoxLayout* column = centredColumn(view);
    column->addWidget(newHeader(view));
    column->addStretch(1);
    m_unlock =
        newButton(QStringLiteral("unlockButton"), QStringLiteral("touchid"), ButtonKind::Primary, view);
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(m_controller->unlockWithBiometrics(), lcTotp, "unlocking with biometrics");
    });
    column->addWidget(m_unlock, 0, Qt::AlignHCenter);
    m_continueWithout =
        newButton(QStringLiteral("continueWithoutBiometricsButton"), QString(), ButtonKind::Text, view);
    // Going on without biometrics is the same controller call as switching the setting off in the
    // biometric card, so it changes the setting and not just this one unlock.
    connect(m_continueWithout, &QPushButton::clicked, this, [this] {
        toolkit::runDetached(m_controller->setBiometricEnabled(false), lcTotp, "switching biometric unlock");
    });
    column->addWidget(m_continueWithout, 0, Qt::AlignHCenter);
    m_lockedProgress = newBusyIndicator(view);
    // Renamed after creation so that it can be told apart from the indicators that follow
    // state.busy.
    m_lockedProgress->setObjectName(QStringLiteral("lockedProgress"));
    column->addWidget(m_lockedProgress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// --- drawing -----------------------------------------------------------------------------------

void TokenScreen::render() {
    // Every view is updated, not just the one in front, so switching views never shows old
    // wording. It can be called at any time after the controller exists, and repeated calls with
    // the same state give the same result.
    const TokenScreenState& state = m_controller->state();
    const AppLocale& locale = m_controller->locale();
    const TokenView view = state.view();
    // Until the state is loaded its view() is not trusted for display and the neutral view stays
    // in front, whatever view() returns.
    m_stack->setCurrentWidget(state.loaded ? viewWidget(view) : m_neutralView);

    for (TokenBrandHeader* header : m_headers) {
        header->retext(locale);
    }
    for (TokenBindingCard* card : m_bindingCards) {
        card->render(state, locale);
    }
    for (TokenPrivacyFooter* footer : m_footers) {
        footer->retext(locale);
    }
    for (QProgressBar* busy : m_busyIndicators) {
        busy->setVisible(state.busy);
    }

    m_signedOutTitle->setText(text(locale, "existing_account_login"));
    // Only a sign-in button follows: registration is offered on the sign-in page.
    m_signedOutBody->setText(text(locale, "token_signed_out_intro"));
    m_sessionEndedNotice->setText(text(locale, "account_session_expired"));
    // The notice tells a session that ended apart from a plain signed-out state; the rest of the
    // view is the same for both.
    m_sessionEndedNotice->setVisible(state.sessionEnded);
    setControlText(m_signIn, text(locale, "sign_in"));
    m_signIn->setEnabled(!state.busy);

    m_waitingTitle->setText(text(locale, "waiting_binding"));
    m_waitingBody->setText(text(locale, "dynamic_after_binding"));
    m_setupNeeded->setText(text(locale, "binding_device_setup_needed"));
    setControlText(m_retrySetup, text(locale, "retry_device_setup"));
    // With a binding code in hand nothing is wrong: the set-up advice and Retry are for a
    // device that has none.
    const bool codeInHand = state.bindingCode.has_value();
    // The advice and Retry are the exact opposite of the link below: with a code such as one just
    // issued the link shows, without one the other two do.
    m_setupNeeded->setVisible(!codeInHand);
    m_retrySetup->setVisible(!codeInHand);
    m_openSecurityDevices->setVisible(codeInHand);
    setControlText(m_openSecurityDevices, text(locale, "manage_security_devices"));
    setControlText(m_refreshStatus, text(locale, "refresh_status"));
    m_retrySetup->setEnabled(!state.busy);
    m_refreshStatus->setEnabled(!state.busy);

    m_setupCard->render(state, locale);

    m_codeTitle->setText(text(locale, "dynamic_code"));
    // Drawn here too, so a full render does not have to wait for the next codeChanged signal to
    // fill the ring.
    renderCode();
    m_offlineReady->setText(text(locale, "offline_ready"));
    // A token kept for another account, or one not recognised, may be active as well, but the
    // reassuring line is withheld then because the kept-binding notice applies.
    m_offlineReady->setVisible(state.isActive() && !state.otherAccountBinding && !state.unrecognisedBinding);
    m_timeWarning->setText(text(locale, "time_warning"));
    // Once the codes follow the service's clock, the card says so instead of warning.
    m_timeWarning->setVisible(state.timeWarning && state.serverTimeOffsetSeconds == 0);
    m_serverTime->setText(serverTimeNote(locale, state.serverTimeOffsetSeconds));
    m_serverTime->setVisible(state.serverTimeOffsetSeconds != 0);
    const std::optional<QString> keptNotice = state.keptBindingNoticeKey();
    // Masked before it enters the notice, so the full account name is not put on the page. Without
    // a bound account the function gets an empty string.
    const QString owner = maskedAccountName(state.boundAccount.value_or(QString()));
    for (QLabel* notice : m_keptBindingNotices) {
        notice->setVisible(keptNotice.has_value());
        QString said = keptNotice ? AppStrings::text(locale, *keptNotice) : QString();
        // Only the notice about another account takes a name. Calling arg() on a text without a
        // place marker would change nothing and make Qt log a warning.
        if (state.otherAccountBinding) {
            said = said.arg(owner);
        }
        notice->setText(said);
    }
    // The notice can appear without the button: signed out, the text stays if there is one, but
    // replacing or removing the token is not offered.
    const bool removable = state.signedIn && (state.otherAccountBinding || state.unrecognisedBinding);
    for (QPushButton* action : m_keptBindingActions) {
        action->setVisible(removable);
        action->setEnabled(!state.busy);
        // Label and symbol use the same test as the click handler, so "replace" is never shown for
        // an action that removes. When neither flag is set the wording falls to "remove", but the
        // button is hidden then.
        setControlText(action, text(locale, state.otherAccountBinding ? "token_replace" : "token_remove"));
        setButtonSymbol(
            action, state.otherAccountBinding ? QStringLiteral("arrow.clockwise") : QStringLiteral("trash"));
    }
    setControlText(m_copyCode, text(locale, "copy"));
    // Heard beside "Copy binding code", a bare "Copy" does not say what it copies.
    if (const QString what = text(locale, "dynamic_code"); m_copyCode->accessibleDescription() != what) {
        m_copyCode->setAccessibleDescription(what);
    }
    m_biometricCard->render(state, locale);

    setControlText(m_unlock, text(locale, "unlock_token"));
    setControlText(m_continueWithout, text(locale, "continue_without_biometrics"));
    // Exactly one side is visible: the two buttons while an unlock is prompted, the progress bar
    // otherwise.
    m_unlock->setVisible(state.unlockPrompted);
    m_continueWithout->setVisible(state.unlockPrompted);
    m_lockedProgress->setVisible(!state.unlockPrompted);
}

// The tick's share of drawing: the ring and the code inside it, nothing else.
void TokenScreen::renderCode() {
    const std::optional<TotpSnapshot>& snapshot = m_controller->state().snapshot;
    // Without a snapshot the ring is left as it was. With 40 seconds remaining in a period of 60
    // the ring is two thirds filled.
    if (snapshot) {
        m_ring->setCode(snapshot->code(), snapshot->secondsRemaining(), m_services.totp->periodSeconds());
    }
}

// Nobody sees the code while another tab or a page on top hides this screen, or while its
// window is minimised (a window manager also sends a spontaneous hide then; a window minimised
// by the program itself only changes its state).
void TokenScreen::followVisibility() {
    // isVisible() is false as soon as any parent is hidden, which covers tabs and pages on top. It
    // stays true for a minimised window, so that is asked separately.
    m_controller->setShown(isVisible() && !window()->isMinimized());
}

void TokenScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen can be moved to another window between two shows. The filter then leaves the old
    // window and goes to the new one, so only the window that holds the screen is watched.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    followVisibility();
    // The exchange reads and clears the flag in one step, so one covering leads to one
    // coverLifted() call. It follows followVisibility(), so the controller already knows whether
    // the screen is shown.
    if (std::exchange(m_coveredByPage, false)) {
        m_controller->coverLifted();
    }
}

void TokenScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    const PageNavigator* pages = PageNavigator::of(this);
    // A depth above 0 means a page was pushed over this screen. A hide caused by a tab change
    // finds a depth of 0 and leaves the flag alone, so returning from the tab does not count as a
    // lifted cover.
    if (pages && pages->depth() > 0) {
        m_coveredByPage = true;
    }
    // Said outright rather than through followVisibility(), because a hide sent by the window
    // manager can arrive while isVisible() is still true.
    m_controller->setShown(false);
}

bool TokenScreen::eventFilter(QObject* watched, QEvent* event) {
    // Minimising changes the state of the top-level window and sends the event there, not to this
    // child, hence the filter. The event is only observed: the base class gets it next and the
    // window still handles it.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        followVisibility();
    }
    return QWidget::eventFilter(watched, event);
}

bool TokenScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        restyle(this);
        // A palette event can arrive while the constructor is still building views. There is no
        // controller yet, and render() would read through a null pointer.
        if (m_controller) {
            render();
        }
    }
    return handled;
}

// --- actions -----------------------------------------------------------------------------------

void TokenScreen::copyCode() {
    const std::optional<TotpSnapshot>& snapshot = m_controller->state().snapshot;
    if (!snapshot) {
        return;
    }
    // The clipboard gets the code as the snapshot holds it, without the blank the ring puts in for
    // reading: 123456, not "123 456". Without a snapshot nothing is copied and no notice appears.
    copyWithClearing(snapshot->code(), m_options.codeClipboardClear);
    confirmCopy("code_copied", m_options.codeClipboardClear);
}

void TokenScreen::confirmCopy(const char* messageKey, std::chrono::milliseconds clearAfter) {
    // Whole seconds, rounded down: 30000 ms is announced as 30 and 1500 ms as 1. Each caller
    // passes the same duration it gave to copyWithClearing(), so the notice matches the clearing.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clearAfter).count();
    showNotice(this, text(m_controller->locale(), messageKey).arg(seconds));
}

// Works like copyCode() but with its own clearing time, since the two codes are configured
// separately in the options.
void TokenScreen::copyBindingCode() {
    const std::optional<QString>& code = m_controller->state().bindingCode;
    if (!code) {
        return;
    }
    copyWithClearing(*code, m_options.bindingCodeClipboardClear);
    confirmCopy("binding_code_copied", m_options.bindingCodeClipboardClear);
}

void TokenScreen::openWebsite(WebsiteRouteKey key) {
    // Without a website navigator the links do nothing.
    if (!m_account.website) {
        return;
    }
    // The emergency-unbind page opens without the session; every other page signed in where one exists.
    WebSignOn signOn =
        key == WebsiteRouteKey::emergencyUnbind ? WebSignOn{} : webSignOn(m_services.authRepository);
    // The address depends on the locale at the moment of the click, so a language change needs no
    // new connections.
    const QUrl address = WebsiteLocaleRouter::shared().route(m_controller->locale(), key);
    toolkit::runDetached(m_account.website->open(this, address, std::move(signOn)), lcTotp,
                         "opening a website page");
}

// Takes a key into the string table, not finished text, and looks it up in the current locale.
void TokenScreen::showMessage(const QString& messageKey) {
    showNotice(this, AppStrings::text(m_controller->locale(), messageKey));
}

toolkit::ObjectTask<bool> TokenScreen::openLogin() {
    // A navigator given with the account services wins; otherwise the one around this screen is
    // used. With no navigator or no login opener the answer is false, the same as a login that was
    // given up.
    PageNavigator* pages = m_account.pages ? m_account.pages : PageNavigator::of(this);
    if (!pages || !m_account.openers.login) {
        co_return false;
    }
    QWidget* page = m_account.openers.login(m_account, {});
    auto pushed = pages->push(page);
    const std::any result = co_await std::move(pushed);
    // The pointer form of any_cast gives null for an empty result or another type instead of
    // throwing. A page closed without an answer therefore counts as not signed in, and only a bool
    // holding true returns true.
    const bool* signedIn = std::any_cast<bool>(&result);
    co_return signedIn&&* signedIn;
}

toolkit::ObjectTask<bool> TokenScreen::confirmRemoval(TokenRemoval removal, QString otherAccount) {
    const AppLocale locale = m_controller->locale();
    const bool other = removal == TokenRemoval::OtherAccount;
    const QString action = text(locale, other ? "token_replace" : "token_remove");
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("tokenRemovalDialog"));
    dialog->setWindowTitle(action);
    auto* column = new QVBoxLayout(dialog);
    QLabel* body = newText(QStringLiteral("tokenRemovalBody"), dialog);
    body->setWordWrap(true);
    const QString said = text(locale, other ? "token_replace_body" : "token_remove_body");
    // Only the text for another account has a place for the name; the plain removal text is used
    // as it is.
    body->setText(other ? said.arg(otherAccount) : said);
    column->addWidget(body);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* keep = buttons->addButton(text(locale, "cancel"), QDialogButtonBox::RejectRole);
    keep->setObjectName(QStringLiteral("tokenRemovalCancel"));
    // Keeping the token is what Enter does: removing it is the choice that must be made on purpose.
    keep->setDefault(true);
    QPushButton* remove = buttons->addButton(action, QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("tokenRemovalConfirm"));
    // An auto-default button becomes the default when it gets the focus, and Enter would then
    // remove the token.
    remove->setAutoDefault(false);
    connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    // A button with the destructive role does not make the button box emit accepted(), so its
    // click is connected to the dialog directly.
    connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);
    keep->setFocus();
    auto answering = openDialog(dialog);
    const int answer = co_await std::move(answering);
    dialog->deleteLater();
    // Closing the dialog in any way other than the confirm button, Escape included, returns false
    // and keeps the token.
    co_return answer == QDialog::Accepted;
}

// A password is hidden while typed and may hold any characters; an e-mail code stays readable and
// asks for numeric input. An empty optional from the dialog is passed on unchanged, so the caller
// must tell it apart from typed text.
toolkit::ObjectTask<std::optional<QString>> TokenScreen::askBindingInput(BindingInputKind kind) {
    const AppLocale locale = m_controller->locale();
    const bool password = kind == BindingInputKind::Password;
    auto asking = bindingInput(this, text(locale, password ? "bind_password" : "bind_email_code"),
                               password ? InputObscured::Yes : InputObscured::No,
                               password ? InputNumeric::No : InputNumeric::Yes, text(locale, "cancel"),
                               text(locale, "continue_action"));
    std::optional<QString> typed = co_await std::move(asking);
    co_return typed;
}

}  // namespace veltora
