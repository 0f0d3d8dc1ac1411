#include "app/totp/token_screen_controller.h"

#include "toolkit/platform/security_protocol.h"

#include "app/auth/auth_repository.h"
#include "app/core/logging/app_log.h"
#include "app/core/network/server_clock_watch.h"
#include "app/core/network/veltora_api_exception.h"
#include "app/core/storage/secure_vault.h"
#include "app/localization/app_strings.h"
#include "app/security/biometric_gate.h"
#include "app/security/platform_security.h"
#include "app/totp/base32.h"
#include "app/totp/local_fault_message_key.h"
#include "app/totp/masked_account_name.h"
#include "app/totp/sentrel_security_repository.h"
#include "app/totp/sentrel_setup_message_key.h"
#include "toolkit/detached_task.h"
#include "toolkit/method_channel.h"

#include <QGuiApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <climits>

#include <qcoro/qcorosignal.h>

namespace veltora {

namespace {

constexpr char kBiometricReason[] = "biometric_reason";
constexpr char kBiometricEnableReason[] = "biometric_enable_reason";
constexpr char kServiceUnavailable[] = "sentrel_service_unavailable";
constexpr char kSessionExpired[] = "account_session_expired";
constexpr char kPlatformSecurityUnavailable[] = "platform_security_unavailable";

// A chip that stopped answering, one this user may not use and a machine without one are told
// apart from one that refused: each has its own remedy.
QString platformFailureMessageKey(const toolkit::PlatformException& error) {
    static const QHash<QString, QString> keys{
        {QString::fromLatin1(security_protocol::kTpmTimeoutType),
         QStringLiteral("security_chip_not_answering")},
        {QString::fromLatin1(security_protocol::kTpmNotPermittedType),
         QStringLiteral("security_chip_not_permitted")},
        {QString::fromLatin1(security_protocol::kTpmMissingType), QStringLiteral("security_chip_missing")},
    };
    return keys.value(error.message().value_or(QString()), QString::fromLatin1(kPlatformSecurityUnavailable));
}
constexpr char kUnexpectedSetupFailure[] = "unexpected_setup_failure";
// A tick a few milliseconds after the boundary reads the new second, never the old one.
constexpr qint64 kTickLeadMs = 5;

bool hasCode(const VeltoraApiException& error, const char* code) {
    return error.code() == QLatin1String(code);
}

bool decodes(const QString& secret) {
    try {
        decodeBase32(secret);
        return true;
    } catch (const Base32FormatError&) {
        return false;
    }
}

// Account names compare as the service compares them, without regard to case.
bool sameAccount(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a && b && !a->isEmpty() && a->compare(*b, Qt::CaseInsensitive) == 0;
}

}  // namespace

TokenScreenController::TokenScreenController(TokenScreenServices services, TokenScreenPresenter& presenter,
                                             AppLocale locale, bool active, TokenScreenTiming timing,
                                             QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_presenter(presenter)
    , m_locale(std::move(locale))
    , m_active(active)
    , m_timing(std::move(timing)) {
    m_tickTimer = new QTimer(this);
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    m_tickTimer->setSingleShot(true);
    connect(m_tickTimer, &QTimer::timeout, this, [this] {
        scheduleTick();
        toolkit::runDetached(update(), lcTotp, "showing the code");
    });
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(m_timing.pollInterval);
    connect(m_pollTimer, &QTimer::timeout, this,
            [this] { toolkit::runDetached(scheduledBindingRefresh(), lcTotp, "polling the binding"); });
}

TokenScreenController::~TokenScreenController() {
    // Sent without waiting for the reply: at exit no reply is read any more, and a task waiting
    // for one would never end.
    if (m_started && m_services.platformSecurity) {
        m_services.platformSecurity->sendSensitiveScreen(false);
    }
}

void TokenScreenController::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_timing.followApplicationState == FollowApplicationState::Yes && qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &TokenScreenController::handleApplicationState);
    }
    setSensitiveScreen(m_active);
    if (m_services.authRepository) {
        connect(m_services.authRepository, &AuthRepository::sessionChanged, this,
                &TokenScreenController::followSessionChange);
    }
    if (m_services.securityRepository) {
        ServerClockWatch& clock = m_services.securityRepository->serverClock();
        m_state.timeWarning = clock.clockDiffers();
        connect(&clock, &ServerClockWatch::clockDiffersChanged, this, [this](bool differs) {
            m_state.timeWarning = differs;
            emit changed();
        });
    }
    toolkit::runDetached(loadFirst(), lcTotp, "loading the token");
    if (m_shown) {
        scheduleTick();
    }
    m_pollTimer->start();
}

void TokenScreenController::followSessionChange() {
    // What the last account's set-up said is no business of the next one, and the next one gets
    // its own automatic set-up.
    m_state.setupMessageKey.reset();
    m_state.setupErrorReference.reset();
    m_state.autoSetupTried = false;
    // A session the service ended from another screen is still told here.
    m_state.sessionEnded = m_services.authRepository && m_services.authRepository->endedSessionAccount();
    m_state.unrecognisedBinding = false;
    emit changed();
    toolkit::runDetached(load(PromptBiometric::No), lcTotp, "loading the token");
}

void TokenScreenController::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (!m_started) {
        return;
    }
    if (!shown) {
        m_tickTimer->stop();
        return;
    }
    scheduleTick();
    toolkit::runDetached(update(), lcTotp, "showing the code");
    // Uncovered again, typically after the in-app browser where the binding code was entered: ask
    // at once, also once the polls are spent, as a return to the app does.
    if (m_active && m_state.bindingCode && !m_state.secret) {
        toolkit::runDetached(refreshBindingState(RefreshMode::Silent), lcTotp, "refreshing the binding");
    }
}

void TokenScreenController::coverLifted() {
    // A set-up or binding under way ends in a fresh load of its own.
    if (!m_started || !m_active || m_state.busy || (!m_state.secret && !m_state.bindingCode)) {
        return;
    }
    toolkit::runDetached(refreshBindingState(RefreshMode::Silent), lcTotp, "refreshing the binding");
}

void TokenScreenController::setInputs(AppLocale locale, bool active) {
    m_locale = std::move(locale);
    if (active == m_active) {
        return;
    }
    m_active = active;
    setSensitiveScreen(active);
    if (active) {
        toolkit::runDetached(refreshBindingState(RefreshMode::Silent), lcTotp, "refreshing the binding");
    }
}

void TokenScreenController::handleApplicationState(Qt::ApplicationState applicationState) {
    if (applicationState == Qt::ApplicationActive) {
        // A binding still pending may have been completed on the website meanwhile, also once
        // the polls are spent.
        if (m_state.secret || m_state.bindingCode) {
            toolkit::runDetached(refreshBindingState(RefreshMode::Silent), lcTotp, "refreshing the binding");
        }
        if (!m_state.secret) {
            return;
        }
        if (m_state.biometricEnabled) {
            toolkit::runDetached(unlockWithBiometrics(), lcTotp, "unlocking with biometrics");
        } else {
            toolkit::runDetached(update(), lcTotp, "showing the code");
        }
        return;
    }
    if (!m_state.biometricEnabled) {
        return;
    }
    m_unlockHold = UnlockHold::None;
    m_state.unlocked = false;
    m_state.snapshot.reset();
    emit changed();
}

void TokenScreenController::scheduleTick() {
    // Each tick lands just after a whole interval of the clock, so a new code shows on time
    // rather than up to a second late.
    const qint64 interval = std::max<qint64>(1, m_timing.tickInterval.count());
    const qint64 intoInterval = ((m_timing.clock() % interval) + interval) % interval;
    m_tickTimer->start(static_cast<int>(std::min<qint64>(interval - intoInterval + kTickLeadMs, INT_MAX)));
}

void TokenScreenController::setSensitiveScreen(bool enabled) {
    if (!m_services.platformSecurity) {
        return;
    }
    // Not awaited: the host applies it on its own turn, and a failure changes nothing here.
    toolkit::runDetached(m_services.platformSecurity->setSensitiveScreen(enabled), lcTotp,
                         "setting the privacy cover");
}

void TokenScreenController::showMessage(const char* key) {
    m_presenter.showMessage(QString::fromLatin1(key));
}

toolkit::ObjectTask<bool> TokenScreenController::authenticate(QString reasonKey) {
    if (m_promptRunning) {
        auto sharing = qCoro(this, &TokenScreenController::biometricPromptFinished);
        const bool shared = co_await std::move(sharing);
        co_return shared;
    }
    m_promptRunning = true;
    auto asking = m_services.biometricGate->authenticate(AppStrings::text(m_locale, reasonKey));
    const bool passed = co_await std::move(asking);
    m_promptRunning = false;
    m_unlockHold = passed ? UnlockHold::Held : UnlockHold::Declined;
    emit biometricPromptFinished(passed);
    co_return passed;
}

toolkit::ObjectTask<void> TokenScreenController::load(PromptBiometric promptBiometric) {
    SecureVault& vault = *m_services.vault;

    auto sessionRead = m_services.authRepository->hasSentrelSession();
    const bool signedIn = co_await std::move(sessionRead);
    auto secretRead = vault.readTotpSecret();
    const std::optional<QString> secret = co_await std::move(secretRead);
    auto codeRead = vault.readBindingCode();
    const std::optional<QString> bindingCode = co_await std::move(codeRead);
    auto statusRead = vault.readBindingStatus();
    const QString status =
        (co_await std::move(statusRead)).value_or(QString::fromLatin1(DeviceBindingState::kSignedOut));
    auto preferenceRead = vault.readBiometricUnlockEnabled();
    bool biometricEnabled = co_await std::move(preferenceRead);
    auto sessionAccountRead = m_services.authRepository->sessionAccount();
    const std::optional<QString> sessionAccount = co_await std::move(sessionAccountRead);
    auto boundAccountRead = vault.readBoundAccount();
    const std::optional<QString> boundAccount = co_await std::move(boundAccountRead);
    const bool otherAccountBinding = signedIn && (secret || bindingCode) && boundAccount && sessionAccount &&
                                     !sameAccount(boundAccount, sessionAccount);
    auto availability = m_services.biometricGate->isAvailable();
    const bool biometricAvailable = co_await std::move(availability);

    if (biometricEnabled && !biometricAvailable) {
        auto switchingOff = vault.saveBiometricUnlockEnabled(false);
        co_await std::move(switchingOff);
        biometricEnabled = false;
    }
    const bool secretUnreadable = secret && !decodes(*secret);
    // What was read, into the state (twice: locked while a prompt is up, then as it ended).
    auto storeLoaded = [&](bool isUnlocked, bool isPrompted) {
        m_state.secret = secret;
        m_state.signedIn = signedIn;
        m_state.bindingCode = bindingCode;
        m_state.bindingStatus = status;
        m_state.biometricEnabled = biometricEnabled;
        m_state.biometricAvailable = biometricAvailable;
        m_state.unlocked = isUnlocked;
        m_state.unlockPrompted = isPrompted;
        m_state.otherAccountBinding = otherAccountBinding;
        m_state.boundAccount = boundAccount;
        m_state.secretUnreadable = secretUnreadable;
        m_state.loaded = true;
    };
    const bool locked = biometricEnabled && biometricAvailable && !secretUnreadable;
    // One passed check holds until the app is left: polls and refreshes do not ask again, and
    // after a refused check only the user's own unlock does.
    const bool held = locked && m_unlockHold == UnlockHold::Held;
    const bool prompting = secret && locked && !held && promptBiometric == PromptBiometric::Yes &&
                           m_unlockHold == UnlockHold::None;
    bool unlocked = secret.has_value() && (!locked || held);
    // Locked with no prompt to come: the manual controls, or the locked view would wait for nothing.
    bool unlockPrompted = secret && locked && !held && !prompting;
    if (prompting) {
        // While the prompt is up the screen shows what is stored, locked, not an older view.
        storeLoaded(false, false);
        m_state.snapshot.reset();
        emit changed();
        auto asking = authenticate(QString::fromLatin1(kBiometricReason));
        unlocked = co_await std::move(asking);
        unlockPrompted = true;
    }
    storeLoaded(unlocked, unlockPrompted);
    if (!unlocked) {
        m_state.snapshot.reset();
    }
    // An unlocked secret without its first code would show the locked view for a moment: the
    // code's own arrival redraws instead.
    const bool firstCodeToCome = unlocked && !m_state.snapshot && !secretUnreadable;
    if (!firstCodeToCome) {
        emit changed();
    }

    auto updating = update();
    co_await std::move(updating);
    if (firstCodeToCome && !m_state.snapshot) {
        emit changed();
    }
    if (signedIn && !secret && !bindingCode && !m_state.autoSetupTried) {
        m_state.autoSetupTried = true;
        auto setup = bootstrapSignedInDevice();
        co_await std::move(setup);
    }
}

toolkit::ObjectTask<void> TokenScreenController::loadFirst() {
    try {
        auto loading = load();
        co_await std::move(loading);
    } catch (...) {
        // Nothing (or not all) could be read: the tab settles on what it knows, and the failure
        // is logged.
        m_state.loaded = true;
        emit changed();
        throw;
    }
}

toolkit::ObjectTask<void> TokenScreenController::update() {
    const std::optional<QString> secret = m_state.secret;
    if (!secret || !m_state.unlocked) {
        co_return;
    }
    auto offsetRead = m_services.vault->readTimeOffsetSeconds();
    const qint64 offset = co_await std::move(offsetRead);
    if (!m_state.unlocked) {
        co_return;
    }
    const bool offsetMoved = offset != m_state.serverTimeOffsetSeconds;
    m_state.serverTimeOffsetSeconds = offset;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_timing.clock());
    std::optional<TotpSnapshot> computed;
    try {
        computed = m_services.totp->generate(now, *secret, offset);
    } catch (const Base32FormatError&) {
        // No code can come of it: the set-up card says so, instead of an endless wait.
        m_state.secretUnreadable = true;
        m_state.snapshot.reset();
        emit changed();
        co_return;
    }
    TotpSnapshot next = std::move(*computed);
    const bool hadCode = m_state.snapshot.has_value();
    if (hadCode && *m_state.snapshot == next) {
        co_return;
    }
    m_state.snapshot = std::move(next);
    // The first code changes the view, and so does a new offset (the card says it); later codes
    // only the code card.
    if (hadCode && !offsetMoved) {
        emit codeChanged();
    } else {
        emit changed();
    }
}

toolkit::ObjectTask<void> TokenScreenController::scheduledBindingRefresh() {
    if (!m_active || !m_state.isPendingBind() || m_state.refreshing) {
        co_return;
    }
    ++m_state.pollCount;
    if (m_state.pollCount > kMaxPolls) {
        co_return;
    }
    auto refreshing = refreshBindingState(RefreshMode::Silent);
    co_await std::move(refreshing);
}

toolkit::ObjectTask<void> TokenScreenController::refreshBindingState(RefreshMode mode) {
    if (m_state.refreshing) {
        co_return;
    }
    const bool silent = mode == RefreshMode::Silent;
    m_state.refreshing = true;
    if (!silent) {
        m_state.busy = true;
    }
    emit changed();

    bool holdsBusy = !silent;
    enum class Outcome { Done, DeviceNotFound, AuthenticationRequired, KeyMissing, SessionEnded, Failed };
    Outcome outcome = Outcome::Done;
    // A fault of this computer (keyring, stored secret) is named as such, not as the service's.
    std::exception_ptr localFailure;
    try {
        auto refresh = m_services.securityRepository->refreshDeviceState();
        co_await std::move(refresh);
        m_state.deviceKeyMissing = false;
        m_state.unrecognisedBinding = false;
        auto loading = load();
        co_await std::move(loading);
    } catch (const VeltoraApiException& error) {
        outcome = hasCode(error, api_error_code::kDeviceNotFound)           ? Outcome::DeviceNotFound
                  : hasCode(error, api_error_code::kAuthenticationRequired) ? Outcome::AuthenticationRequired
                                                                            : Outcome::Failed;
    } catch (const toolkit::PlatformException& error) {
        outcome = error.code() == QLatin1String(PlatformSecurity::kSigningKeyMissing) ? Outcome::KeyMissing
                                                                                      : Outcome::Failed;
    } catch (...) {
        // Whatever else went wrong reads as the service being unavailable, unless it is local.
        localFailure = std::current_exception();
        outcome = Outcome::Failed;
    }

    if (outcome == Outcome::KeyMissing) {
        // Without its key the device cannot be asked about, but the secret still makes the codes
        // the service expects: it stays, and the screen says why the state no longer refreshes.
        m_state.deviceKeyMissing = m_state.secret.has_value() || m_state.bindingCode.has_value();
        if (!m_state.deviceKeyMissing) {
            outcome = Outcome::Failed;
        } else if (!silent) {
            showMessage("device_key_missing");
        }
    } else if (outcome == Outcome::DeviceNotFound) {
        try {
            auto forgetting = mayForgetBinding();
            const DeadBinding dead = co_await std::move(forgetting);
            if (dead != DeadBinding::Forget) {
                // The answer speaks for the signed-in account only: the token may be another's,
                // and only the user may decide it goes.
                m_state.unrecognisedBinding = dead == DeadBinding::Unrecognised;
                if (!silent) {
                    showMessage(dead == DeadBinding::Unrecognised ? "token_not_recognised"
                                                                  : "token_other_account");
                }
                auto loading = load(PromptBiometric::No);
                co_await std::move(loading);
                outcome = Outcome::Done;
            }
        } catch (...) {
            // A store that cannot say whose binding it holds is one more failure of the refresh.
            outcome = Outcome::Failed;
        }
    }
    if (outcome == Outcome::DeviceNotFound) {
        try {
            auto clearing = m_services.vault->clearDeviceBindingState();
            co_await std::move(clearing);
            // The reload may start the automatic setup, which stands back while anything is busy.
            if (holdsBusy) {
                m_state.busy = false;
                holdsBusy = false;
            }
            // A binding the service has dropped (an emergency unbind) leaves the device to set up
            // anew: the set-up view must not claim a set-up that nothing runs.
            if (m_state.secret || m_state.bindingCode) {
                m_state.autoSetupTried = false;
            }
            auto loading = load();
            co_await std::move(loading);
        } catch (...) {
            // A store that cannot forget the binding is one more failure of the refresh.
            outcome = Outcome::Failed;
        }
    } else if (outcome == Outcome::AuthenticationRequired) {
        try {
            try {
                auto renewal = m_services.authRepository->refreshSentrelSession();
                co_await std::move(renewal);
            } catch (const VeltoraApiException& error) {
                // The service ended the sign-in (and the app signed out): the user must sign in again.
                if (hasCode(error, api_error_code::kRefreshTokenInvalid)) {
                    outcome = Outcome::SessionEnded;
                }
                throw;
            }
            auto refresh = m_services.securityRepository->refreshDeviceState();
            co_await std::move(refresh);
            auto loading = load();
            co_await std::move(loading);
        } catch (...) {
            // The one renewal did not cure it; apart from an ended session every way reads the same.
            if (outcome != Outcome::SessionEnded) {
                outcome = Outcome::Failed;
            }
        }
    }
    if (outcome == Outcome::Failed && !silent) {
        const std::optional<QString> local = localFaultMessageKey(localFailure);
        if (local) {
            m_presenter.showMessage(*local);
        } else {
            showMessage(kServiceUnavailable);
        }
    }
    if (outcome == Outcome::SessionEnded) {
        m_state.sessionEnded = true;
        if (!silent) {
            showMessage(kSessionExpired);
        }
    }
    m_state.refreshing = false;
    if (holdsBusy) {
        m_state.busy = false;
    }
    emit changed();
}

toolkit::ObjectTask<TokenScreenController::DeadBinding> TokenScreenController::mayForgetBinding() {
    SecureVault& vault = *m_services.vault;
    auto secretRead = vault.readTotpSecret();
    const std::optional<QString> secret = co_await std::move(secretRead);
    if (!secret) {
        // A binding without its secret is only a pending code; a new set-up makes another.
        co_return DeadBinding::Forget;
    }
    auto sessionAccountRead = m_services.authRepository->sessionAccount();
    const std::optional<QString> sessionAccount = co_await std::move(sessionAccountRead);
    auto boundAccountRead = vault.readBoundAccount();
    const std::optional<QString> boundAccount = co_await std::move(boundAccountRead);
    if (sameAccount(sessionAccount, boundAccount)) {
        co_return DeadBinding::Forget;
    }
    const bool known = sessionAccount && boundAccount && !boundAccount->isEmpty();
    co_return known ? DeadBinding::OtherAccount : DeadBinding::Unrecognised;
}

toolkit::ObjectTask<void> TokenScreenController::removeUnrecognisedToken() {
    auto removing = removeToken(TokenRemoval::Unrecognised);
    co_await std::move(removing);
}

toolkit::ObjectTask<void> TokenScreenController::replaceOtherAccountsToken() {
    auto removing = removeToken(TokenRemoval::OtherAccount);
    co_await std::move(removing);
}

toolkit::ObjectTask<void> TokenScreenController::removeToken(TokenRemoval removal) {
    const bool other = removal == TokenRemoval::OtherAccount;
    const auto stillOffered = [this, other] {
        return !m_state.busy && m_state.signedIn &&
               (other ? m_state.otherAccountBinding : m_state.unrecognisedBinding);
    };
    if (!stillOffered()) {
        co_return;
    }
    auto asking =
        m_presenter.confirmRemoval(removal, maskedAccountName(m_state.boundAccount.value_or(QString())));
    const bool confirmed = co_await std::move(asking);
    // Declined, or the tab has learnt meanwhile that the token is no longer in question: it stays.
    if (!confirmed || !stillOffered()) {
        co_return;
    }
    m_state.busy = true;
    emit changed();
    std::exception_ptr failure;
    try {
        if (other) {
            // The other account's device at the service holds this key: a token of this account's
            // own needs a key of its own.
            auto deleting = m_services.platformSecurity->deleteSigningKey();
            co_await std::move(deleting);
        }
        auto clearing = m_services.vault->clearDeviceBindingState();
        co_await std::move(clearing);
    } catch (...) {
        // Whatever failed, the user is told; what was not removed stays.
        failure = std::current_exception();
    }
    m_state.busy = false;
    if (failure) {
        m_presenter.showMessage(
            localFaultMessageKey(failure).value_or(QString::fromLatin1(kPlatformSecurityUnavailable)));
        emit changed();
        co_return;
    }
    m_state.otherAccountBinding = false;
    m_state.unrecognisedBinding = false;
    m_state.autoSetupTried = false;
    emit changed();
    // Nothing is stored now: the load sets the device up for the signed-in account.
    auto loading = load(PromptBiometric::No);
    co_await std::move(loading);
}

toolkit::ObjectTask<void> TokenScreenController::refreshBinding() {
    if (m_state.signedIn && !m_state.bindingCode) {
        auto setup = bootstrapSignedInDevice();
        co_await std::move(setup);
        co_return;
    }
    auto refreshing = refreshBindingState(RefreshMode::UserStarted);
    co_await std::move(refreshing);
}

toolkit::ObjectTask<void> TokenScreenController::bootstrapSignedInDevice() {
    if (m_state.busy) {
        co_return;
    }
    m_state.busy = true;
    m_state.setupMessageKey.reset();
    m_state.setupErrorReference.reset();
    emit changed();

    std::optional<QString> messageKey;
    std::optional<QString> reference;
    const auto failWith = [&](QString key, QString ref) {
        messageKey = std::move(key);
        reference = std::move(ref);
    };
    bool renewSession = false;
    try {
        auto setup = m_services.securityRepository->bootstrapDevice();
        co_await std::move(setup);
    } catch (const VeltoraApiException& error) {
        if (hasCode(error, api_error_code::kAuthenticationRequired)) {
            renewSession = true;
        } else {
            failWith(sentrelSetupMessageKey(error), error.code());
        }
    } catch (const toolkit::PlatformException& error) {
        failWith(platformFailureMessageKey(error), error.code());
    } catch (...) {
        // Neither the service nor the security channel: a fault of its own kind, named as such.
        failWith(
            localFaultMessageKey(std::current_exception()).value_or(QString::fromLatin1(kServiceUnavailable)),
            QString::fromLatin1(kUnexpectedSetupFailure));
    }
    if (renewSession) {
        try {
            auto renewal = m_services.authRepository->refreshSentrelSession();
            co_await std::move(renewal);
            auto setup = m_services.securityRepository->bootstrapDevice();
            co_await std::move(setup);
        } catch (const VeltoraApiException& error) {
            failWith(sentrelSetupMessageKey(error), error.code());
        } catch (const toolkit::PlatformException& error) {
            failWith(platformFailureMessageKey(error), error.code());
        } catch (...) {
            // As above: neither the service nor the channel.
            failWith(localFaultMessageKey(std::current_exception())
                         .value_or(QString::fromLatin1(kServiceUnavailable)),
                     QString::fromLatin1(kUnexpectedSetupFailure));
        }
    }
    if (!messageKey) {
        try {
            auto loading = load();
            co_await std::move(loading);
        } catch (...) {
            // The device is set up but its state cannot be read back: the card says so.
            failWith(localFaultMessageKey(std::current_exception())
                         .value_or(QString::fromLatin1(kServiceUnavailable)),
                     QString::fromLatin1(kUnexpectedSetupFailure));
        }
    }
    m_state.setupMessageKey = messageKey;
    m_state.setupErrorReference = reference;
    if (reference == QLatin1String(api_error_code::kRefreshTokenInvalid)) {
        m_state.sessionEnded = true;
    }
    m_state.busy = false;
    emit changed();
}

toolkit::ObjectTask<void> TokenScreenController::loginAndBootstrap() {
    auto login = m_presenter.openLogin();
    const bool signedIn = co_await std::move(login);
    if (!signedIn) {
        co_return;
    }
    m_state.signedIn = true;
    m_state.setupMessageKey.reset();
    m_state.setupErrorReference.reset();
    emit changed();
    auto setup = bootstrapSignedInDevice();
    co_await std::move(setup);
}

toolkit::ObjectTask<void> TokenScreenController::unlockWithBiometrics() {
    auto asking = authenticate(QString::fromLatin1(kBiometricReason));
    const bool passed = co_await std::move(asking);
    m_state.unlocked = passed;
    m_state.unlockPrompted = true;
    emit changed();
    if (passed) {
        auto updating = update();
        co_await std::move(updating);
    }
}

toolkit::ObjectTask<void> TokenScreenController::setBiometricEnabled(bool enabled) {
    if (!enabled) {
        auto saving = m_services.vault->saveBiometricUnlockEnabled(false);
        co_await std::move(saving);
        m_unlockHold = UnlockHold::None;
        m_state.biometricEnabled = false;
        m_state.unlocked = m_state.secret.has_value();
        m_state.unlockPrompted = false;
        emit changed();
        auto updating = update();
        co_await std::move(updating);
        co_return;
    }

    auto availability = m_services.biometricGate->isAvailable();
    const bool available = co_await std::move(availability);
    if (!available) {
        m_state.biometricAvailable = false;
        emit changed();
        showMessage("biometric_unavailable");
        co_return;
    }
    auto asking = authenticate(QString::fromLatin1(kBiometricEnableReason));
    const bool passed = co_await std::move(asking);
    if (!passed) {
        // The switch snaps back to the stored preference.
        emit changed();
        showMessage("biometric_enable_failed");
        co_return;
    }
    auto saving = m_services.vault->saveBiometricUnlockEnabled(true);
    co_await std::move(saving);
    m_state.biometricAvailable = true;
    m_state.biometricEnabled = true;
    m_state.unlocked = true;
    m_state.unlockPrompted = true;
    emit changed();
    auto updating = update();
    co_await std::move(updating);
}

toolkit::ObjectTask<void> TokenScreenController::bindCurrentDevice() {
    auto askPassword = m_presenter.askBindingInput(BindingInputKind::Password);
    const std::optional<QString> password = co_await std::move(askPassword);
    if (!password || password->isEmpty()) {
        co_return;
    }
    m_state.busy = true;
    emit changed();

    bool failed = false;
    try {
        auto request = m_services.securityRepository->requestBindingVerification(*password);
        const QString challengeId = co_await std::move(request);
        auto askCode = m_presenter.askBindingInput(BindingInputKind::EmailCode);
        const std::optional<QString> emailCode = co_await std::move(askCode);
        if (emailCode && emailCode->size() == 6) {
            auto confirm = m_services.securityRepository->confirmBindingVerification(challengeId, *emailCode);
            const QString securityToken = co_await std::move(confirm);
            const std::optional<QString> secret = m_state.secret;
            if (!secret) {
                throw VeltoraApiException(QStringLiteral("binding"),
                                          QString::fromLatin1(api_error_code::kDeviceNotFound));
            }
            const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_timing.clock());
            auto offsetRead = m_services.vault->readTimeOffsetSeconds();
            const qint64 offset = co_await std::move(offsetRead);
            const QString totpCode = m_services.totp->generate(now, *secret, offset).code();
            auto binding = m_services.securityRepository->bindCurrentDevice(securityToken, totpCode);
            co_await std::move(binding);
            auto loading = load(PromptBiometric::No);
            co_await std::move(loading);
            // The confirmation's answer is not the binding: only the state read back says so.
            if (!m_state.isActive()) {
                throw VeltoraApiException(QStringLiteral("binding"),
                                          QString::fromLatin1(api_error_code::kDeviceInvalid));
            }
            showMessage("bind_success");
        }
    } catch (...) {
        // Every step after the password reads the same to the user: the binding did not happen.
        failed = true;
    }
    if (failed) {
        showMessage("bind_failed");
    }
    m_state.busy = false;
    emit changed();
}

}  // namespace veltora
