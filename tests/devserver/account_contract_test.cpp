/*
 * Drives the account endpoints of a development server over HTTP and pins the status codes, error
 * codes and reply fields a client depends on. A typical test signs in, carries the challenge,
 * ticket or tokens from one reply into the next request, then checks what the same value gives
 * once it is used, expired or ended. Expiry is tested by moving the server's clock, so one-time
 * codes and time comparisons take the server's time and not the machine's. Switches set through
 * the server change its behaviour within a test, and they go in before the request they are meant
 * to affect.
 */
#include <QJsonArray>
#include <QUrl>

#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

using AccountContract = DevServerTest;

// Every refusal is the envelope: "ok" false, the code in "error" and a reference in "error_id".
void expectRefusal(const HttpReply& reply, int status, const char* code) {
    // The checks here are EXPECTs, so one wrong field doesn't hide the others. Failures carry this
    // helper's line and not the caller's, which is why the table-driven loops add a SCOPED_TRACE.
    EXPECT_EQ(reply.status, status) << reply.body;
    const QJsonObject body = reply.json();
    // Compared as a JSON value because toBool() would also give false for a missing key; a reply
    // without "ok" has to fail.
    EXPECT_EQ(body.value("ok"), QJsonValue(false)) << reply.body;
    EXPECT_EQ(body.value("error").toString(), code) << reply.body;
    // toString() turns a missing, null or non-string value into an empty string, so this one check
    // covers all of those.
    EXPECT_FALSE(body.value("error_id").toString().isEmpty()) << reply.body;
}

// Reads the bound account's shared secret from the seed data, so tests can compute the code its
// device would show. A missing key gives an empty string here and shows up only later, as a
// refused code.
QString boundSecret() {
    return DevServerTest::dev().seed().value("bound_device").toObject().value("secret_base32").toString();
}

// Does the password half of the bound account's sign-in and hands back the challenge for
// sendCode(). It returns a value, so it can't use ASSERT: after a failed login the caller carries
// on with an empty id.
QString startBoundLogin() {
    const HttpReply login = DevServerTest::dev().api("POST", "/api/account/login",
                                                     DevServerTest::loginBody("bound", "bound-pass-2024"));
    EXPECT_EQ(login.json().value("mfa_method"), "SENTREL_TOTP") << login.body;
    return login.json().value("challenge_id").toString();
}

// Second half of a sign-in, for e-mailed and device codes alike. The id that login returns as
// "challenge_id" is sent back under another name, "auth_challenge_id".
HttpReply sendCode(const QString& challenge, const QString& code) {
    return DevServerTest::dev().api("POST", "/api/account/login/mfa",
                                    {{"auth_challenge_id", challenge}, {"otp_code", code}});
}

TEST_F(AccountContract, PasswordThenEmailedCodeSignsIn) {
    const HttpReply login = dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024"));
    ASSERT_EQ(login.status, 200) << login.body;
    const QJsonObject challenge = login.json();
    EXPECT_EQ(challenge.value("status"), "mfa_required");
    // The type is checked apart from the value: toInteger() gives 0 for a string, and the next
    // line would then fail without showing why.
    EXPECT_TRUE(challenge.value("expires_at").isDouble());
    EXPECT_GT(challenge.value("expires_at").toInteger(), dev().serverNow());
    // Read after the login, whose challenge this code has to answer.
    const QString code = dev().latestCode("demo@mail.veltora.test");
    ASSERT_EQ(code.size(), 6);

    // Keeps the wrong code wrong even if the mailed one happens to be 000000; in that case 111111
    // is sent.
    const QString wrong = code == "000000" ? "111111" : "000000";
    // One wrong code must not use the challenge up, since the right code is sent to the same
    // challenge next.
    expectRefusal(sendCode(challenge.value("challenge_id").toString(), wrong), 400, "otp_invalid");

    const HttpReply mfa = sendCode(challenge.value("challenge_id").toString(), code);
    ASSERT_EQ(mfa.status, 200) << mfa.body;
    const QJsonObject session = mfa.json();
    EXPECT_EQ(session.value("status"), "authenticated");
    // Without these the test would go on with an empty token and fail at the profile request, far
    // from the cause.
    ASSERT_TRUE(session.value("session_token").isString());
    ASSERT_TRUE(session.value("refresh_token").isString());

    // Shows that the token really opens an authenticated endpoint, beyond being present in the
    // reply.
    const HttpReply profile =
        dev().api("GET", "/api/account/management/profile", {}, session.value("session_token").toString());
    ASSERT_EQ(profile.status, 200) << profile.body;
    EXPECT_EQ(profile.json().value("username"), "demo");
    EXPECT_EQ(profile.json().value("email_verified"), QJsonValue(true));
    EXPECT_EQ(profile.json().value("sentrel_active"), QJsonValue(false));
    // A used challenge cannot sign in a second time.
    expectRefusal(sendCode(challenge.value("challenge_id").toString(), code), 400, "challenge_invalid");
}

TEST_F(AccountContract, SignInWithoutSecondFactorWhenSwitchedOff) {
    // Affects the e-mailed code only. With it off, the password reply itself carries the session
    // and no challenge has to be answered.
    dev().setSwitches({{"login_email_second_factor", false}});
    const HttpReply login = dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024"));
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.json().value("status"), "authenticated");
    EXPECT_TRUE(login.json().value("session_token").isString());
    // The token account still needs its code.
    EXPECT_EQ(
        dev().api("POST", "/api/account/login", loginBody("bound", "bound-pass-2024")).json().value("status"),
        "mfa_required");
}

TEST_F(AccountContract, SignInRefusalsTheLoginScreenMaps) {
    struct Case {
        const char* name;
        QJsonObject body;
        QJsonObject switches;
        int status;
        const char* code;
    };
    // The first two rows expect the same status and code, so a reply doesn't tell whether the
    // account exists. The rows after them each change one thing about a login that names a seeded
    // account.
    const Case cases[] = {
        {"wrong password", loginBody("demo", "wrong"), {}, 401, "invalid_credentials"},
        {"unknown account", loginBody("nobody-here", "demo-pass-2024"), {}, 401, "invalid_credentials"},
        {"unverified e-mail",
         loginBody("unverified", "unverified-pass-2024"),
         {},
         403,
         "verified_email_required"},
        {"mail down",
         loginBody("demo", "demo-pass-2024"),
         {{"email_delivery", false}},
         503,
         "email_delivery_unavailable"},
        {"other purpose",
         {{"username", "demo"},
          {"password", "demo-pass-2024"},
          {"login_purpose", "GAME"},
          {"client_context", "x"}},
         {},
         400,
         "login_purpose_unsupported"},
        {"password as number",
         {{"username", "demo"},
          {"password", 12345},
          {"login_purpose", "WEB_ACCOUNT_2FA"},
          {"client_context", "x"}},
         {},
         400,
         "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the switches so that each row starts afresh: the "mail down" switch and the
        // refused logins of earlier rows should not decide a later row's answer.
        dev().reset();
        if (!c.switches.isEmpty()) {
            dev().setSwitches(c.switches);
        }
        expectRefusal(dev().api("POST", "/api/account/login", c.body), c.status, c.code);
    }
    // The service insists on its envelope of headers and JSON.
    expectRefusal(
        dev().send("POST", "/api/account/login", "{\"username\": ", {{"X-VELTORA-API-Version", "1"}}), 400,
        "invalid_json");
    // The reverse of the call above: here the body parses but the version header is missing, and
    // the version is what gets reported.
    expectRefusal(dev().send("POST", "/api/account/login", "{}", {{"Content-Type", "application/json"}}), 400,
                  "api_version_unsupported");
}

// Five wrong passwords are each answered as such; the sixth attempt is refused for the count
// alone.
TEST_F(AccountContract, RepeatedWrongPasswordsAreRateLimited) {
    for (int i = 0; i < 5; ++i) {
        expectRefusal(dev().api("POST", "/api/account/login", loginBody("demo", "wrong")), 401,
                      "invalid_credentials");
    }
    // The right password is used on purpose: 429 here shows that the limit outranks the password
    // check.
    expectRefusal(dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024")), 429,
                  "rate_limited");
    // 15 * 60 + 1 = 901 seconds, one second past a quarter of an hour, after which the same login
    // is accepted again.
    dev().advanceClock(15 * 60 + 1);
    EXPECT_EQ(dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024")).status, 200);
}

TEST_F(AccountContract, TokenCodeAcceptsOneStepOfDrift) {
    struct Case {
        qint64 shiftSeconds;
        bool accepted;
    };
    // Codes made for 60 seconds before or after the server's time pass, those for 120 seconds
    // either way don't. Both directions are covered, as a device clock may be slow or fast.
    for (const Case c :
         {Case{0, true}, Case{-60, true}, Case{60, true}, Case{-120, false}, Case{120, false}}) {
        SCOPED_TRACE(c.shiftSeconds);
        // A new challenge for each case, because an accepted code uses its challenge up and the
        // next case would be refused for the wrong reason.
        const QString challenge = startBoundLogin();
        const QString code = DevServerFixture::totpCode(boundSecret(), dev().serverNow() + c.shiftSeconds);
        const HttpReply reply = sendCode(challenge, code);
        if (c.accepted) {
            EXPECT_EQ(reply.status, 200) << reply.body;
        } else {
            expectRefusal(reply, 400, "app_login_otp_invalid");
        }
    }
}

TEST_F(AccountContract, WrongTokenCodesLockTheChallenge) {
    const QString challenge = startBoundLogin();
    const QString right = DevServerFixture::totpCode(boundSecret(), dev().serverNow());
    // Picks a code that differs from the current one: if that is 123456, 654321 is sent instead.
    const QString wrong = right == "123456" ? "654321" : "123456";
    // Four wrong codes get the ordinary refusal and the fifth, below, gets the lock. The right
    // code must not be sent before that, as it would complete the sign-in.
    for (int i = 0; i < 4; ++i) {
        expectRefusal(sendCode(challenge, wrong), 400, "app_login_otp_invalid");
    }
    expectRefusal(sendCode(challenge, wrong), 423, "app_login_otp_locked");
    // Locked means locked: even the right code no longer signs in.
    expectRefusal(sendCode(challenge, right), 423, "app_login_otp_locked");
    // The lock belongs to one challenge: an unknown id is still reported as invalid, not as
    // locked.
    expectRefusal(sendCode("lch_unknown", right), 400, "challenge_invalid");

    // The same account can open a new challenge after the lock, so the account itself isn't shut
    // out.
    const QString expiring = startBoundLogin();
    // The code below is computed after the clock has moved, so it is current and only the
    // challenge's age can cause the refusal.
    dev().advanceClock(301);
    expectRefusal(sendCode(expiring, DevServerFixture::totpCode(boundSecret(), dev().serverNow())), 400,
                  "challenge_invalid");
}

TEST_F(AccountContract, ExpiredAccessTokenThenRefreshRotatesBothTokens) {
    const Tokens first = signIn("demo", "demo-pass-2024");
    EXPECT_EQ(dev().api("GET", "/api/account/management/profile", {}, first.access).status, 200);
    // By now the access token has run out while the refresh token still works, the state in which
    // a client has to refresh.
    dev().advanceClock(901);
    expectRefusal(dev().api("GET", "/api/account/management/profile", {}, first.access), 401,
                  "authentication_required");

    const HttpReply refreshed =
        dev().api("POST", "/api/account/sentrel/session/refresh", {{"refresh_token", first.refresh}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const QString access = refreshed.json().value("session_token").toString();
    const QString refresh = refreshed.json().value("refresh_token").toString();
    // Both tokens must be replaced. A refresh that returned the old refresh token would make the
    // replay check below meaningless.
    EXPECT_NE(access, first.access);
    EXPECT_NE(refresh, first.refresh);
    EXPECT_EQ(dev().api("GET", "/api/account/management/profile", {}, access).status, 200);

    // Replaying the old refresh token is refused and ends that sign-in for the new tokens too.
    expectRefusal(
        dev().api("POST", "/api/account/sentrel/session/refresh", {{"refresh_token", first.refresh}}), 401,
        "refresh_token_invalid");
    expectRefusal(dev().api("GET", "/api/account/management/profile", {}, access), 401,
                  "authentication_required");
    // This refresh token has never been used, so its refusal can only come from the replay of the
    // older one.
    expectRefusal(dev().api("POST", "/api/account/sentrel/session/refresh", {{"refresh_token", refresh}}),
                  401, "refresh_token_invalid");
}

TEST_F(AccountContract, RefreshTokenExpires) {
    // Set before signing in, so that the token is issued with the 60-second lifetime in force; 61
    // seconds then puts it just past its end.
    dev().setSwitches({{"refresh_ttl_seconds", 60}});
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    dev().advanceClock(61);
    expectRefusal(
        dev().api("POST", "/api/account/sentrel/session/refresh", {{"refresh_token", tokens.refresh}}), 401,
        "refresh_token_invalid");
}

TEST_F(AccountContract, LogoutEndsTheSession) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    // The access token authenticates the call and the refresh token goes in the body. Both must be
    // dead afterwards, or the session could be renewed after signing out.
    const HttpReply logout =
        dev().api("POST", "/api/account/logout", {{"refresh_token", tokens.refresh}}, tokens.access);
    EXPECT_EQ(logout.status, 200) << logout.body;
    expectRefusal(dev().api("GET", "/api/account/management/profile", {}, tokens.access), 401,
                  "authentication_required");
    expectRefusal(
        dev().api("POST", "/api/account/sentrel/session/refresh", {{"refresh_token", tokens.refresh}}), 401,
        "refresh_token_invalid");
    // The app may not hold a refresh token any more: null is accepted.
    const Tokens other = signIn("demo", "demo-pass-2024");
    EXPECT_EQ(
        dev().api("POST", "/api/account/logout", {{"refresh_token", QJsonValue::Null}}, other.access).status,
        200);
}

// Signing out of the app signs the account out of the website too: the web sessions the app's
// single sign-on opened end with it, those of other accounts stay.
TEST_F(AccountContract, LogoutEndsTheAccountsWebSessions) {
    const Tokens demo = signIn("demo", "demo-pass-2024");
    // A second account with its own web session shows that the logout reaches no further than the
    // account that made it.
    const Tokens newcomer = signIn("newcomer", "newcomer-pass-2024");
    const std::string page = "/en/support/account/?view=security-devices";
    const std::string demoCookie = websiteCookie(demo.access, QString::fromStdString(page));
    const std::string newcomerCookie = websiteCookie(newcomer.access, QString::fromStdString(page));
    // Judges by the page's content and not by its status: the binding form in the body is taken as
    // the sign of a live web session.
    const auto signedIn = [&](const std::string& cookie) {
        return dev().send("GET", page, {}, {{"Cookie", cookie}}).body.find("binding-form") !=
               std::string::npos;
    };
    // Without this, a cookie that never worked would let the check after the logout pass.
    ASSERT_TRUE(signedIn(demoCookie));

    EXPECT_EQ(dev().api("POST", "/api/account/logout", {{"refresh_token", demo.refresh}}, demo.access).status,
              200);

    EXPECT_FALSE(signedIn(demoCookie));
    EXPECT_TRUE(signedIn(newcomerCookie));
}

TEST_F(AccountContract, AuthenticatedEndpointsRefuseMissingAndUnknownTokens) {
    // Method and path pairs. An endpoint added here also needs its required fields in the shared
    // body below, or it may be refused for the body instead of the token.
    const char* endpoints[][2] = {
        {"POST", "/api/account/logout"},
        {"POST", "/api/account/sentrel/web-sso/ticket"},
        {"POST", "/api/account/locale"},
        {"POST", "/api/account/sentrel/security/request"},
        {"POST", "/api/account/sentrel/security/confirm"},
        {"GET", "/api/account/management/profile"},
        {"POST", "/api/account/management/password/change"},
        {"POST", "/api/v1/security/devices/bootstrap"},
        {"GET", "/api/v1/security/device-state?public_key=x"},
        {"POST", "/api/v1/security/bindings/preview"},
        {"POST", "/api/v1/security/bindings/confirm"},
    };
    // A body that is complete for each endpoint, so only the token decides.
    const QJsonObject body{{"refresh_token", "x"},
                           {"target_path", "/en/"},
                           {"locale", "en"},
                           {"purpose", "SENTREL_BIND"},
                           {"password", "x"},
                           {"channel", "EMAIL"},
                           {"challenge_id", "x"},
                           {"code", "123456"},
                           {"old_password", "x"},
                           {"new_password", "xxxxxx"},
                           {"password_confirmation", "xxxxxx"},
                           {"device_public_key", "x"},
                           {"key_algorithm", "x"},
                           {"platform", "MACOS"},
                           {"display_name", "Mac"},
                           {"binding_code", "x"},
                           {"security_token", "x"},
                           {"totp_code", "123456"}};
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(endpoint[1]);
        // Each endpoint is called without a token and then with one the server never issued; both
        // must give the same answer, so a client needs one path for signing in again.
        expectRefusal(dev().api(endpoint[0], endpoint[1], body), 401, "authentication_required");
        expectRefusal(dev().api(endpoint[0], endpoint[1], body, "vst_not-a-token"), 401,
                      "authentication_required");
    }
}

TEST_F(AccountContract, WebSsoTicketSignsTheWebsiteInOnce) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    const HttpReply ticket =
        dev().api("POST", "/api/account/sentrel/web-sso/ticket",
                  {{"target_path", "/ja/support/account/?view=security-devices"}}, tokens.access);
    ASSERT_EQ(ticket.status, 200) << ticket.body;
    const QUrl url(ticket.json().value("exchange_url").toString());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "veltora.net");
    // QUrl gives -1 when the URL names no port, so this requires the plain public address and not
    // the test server's own.
    EXPECT_EQ(url.port(), -1);

    // The exchange URL points at the public host, so only its path and query are replayed against
    // the test server. Both are taken fully encoded, to send the ticket exactly as it was issued.
    const std::string landingPath =
        url.path(QUrl::FullyEncoded).toStdString() + "?" + url.query(QUrl::FullyEncoded).toStdString();
    const HttpReply landing = dev().send("GET", landingPath);
    ASSERT_EQ(landing.status, 302);
    EXPECT_EQ(landing.header("location"), "/ja/support/account/?view=security-devices");
    const std::string cookie = landing.header("set-cookie");
    // HttpOnly keeps the session cookie from page scripts, Secure keeps it off plain HTTP.
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("Secure"), std::string::npos);
    // A Cookie header carries only the name and value, so the attributes are cut off: "a=b;
    // Secure" becomes "a=b". Without a semicolon, find() gives npos and the whole string is kept.
    const HttpReply page = dev().send("GET", "/ja/support/account/?view=security-devices", {},
                                      {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_NE(page.body.find("signed-in-user"), std::string::npos);
    EXPECT_NE(page.body.find("binding-form"), std::string::npos);

    EXPECT_EQ(dev().send("GET", landingPath).status, 400) << "a ticket is good once";

    // The target must be a path on the site itself. The first two name another host, the third has
    // no leading slash, and the last reads as slash, backslash, which browsers treat like a double
    // slash.
    for (const char* target :
         {"//evil.example/x", "https://evil.example/", "relative/path", "/\\evil.example"}) {
        SCOPED_TRACE(target);
        expectRefusal(dev().api("POST", "/api/account/sentrel/web-sso/ticket", {{"target_path", target}},
                                tokens.access),
                      400, "target_path_invalid");
    }
}

TEST_F(AccountContract, LocaleUpdateTakesTheEightTags) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    for (const char* tag : {"zh-CN", "zh-Hant", "en", "ja", "ko", "fr", "th", "de"}) {
        EXPECT_EQ(dev().api("POST", "/api/account/locale", {{"locale", tag}}, tokens.access).status, 200)
            << tag;
    }
    // "de" is expected because it is the last tag in the loop above; reordering that list changes
    // this value.
    EXPECT_EQ(dev()
                  .api("GET", "/api/account/management/profile", {}, tokens.access)
                  .json()
                  .value("preferred_locale"),
              "de");
    expectRefusal(dev().api("POST", "/api/account/locale", {{"locale", "pt-BR"}}, tokens.access), 400,
                  "locale_unsupported");
}

TEST_F(AccountContract, PasswordChangeChecksAndEndsOtherSessions) {
    // Two sessions of one account: the change is made from the second, and the first stands for
    // another device.
    const Tokens other = signIn("demo", "demo-pass-2024");
    const Tokens current = signIn("demo", "demo-pass-2024");
    auto change = [&](const char* oldPassword, const char* next, const char* confirmation) {
        return dev().api(
            "POST", "/api/account/management/password/change",
            {{"old_password", oldPassword}, {"new_password", next}, {"password_confirmation", confirmation}},
            current.access);
    };
    // Each refused change has one fault: the old password, the new one's length, then the
    // confirmation. None may alter anything, as the successful change below still gives the
    // original password.
    expectRefusal(change("wrong", "new-pass-1", "new-pass-1"), 400, "invalid_credentials");
    expectRefusal(change("demo-pass-2024", "short", "short"), 400, "password_invalid");
    expectRefusal(change("demo-pass-2024", "new-pass-1", "new-pass-2"), 400,
                  "password_confirmation_mismatch");
    const HttpReply done = change("demo-pass-2024", "new-pass-1", "new-pass-1");
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json().value("ok"), QJsonValue(true));

    // The session that made the change survives, the other one ends.
    EXPECT_EQ(dev().api("GET", "/api/account/management/profile", {}, current.access).status, 200);
    expectRefusal(dev().api("GET", "/api/account/management/profile", {}, other.access), 401,
                  "authentication_required");
    expectRefusal(dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024")), 401,
                  "invalid_credentials");
    EXPECT_EQ(dev().api("POST", "/api/account/login", loginBody("demo", "new-pass-1")).status, 200);
}

// The old password alone isn't enough here. The refusals separate a missing code from a wrong one,
// and the wrong one is "otp_invalid", not the "app_login_otp_invalid" of sign-in.
TEST_F(AccountContract, PasswordChangeOfATokenAccountNeedsTheCode) {
    const Tokens tokens = signIn("bound", "bound-pass-2024");
    QJsonObject body{{"old_password", "bound-pass-2024"},
                     {"new_password", "bound-pass-2025"},
                     {"password_confirmation", "bound-pass-2025"}};
    expectRefusal(dev().api("POST", "/api/account/management/password/change", body, tokens.access), 400,
                  "otp_required");
    // A code from 180 seconds ago lies beyond the 120 seconds already refused at sign-in.
    body.insert("totp_code", DevServerFixture::totpCode(boundSecret(), dev().serverNow() - 180));
    expectRefusal(dev().api("POST", "/api/account/management/password/change", body, tokens.access), 400,
                  "otp_invalid");
    // insert() replaces the value of an existing key, so the stale code is gone and the rest of
    // the body stays the same.
    body.insert("totp_code", DevServerFixture::totpCode(boundSecret(), dev().serverNow()));
    EXPECT_EQ(dev().api("POST", "/api/account/management/password/change", body, tokens.access).status, 200);
}

}  // namespace
}  // namespace veltora::test
