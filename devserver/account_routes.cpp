/*
 * Serves the account API of the development server: sign-in with an optional second factor,
 * session refresh and sign-out, single sign-on tickets, locale, profile, password change and the
 * e-mail check before a token is bound. A handler parses its input, takes the state mutex, checks
 * the caller and the limits, changes DevState and replies with sendOk; a refusal leaves as an
 * ApiError. Two flows span two calls: login may store a challenge that the MFA call consumes, and
 * the security request stores one that the confirm call exchanges for a security token. The
 * helpers that touch DevState take no lock themselves.
 */
#include <httplib.h>

#include <QRegularExpression>
#include <mutex>

#include "build_settings.h"
#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/dev_totp.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

// Failures within the window before a name is refused: the fifth is still answered as a wrong
// password, the sixth try gets 429.
constexpr int kMaxLoginFailures = 5;
constexpr qint64 kLoginFailureWindowSeconds = 15 * 60;
// Wrong codes per challenge, for sign-in and for the security check alike: four may be retried,
// the fifth ends or locks the challenge.
constexpr int kMaxCodeFailures = 5;
constexpr qint64 kWebSsoTicketSeconds = 60;

// Matched exactly, case included, so "zh-cn" is refused although "zh-CN" is listed.
const QStringList kLocaleTags{"zh-CN", "zh-Hant", "en", "ja", "ko", "fr", "th", "de"};

// The same token gives the same digest, so a digest can serve as a map key or be compared with a
// stored one. Single sign-on tickets and security tokens are stored under it, and refresh tokens
// are looked up by it.
QString hash(const QString& token) {
    return QString::fromStdString(sha256Hex(token.toStdString()));
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing doesn't tell how
// much of a code was right. The sizes must be compared first, because it reads the same number of
// bytes from both sides.
bool sameCode(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), x.size()) == 0;
}

// The one reply shape for a finished sign-in, shared by login, the MFA step and refresh, so a
// client can store the tokens the same way after each of them.
QJsonObject sessionFields(const Account& account, const DevState::IssuedSession& issued) {
    return {
        {"status", "authenticated"},
        {"session_token", issued.accessToken},
        {"refresh_token", issued.refreshToken},
        {"expires_at", issued.accessExpiresAt},
        {"refresh_expires_at", issued.refreshExpiresAt},
        {"username", account.username},
    };
}

// Keeps the first character and everything from the @ on: with the @ at index 4, characters 1 to 3
// become three stars. The star count is fixed, so the length of the name doesn't show. Without an
// @, or with nothing before it, the whole text is hidden.
QString maskedAddress(const QString& email) {
    const qsizetype at = email.indexOf('@');
    if (at <= 0) {
        return QStringLiteral("***");
    }
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

// The key is trimmed and lower-cased, as in refuseWhenRateLimited and in the reset after a login;
// all three must agree, or the spelling of a name would select a different count. Names without an
// account are counted too.
void countFailure(DevState& state, const QString& username) {
    state.loginFailures[username.trimmed().toLower()].append(state.now());
}

// Call with the mutex held and before the password check, so that a blocked name isn't told
// whether its password was right. It only reads the count; countFailure adds to it.
void refuseWhenRateLimited(DevState& state, const QString& username) {
    auto& failures = state.loginFailures[username.trimmed().toLower()];
    const qint64 since = state.now() - kLoginFailureWindowSeconds;
    // Drops the stamps that have left the window, which also keeps the list short. With failures
    // at 0, 10, 20, 30 and 40 s, tries are refused up to 900 s; at 901 s the first stamp is older
    // than the limit of 1 s, four remain and a try is let through. Refused tries add no stamp, so
    // they don't prolong the block.
    failures.erase(std::remove_if(failures.begin(), failures.end(), [since](qint64 t) { return t < since; }),
                   failures.end());
    if (failures.size() >= kMaxLoginFailures) {
        throw ApiError(429, "rate_limited", "too many attempts");
    }
}

// Codes e-mailed by this service, and whether the address may get another one now.
void refuseWhenMailRateLimited(DevState& state, const QString& address) {
    // Counted by address and not by purpose, so sign-in codes and security codes share one
    // allowance of five in ten minutes.
    auto& times = state.emailRequests[address.toLower()];
    const qint64 since = state.now() - 10 * 60;
    times.erase(std::remove_if(times.begin(), times.end(), [since](qint64 t) { return t < since; }),
                times.end());
    if (times.size() >= 5) {
        throw ApiError(429, "rate_limited", "too many codes requested");
    }
    // Passing the check also uses up one of the five, so call this once per mail and only after
    // the other reasons not to send have been ruled out.
    times.append(state.now());
}

void handleLogin(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString username = requireString(body, "username");
    const QString password = requireString(body, "password");
    const QString purpose = requireString(body, "login_purpose");
    // Called for its check alone: the field has to be in the request, but its value isn't used.
    requireString(body, "client_context");
    if (purpose != "WEB_ACCOUNT_2FA") {
        throw ApiError(400, "login_purpose_unsupported");
    }
    // Taken after parsing, so a malformed body never holds up other requests, and kept until the
    // return: the account pointer and the counts stay valid between the checks and the changes.
    std::lock_guard lock(state.mutex);
    refuseWhenRateLimited(state, username);
    Account* account = state.accountByUsername(username.trimmed());
    // An unknown name and a wrong password count alike and get the same answer, so the reply
    // doesn't reveal which names exist.
    if (!account || !DevState::checkPassword(*account, password)) {
        countFailure(state, username);
        throw ApiError(401, "invalid_credentials");
    }
    // A right password clears the count at once, even if a check below still refuses the sign-in
    // or a code is yet to come.
    state.loginFailures.remove(username.trimmed().toLower());
    if (!account->emailVerified) {
        throw ApiError(403, "verified_email_required");
    }
    const bool hasToken = state.sentrelActive(account->id);
    // The password alone is enough only when the account has no active token and the e-mail factor
    // is switched off. An active token is asked for whatever the switch says.
    if (!hasToken && !state.switches.loginEmailSecondFactor) {
        const auto issued = state.issueSession(account->id);
        sendOk(res, sessionFields(*account, issued));
        return;
    }
    LoginChallenge challenge;
    challenge.accountId = account->id;
    challenge.method = hasToken ? MfaMethod::SentrelTotp : MfaMethod::Email;
    challenge.expiresAt = state.now() + state.switches.challengeTtlSeconds;
    if (challenge.method == MfaMethod::Email) {
        // Checked before the mail allowance, so a server that can't send uses none of it. A throw
        // here or in the allowance check also leaves no challenge behind, since the insert comes
        // last.
        if (!state.switches.emailDelivery) {
            throw ApiError(503, "email_delivery_unavailable");
        }
        refuseWhenMailRateLimited(state, account->email);
        challenge.emailCode = QString::fromStdString(randomDigits(6));
        state.sendMail(account->email, account->username, "login", challenge.emailCode);
    }
    const QString id = QStringLiteral("lch_") + QString::fromStdString(randomToken(18));
    state.loginChallenges.insert(id, challenge);
    sendOk(res, {
                    {"status", "mfa_required"},
                    {"challenge_id", id},
                    {"expires_at", challenge.expiresAt},
                    {"mfa_method", challenge.method == MfaMethod::SentrelTotp ? "SENTREL_TOTP" : "EMAIL"},
                });
}

void handleLoginMfa(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString id = requireString(body, "auth_challenge_id");
    const QString code = requireString(body, "otp_code").trimmed();
    std::lock_guard lock(state.mutex);
    auto it = state.loginChallenges.find(id);
    // Expiry is tested before the lock, so a locked challenge answers 423 only until it runs out
    // and challenge_invalid from then on. A challenge is already expired in the second that equals
    // expiresAt. Expired ones are removed here when somebody asks for them.
    if (it == state.loginChallenges.end() || it->expiresAt <= state.now()) {
        if (it != state.loginChallenges.end()) {
            state.loginChallenges.erase(it);
        }
        throw ApiError(400, "challenge_invalid");
    }
    LoginChallenge& challenge = it.value();
    const bool totp = challenge.method == MfaMethod::SentrelTotp;
    if (challenge.locked) {
        throw ApiError(423, "app_login_otp_locked");
    }
    Account* account = state.accountById(challenge.accountId);
    // Looked up again on each try and not remembered from the login, so a token unbound in between
    // ends the challenge instead of being checked against its old secret.
    Device* device = totp ? state.activeDeviceOf(challenge.accountId) : nullptr;
    if (!account || (totp && !device)) {
        state.loginChallenges.erase(it);
        throw ApiError(400, "challenge_invalid");
    }
    const bool right =
        totp ? DevTotp::verify(device->secretBase32.toStdString(), code.toStdString(), state.now())
             : sameCode(code, challenge.emailCode);
    if (!right) {
        // The two methods part at the fifth wrong code: an e-mail challenge is erased, so the user
        // must sign in again for a new code, while a token challenge stays in the map as locked
        // and answers 423 to later tries, even with a right code.
        ++challenge.failures;
        if (challenge.failures >= kMaxCodeFailures) {
            if (!totp) {
                state.loginChallenges.erase(it);
                throw ApiError(400, "challenge_invalid", "too many incorrect codes");
            }
            challenge.locked = true;
            throw ApiError(423, "app_login_otp_locked");
        }
        throw ApiError(400, totp ? "app_login_otp_invalid" : "otp_invalid");
    }
    // Erased before the session is issued, so one challenge gives one session. The reference named
    // challenge points into the erased entry and must not be read after this; account is still
    // good.
    state.loginChallenges.erase(it);
    const auto issued = state.issueSession(account->id);
    sendOk(res, sessionFields(*account, issued));
}

void handleRefresh(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString token = requireString(body, "refresh_token");
    std::lock_guard lock(state.mutex);
    const QString digest = hash(token);
    for (auto& session : state.sessions) {
        // The current hash is compared before the retired ones, so the normal case rotates the
        // session and only an older token of the same session reaches the reuse branch below.
        if (session.refreshHash == digest) {
            Account* account = state.accountById(session.accountId);
            if (session.revoked || session.refreshExpiresAt <= state.now() || !account) {
                throw ApiError(401, "refresh_token_invalid");
            }
            const auto issued = state.rotateSession(session);
            sendOk(res, sessionFields(*account, issued));
            return;
        }
        if (session.retiredRefreshHashes.contains(digest)) {
            // A refresh token used twice was copied: end that sign-in for everyone holding it.
            session.revoked = true;
            throw ApiError(401, "refresh_token_invalid", "refresh token reused");
        }
    }
    throw ApiError(401, "refresh_token_invalid");
}

void handleLogout(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const auto refresh = optionalString(body, "refresh_token");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    session.revoked = true;
    // The bearer's own session has ended already. The refresh token may name another session,
    // which ends too, but only if it belongs to the same account; a token that matches nothing is
    // ignored and the logout still succeeds.
    if (refresh) {
        const QString digest = hash(*refresh);
        for (auto& other : state.sessions) {
            if (other.accountId == session.accountId && other.refreshHash == digest) {
                other.revoked = true;
            }
        }
    }
    // The website sessions the app's single sign-on opened for the account end with it.
    for (auto it = state.webSessions.begin(); it != state.webSessions.end();) {
        // erase returns the entry after the removed one, so the loop must not advance again in
        // that case.
        it = it->accountId == session.accountId ? state.webSessions.erase(it) : std::next(it);
    }
    sendOk(res);
}

// "/account" and "/" pass. "//host" fails on the lookahead, since a browser would read it as
// another host, and "/a b" fails because the range starts after the space. The separate backslash
// test is needed because the range includes that character, and browsers treat it as a slash.
bool isSafeTargetPath(const QString& path) {
    static const QRegularExpression allowed(QStringLiteral("^/(?![/\\\\])[\\x21-\\x7E]*$"));
    return path.size() <= 2048 && !path.contains('\\') && allowed.match(path).hasMatch();
}

void handleWebSsoTicket(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString target = requireString(body, "target_path");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    // Only a path on this site: never a way to bounce a signed-in user to another host.
    if (!isSafeTargetPath(target)) {
        throw ApiError(400, "target_path_invalid");
    }
    const QString ticket = QString::fromStdString(randomToken());
    WebSsoTicket entry;
    entry.accountId = session.accountId;
    entry.targetPath = target;
    entry.expiresAt = state.now() + kWebSsoTicketSeconds;
    // Stored under the digest, so the plain ticket exists only in the reply's URL. The exchange
    // has to hash what it receives to find the entry, and has 60 seconds to do so.
    state.webSsoTickets.insert(hash(ticket), entry);
    sendOk(res, {
                    {"exchange_url", QStringLiteral("https://%1/account/sso/exchange?ticket=%2")
                                         .arg(QString::fromLatin1(build::kOfficialHost), ticket)},
                    {"expires_at", entry.expiresAt},
                });
}

void handleLocale(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString locale = requireString(body, "locale");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    // Tested after the session, so a caller who isn't signed in hears about that first, whatever
    // locale was sent.
    if (!kLocaleTags.contains(locale)) {
        throw ApiError(400, "locale_unsupported");
    }
    state.accountById(session.accountId)->preferredLocale = locale;
    sendOk(res, {{"locale", locale}});
}

void handleProfile(DevState& state, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    const Account& account = *state.accountById(session.accountId);
    sendOk(res, {
                    {"username", account.username},
                    {"email", account.email},
                    {"email_verified", account.emailVerified},
                    {"sentrel_active", state.sentrelActive(account.id)},
                    {"preferred_locale", account.preferredLocale},
                    {"country_region_code", account.countryRegionCode},
                    {"created_at", account.createdAt},
                });
}

void handlePasswordChange(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString oldPassword = requireString(body, "old_password");
    const QString newPassword = requireString(body, "new_password");
    const QString confirmation = requireString(body, "password_confirmation");
    const auto totp = optionalString(body, "totp_code");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    Account& account = *state.accountById(session.accountId);
    // Shares its count with login: three failed sign-ins and two wrong old passwords together
    // block both for this name.
    refuseWhenRateLimited(state, account.username);
    if (!DevState::checkPassword(account, oldPassword)) {
        countFailure(state, account.username);
        throw ApiError(400, "invalid_credentials");
    }
    // Both ends are allowed, 6 and 128. The size counts UTF-16 units, so a character outside the
    // basic plane, such as most emoji, counts as two.
    if (newPassword.size() < 6 || newPassword.size() > 128) {
        throw ApiError(400, "password_invalid");
    }
    if (newPassword != confirmation) {
        throw ApiError(400, "password_confirmation_mismatch");
    }
    // A code is asked for only while the account has an active token; without one, a totp_code in
    // the request is ignored.
    if (Device* device = state.activeDeviceOf(account.id)) {
        if (!totp || totp->trimmed().isEmpty()) {
            throw ApiError(400, "otp_required");
        }
        if (!DevTotp::verify(device->secretBase32.toStdString(), totp->trimmed().toStdString(),
                             state.now())) {
            throw ApiError(400, "otp_invalid");
        }
    }
    // Comes after the last check, so a refused request leaves the old password and the other
    // sessions as they were.
    DevState::hashPassword(account, newPassword);
    // Other sign-ins end with the old password; the one that changed it stays.
    state.revokeSessionsOf(account.id, session.id);
    sendOk(res);
}

void handleSecurityRequest(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString purpose = requireString(body, "purpose");
    const QString password = requireString(body, "password");
    const QString channel = requireString(body, "channel");
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    Account& account = *state.accountById(session.accountId);
    // Purpose and channel are settled before the password is looked at, so an unsupported request
    // never counts as a failed try.
    if (purpose != "SENTREL_BIND") {
        throw ApiError(400, "purpose_unsupported");
    }
    if (channel != "EMAIL") {
        throw ApiError(400, "channel_unsupported");
    }
    refuseWhenRateLimited(state, account.username);
    if (!DevState::checkPassword(account, password)) {
        countFailure(state, account.username);
        throw ApiError(400, "invalid_credentials");
    }
    if (!account.emailVerified) {
        throw ApiError(403, "verified_email_required");
    }
    if (!state.switches.emailDelivery) {
        throw ApiError(503, "email_delivery_unavailable");
    }
    // Last of the checks, because it uses up one of the address's mails: a wrong password, an
    // unverified address or switched-off delivery costs none.
    refuseWhenMailRateLimited(state, account.email);
    EmailChallenge challenge;
    challenge.purpose = EmailPurpose::SentrelBind;
    challenge.accountId = account.id;
    challenge.email = account.email;
    challenge.code = QString::fromStdString(randomDigits(6));
    challenge.expiresAt = state.now() + state.switches.challengeTtlSeconds;
    const QString id = QStringLiteral("sch_") + QString::fromStdString(randomToken(18));
    state.emailChallenges.insert(id, challenge);
    state.sendMail(account.email, account.username, "sentrel_bind", challenge.code);
    sendOk(res, {
                    {"challenge_id", id},
                    {"expires_at", challenge.expiresAt},
                    {"channel", "EMAIL"},
                    {"masked_destination", maskedAddress(account.email)},
                });
}

void handleSecurityConfirm(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString id = requireString(body, "challenge_id");
    const QString code = requireString(body, "code").trimmed();
    std::lock_guard lock(state.mutex);
    Session& session = state.requireSession(bearerToken(req));
    auto it = state.emailChallenges.find(id);
    // A challenge of another account gets the same answer as an unknown id and is left in place,
    // so its owner can still use it.
    if (it == state.emailChallenges.end() || it->purpose != EmailPurpose::SentrelBind ||
        it->accountId != session.accountId) {
        throw ApiError(400, "challenge_invalid");
    }
    if (it->expiresAt <= state.now()) {
        state.emailChallenges.erase(it);
        throw ApiError(400, "challenge_invalid");
    }
    if (!sameCode(code, it->code)) {
        // The count is raised before the comparison: wrong codes one to four answer otp_invalid,
        // and the fifth erases the challenge, so a new one must be requested.
        if (++it->failures >= kMaxCodeFailures) {
            state.emailChallenges.erase(it);
            throw ApiError(400, "challenge_invalid", "too many incorrect codes");
        }
        throw ApiError(400, "otp_invalid");
    }
    // Used up here, so the same code can't yield a second security token.
    state.emailChallenges.erase(it);
    const QString token = QStringLiteral("sst_") + QString::fromStdString(randomToken());
    SecurityToken entry;
    entry.accountId = session.accountId;
    // A fresh full period from now, not what was left of the challenge's own time.
    entry.expiresAt = state.now() + state.switches.challengeTtlSeconds;
    state.securityTokens.insert(hash(token), entry);
    sendOk(res, {{"security_token", token}, {"expires_at", entry.expiresAt}});
}

}  // namespace

void registerAccountRoutes(httplib::Server& server, DevState& state) {
    // Adapts a plain handler function to the server's callback. The handler pointer is copied into
    // the callback, but state is held by reference, so it must outlive the server.
    auto bind = [&state](void (*handler)(DevState&, const httplib::Request&, httplib::Response&)) {
        return apiRoute([&state, handler](const httplib::Request& req, httplib::Response& res) {
            handler(state, req, res);
        });
    };
    server.Post("/api/account/login", bind(handleLogin));
    server.Post("/api/account/login/mfa", bind(handleLoginMfa));
    server.Post("/api/account/sentrel/session/refresh", bind(handleRefresh));
    server.Post("/api/account/logout", bind(handleLogout));
    server.Post("/api/account/sentrel/web-sso/ticket", bind(handleWebSsoTicket));
    server.Post("/api/account/locale", bind(handleLocale));
    server.Get("/api/account/management/profile", bind(handleProfile));
    server.Post("/api/account/management/password/change", bind(handlePasswordChange));
    server.Post("/api/account/sentrel/security/request", bind(handleSecurityRequest));
    server.Post("/api/account/sentrel/security/confirm", bind(handleSecurityConfirm));
}

}  // namespace veltora::devserver
