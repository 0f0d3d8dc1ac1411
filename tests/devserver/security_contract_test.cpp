/*
 * Checks how an account gets a security device: bootstrap registers a public key as a pending
 * device with a binding code, and the binding is then completed on the website or on the device,
 * depending on the binding_flow switch. In the website flow the secret appears after the binding;
 * in the device flow it comes first, and a security token earned with password and mailed code
 * authorises the last step. Further tests cover refused keys, mixed-up accounts, the emergency
 * unbind and expired binding codes. The helpers return the raw reply, so one call serves both
 * success and refusal.
 */
#include <QUrl>

#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

using SecurityContract = DevServerTest;

void expectRefusal(const HttpReply& reply, int status, const char* code) {
    EXPECT_EQ(reply.status, status) << reply.body;
    // The member has to be present and false: a missing one reads as undefined and does not
    // compare equal.
    EXPECT_EQ(reply.json().value("ok"), QJsonValue(false)) << reply.body;
    EXPECT_EQ(reply.json().value("error").toString(), code) << reply.body;
    EXPECT_FALSE(reply.json().value("error_id").toString().isEmpty());
}

// The key is Base64 text of the uncompressed point, as awkwardPublicKey() returns it.
QJsonObject bootstrapBody(const QString& key) {
    return {{"device_public_key", key},
            {"key_algorithm", "ECDSA_P256_SHA256_X963"},
            {"platform", "MACOS"},
            {"display_name", "Mac"}};
}

HttpReply bootstrap(const QString& access, const QString& key) {
    return DevServerTest::dev().api("POST", "/api/v1/security/devices/bootstrap", bootstrapBody(key), access);
}

HttpReply deviceState(const QString& access, const QString& key) {
    // Unencoded, a "+" in a query may be read as a space, and the server would look for another
    // key.
    const std::string query = QUrl::toPercentEncoding(key).toStdString();
    return DevServerTest::dev().api("GET", "/api/v1/security/device-state?public_key=" + query, {}, access);
}

// Password and e-mailed code give the security token of an on-device binding.
QString securityToken(const QString& access, const QString& email, const char* password) {
    const HttpReply request = DevServerTest::dev().api(
        "POST", "/api/account/sentrel/security/request",
        {{"purpose", "SENTREL_BIND"}, {"password", password}, {"channel", "EMAIL"}}, access);
    EXPECT_EQ(request.status, 200) << request.body;
    // The challenge id ties the code to this request. The mail is looked up by address, so email
    // must belong to the account behind access.
    const HttpReply confirm =
        DevServerTest::dev().api("POST", "/api/account/sentrel/security/confirm",
                                 {{"challenge_id", request.json().value("challenge_id")},
                                  {"code", DevServerTest::dev().latestCode(email)}},
                                 access);
    EXPECT_EQ(confirm.status, 200) << confirm.body;
    return confirm.json().value("security_token").toString();
}

TEST_F(SecurityContract, BootstrapRefusesWhatIsNotAP256Point) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    // Has the length and the 0x04 prefix of an uncompressed point (1 + 32 + 32 bytes), so a check
    // of the form alone would let it through; the coordinates do not satisfy the curve equation.
    QByteArray offCurve(65, '\x11');
    offCurve[0] = '\x04';
    // Prefix 0x02 and 33 bytes are the compressed form, which this endpoint does not take.
    QByteArray compressed(33, '\x22');
    compressed[0] = '\x02';
    const QString valid = awkwardPublicKey();
    struct Case {
        const char* name;
        QJsonObject body;
    };
    // Starts from a valid key, so the algorithm name is the one thing wrong.
    QJsonObject wrongAlgorithm = bootstrapBody(valid);
    wrongAlgorithm.insert("key_algorithm", "RSA_2048");
    const Case cases[] = {
        {"not Base64", bootstrapBody("not base64 at all!")},
        {"empty", bootstrapBody("")},
        {"off the curve", bootstrapBody(QString::fromLatin1(offCurve.toBase64()))},
        {"compressed point", bootstrapBody(QString::fromLatin1(compressed.toBase64()))},
        {"other algorithm", wrongAlgorithm},
    };
    // Bad keys and a bad algorithm share one error code; the trace name tells which case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(dev().api("POST", "/api/v1/security/devices/bootstrap", c.body, tokens.access), 400,
                      "device_public_key_invalid");
    }
}

TEST_F(SecurityContract, WebsiteFlowBindsWithTheCodeAndThenHandsOutTheSecret) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    const QString key = awkwardPublicKey();
    const HttpReply first = bootstrap(tokens.access, key);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json().value("status"), "PENDING_BIND");
    EXPECT_FALSE(first.json().contains("secret_base32")) << "no secret before the binding";
    // Kept to show that later calls speak of the same device and the same pending binding code.
    const QString deviceId = first.json().value("device_id").toString();
    const QString bindingCode = first.json().value("binding_code").toString();

    // Bootstrapping again with the same key finds the same device.
    EXPECT_EQ(bootstrap(tokens.access, key).json().value("device_id").toString(), deviceId);
    // "+", "/" and "=" arrive intact when percent-encoded.
    const HttpReply state = deviceState(tokens.access, key);
    ASSERT_EQ(state.status, 200) << state.body;
    EXPECT_EQ(state.json().value("device_id").toString(), deviceId);
    EXPECT_EQ(state.json().value("binding_code").toString(), bindingCode);

    const std::string cookie = websiteCookie(tokens.access, "/en/support/account/?view=security-devices");
    // The CSRF token is read from a page loaded with the same cookie that the form posts send.
    const HttpReply page =
        dev().send("GET", "/en/support/account/?view=security-devices", {}, {{"Cookie", cookie}});
    const std::string csrf = csrfOf(page.body);
    ASSERT_FALSE(csrf.empty()) << page.body;
    const HttpHeaders form{{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}};
    // Lower case on purpose: the website has to accept the code however it is typed.
    const std::string typed = QUrl::toPercentEncoding(bindingCode.toLower()).toStdString();
    // The refusal must not use up the binding code, because the next post sends it again.
    EXPECT_EQ(dev().send("POST", "/en/support/account/bind", "binding_code=" + typed, form).status, 403)
        << "a form without its CSRF token is refused";
    const HttpReply bound =
        dev().send("POST", "/en/support/account/bind", "csrf=" + csrf + "&binding_code=" + typed, form);
    EXPECT_EQ(bound.status, 200) << bound.body;

    // The app learns of the binding by asking for the device state again, and this is where it
    // first gets the secret.
    const HttpReply active = deviceState(tokens.access, key);
    EXPECT_EQ(active.json().value("status"), "ACTIVE");
    EXPECT_FALSE(active.json().value("secret_base32").toString().isEmpty());
    EXPECT_EQ(
        dev().api("GET", "/api/account/management/profile", {}, tokens.access).json().value("sentrel_active"),
        QJsonValue(true));
    // From now on the account signs in with this device's code.
    const HttpReply login = dev().api("POST", "/api/account/login", loginBody("demo", "demo-pass-2024"));
    EXPECT_EQ(login.json().value("mfa_method"), "SENTREL_TOTP");
    // Computed from the new secret; signIn() would use the seeded device's secret, which is not
    // this one.
    const QString code =
        DevServerFixture::totpCode(active.json().value("secret_base32").toString(), dev().serverNow());
    EXPECT_EQ(dev()
                  .api("POST", "/api/account/login/mfa",
                       {{"auth_challenge_id", login.json().value("challenge_id")}, {"otp_code", code}})
                  .status,
              200);
}

TEST_F(SecurityContract, DeviceFlowBindsWithPasswordMailAndCode) {
    // Has to come before the bootstrap, whose answer already differs between the flows.
    dev().setSwitches({{"binding_flow", "device"}});
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    const QString key = awkwardPublicKey();
    const HttpReply first = bootstrap(tokens.access, key);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json().value("status"), "PENDING_BIND");
    const QString secret = first.json().value("secret_base32").toString();
    ASSERT_FALSE(secret.isEmpty()) << "the on-device flow hands out the secret before the binding";
    const QString bindingCode = first.json().value("binding_code").toString();

    // A wrong password ends the request here, before there is a challenge to confirm.
    expectRefusal(
        dev().api("POST", "/api/account/sentrel/security/request",
                  {{"purpose", "SENTREL_BIND"}, {"password", "wrong"}, {"channel", "EMAIL"}}, tokens.access),
        400, "invalid_credentials");
    const HttpReply request = dev().api(
        "POST", "/api/account/sentrel/security/request",
        {{"purpose", "SENTREL_BIND"}, {"password", "demo-pass-2024"}, {"channel", "EMAIL"}}, tokens.access);
    ASSERT_EQ(request.status, 200) << request.body;
    const QString mailed = dev().latestCode("demo@mail.veltora.test");
    // Sends "000000" unless that happens to be the mailed code, then "000001", so the code is
    // certain to be wrong. The challenge survives the miss: the right code is accepted for it
    // next.
    expectRefusal(dev().api("POST", "/api/account/sentrel/security/confirm",
                            {{"challenge_id", request.json().value("challenge_id")},
                             {"code", mailed == "000000" ? "000001" : "000000"}},
                            tokens.access),
                  400, "otp_invalid");
    const HttpReply confirm =
        dev().api("POST", "/api/account/sentrel/security/confirm",
                  {{"challenge_id", request.json().value("challenge_id")}, {"code", mailed}}, tokens.access);
    ASSERT_EQ(confirm.status, 200) << confirm.body;
    const QString token = confirm.json().value("security_token").toString();

    // Shows which device a binding code stands for without spending the security token, which the
    // confirmation needs again.
    const HttpReply preview =
        dev().api("POST", "/api/v1/security/bindings/preview",
                  {{"binding_code", bindingCode}, {"security_token", token}}, tokens.access);
    ASSERT_EQ(preview.status, 200) << preview.body;
    EXPECT_EQ(preview.json().value("device_id"), first.json().value("device_id"));

    // Five minutes old, well past the drift that is tolerated. The same token and binding code
    // succeed just below, so a wrong code must use up neither.
    const QString stale = DevServerFixture::totpCode(secret, dev().serverNow() - 300);
    expectRefusal(dev().api("POST", "/api/v1/security/bindings/confirm",
                            {{"binding_code", bindingCode}, {"security_token", token}, {"totp_code", stale}},
                            tokens.access),
                  400, "otp_invalid");
    // Taken at the server's time, which a test can move away from the local clock.
    const QString code = DevServerFixture::totpCode(secret, dev().serverNow());
    const HttpReply bound = dev().api(
        "POST", "/api/v1/security/bindings/confirm",
        {{"binding_code", bindingCode}, {"security_token", token}, {"totp_code", code}}, tokens.access);
    ASSERT_EQ(bound.status, 200) << bound.body;
    EXPECT_EQ(deviceState(tokens.access, key).json().value("status"), "ACTIVE");
    // The security token served its one binding.
    expectRefusal(dev().api("POST", "/api/v1/security/bindings/preview",
                            {{"binding_code", bindingCode}, {"security_token", token}}, tokens.access),
                  403, "security_token_invalid");
}

TEST_F(SecurityContract, RefusalsTheTokenScreenMaps) {
    // demo starts without a device and bound owns the seeded one; the refusals depend on that
    // difference.
    const Tokens demo = signIn("demo", "demo-pass-2024");
    const Tokens bound = signIn("bound", "bound-pass-2024");
    const QString seededKey = dev().seed().value("bound_device").toObject().value("public_key").toString();

    // An account with an active device cannot simply add a second key.
    expectRefusal(bootstrap(bound.access, awkwardPublicKey()), 409, "device_replacement_required");
    // The key itself is valid but already belongs to the other account.
    expectRefusal(bootstrap(demo.access, seededKey), 403, "cross_account_device_binding_forbidden");
    // An unknown key and a key of another account get the same answer.
    expectRefusal(deviceState(demo.access, awkwardPublicKey()), 404, "device_not_found");
    expectRefusal(deviceState(demo.access, seededKey), 404, "device_not_found");  // another account's device

    // A pending device of one account cannot be bound by another.
    const HttpReply pending = bootstrap(demo.access, awkwardPublicKey());
    const Tokens newcomer = signIn("newcomer", "newcomer-pass-2024");
    // A genuine token of newcomer, so the refusal below is about who owns the device and not about
    // the token. It is also good for the later previews, since a preview does not spend it.
    const QString token = securityToken(newcomer.access, "newcomer@mail.veltora.test", "newcomer-pass-2024");
    expectRefusal(
        dev().api("POST", "/api/v1/security/bindings/preview",
                  {{"binding_code", pending.json().value("binding_code")}, {"security_token", token}},
                  newcomer.access),
        403, "cross_account_device_binding_forbidden");
    // With the same valid token, a binding code that matches no device gives 404 instead of 403.
    expectRefusal(dev().api("POST", "/api/v1/security/bindings/preview",
                            {{"binding_code", "ZZZZ-ZZZZ"}, {"security_token", token}}, newcomer.access),
                  404, "device_not_found");
    // The reverse mix: demo owns the pending device but presents the token of newcomer.
    expectRefusal(
        dev().api("POST", "/api/v1/security/bindings/preview",
                  {{"binding_code", pending.json().value("binding_code")}, {"security_token", token}},
                  demo.access),
        403, "security_token_invalid");

    // After an emergency unbind on the website the key is gone for good.
    const std::string cookie = websiteCookie(bound.access, "/en/support/account/?view=emergency");
    // Loaded for its CSRF token, which the unbind form has to send back under the same cookie.
    const HttpReply page = dev().send("GET", "/en/support/account/?view=emergency", {}, {{"Cookie", cookie}});
    const HttpReply unbound =
        dev().send("POST", "/en/support/account/emergency-unbind", "csrf=" + csrfOf(page.body),
                   {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(unbound.status, 200) << unbound.body;
    // These checks come last because the unbind takes away the seeded device that the refusals
    // above rely on.
    expectRefusal(deviceState(bound.access, seededKey), 404, "device_not_found");
    // The owner cannot register the old key again either, although a new key, refused above with
    // device_replacement_required, is now accepted.
    expectRefusal(bootstrap(bound.access, seededKey), 409, "device_key_revoked");
    EXPECT_EQ(bootstrap(bound.access, awkwardPublicKey()).status, 200) << "a new key may replace it";
}

TEST_F(SecurityContract, ExpiredBindingCodeIsRenewed) {
    dev().setSwitches({{"binding_code_ttl_seconds", 60}});
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    const QString key = awkwardPublicKey();
    const QString code = bootstrap(tokens.access, key).json().value("binding_code").toString();
    // One second past the 60-second lifetime set above.
    dev().advanceClock(61);
    // Asking for the device state is enough to get a new code; the app does not have to bootstrap
    // again.
    const QString renewed = deviceState(tokens.access, key).json().value("binding_code").toString();
    EXPECT_FALSE(renewed.isEmpty());
    EXPECT_NE(renewed, code);
}

}  // namespace
}  // namespace veltora::test
