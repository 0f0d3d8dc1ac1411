/*
 * Runs a development server for a test suite and gives its tests the multi-request steps they
 * share: signing in, getting a human-check proof, making a device key and opening a website
 * session. The suite set-up creates the server in the static s_server, SetUp skips or fails the
 * test if it is not usable, and the helpers then reach it through dev(), which dereferences that
 * pointer without a check.
 */
#include "tests/devserver/devserver_test_base.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "build_settings.h"

namespace veltora::test {

void DevServerTest::SetUpTestSuite() {
    // Without a binary s_server stays null, and SetUp turns that into a skip.
    if (DevServerFixture::binaryPath().isEmpty()) {
        return;
    }
    s_server = std::make_unique<DevServerFixture>();
    s_server->start();
}

void DevServerTest::TearDownTestSuite() {
    s_server.reset();
}

void DevServerTest::SetUp() {
    if (DevServerFixture::binaryPath().isEmpty()) {
        // The skip returns from this function only; an override that calls it has to ask
        // IsSkipped() before it uses dev().
        GTEST_SKIP() << "VELTORA_DEVSERVER is not set; run this suite through ctest";
    }
    // A failed start is reported here, with the server's own error text, and the test body does
    // not run.
    ASSERT_TRUE(s_server && s_server->isRunning()) << (s_server ? s_server->error().toStdString() : "");
    s_server->reset();
}

QJsonObject DevServerTest::loginBody(const QString& username, const QString& password) {
    return {{"username", username},
            {"password", password},
            {"login_purpose", "WEB_ACCOUNT_2FA"},
            {"client_context", "VELTORA_TOKEN_APP"}};
}

// Uses EXPECT because ASSERT cannot return from a function with a result; after a failure the
// tokens may be empty. When no second factor is asked for, the first answer already holds them.
DevServerTest::Tokens DevServerTest::signIn(const QString& username, const QString& password) {
    const HttpReply login = dev().api("POST", "/api/account/login", loginBody(username, password));
    EXPECT_EQ(login.status, 200) << login.body;
    QJsonObject answer = login.json();
    if (answer.value("status") == "mfa_required") {
        QString code;
        if (answer.value("mfa_method") == "EMAIL") {
            const QJsonArray accounts = dev().seed().value("accounts").toArray();
            for (const auto& a : accounts) {
                if (a.toObject().value("username") == username) {
                    code = dev().latestCode(a.toObject().value("email").toString());
                }
            }
            if (code.isEmpty()) {
                // A registered account: its address is not among the demo accounts, but it is the newest
                // mail.
                const QJsonArray mail = dev().outbox();
                code = mail.last().toObject().value("code").toString();
            }
        } else {
            // This secret belongs to the seeded device, so an account that bound another device
            // during the test has to compute its code itself.
            const QString secret =
                dev().seed().value("bound_device").toObject().value("secret_base32").toString();
            code = DevServerFixture::totpCode(secret, dev().serverNow());
        }
        const HttpReply mfa =
            dev().api("POST", "/api/account/login/mfa",
                      {{"auth_challenge_id", answer.value("challenge_id")}, {"otp_code", code}});
        EXPECT_EQ(mfa.status, 200) << mfa.body;
        answer = mfa.json();
    }
    return {answer.value("session_token").toString(), answer.value("refresh_token").toString()};
}

QString DevServerTest::turnstileToken(const QString& action) {
    const QJsonObject body{{"sitekey", build::kTurnstileSiteKey}, {"action", action}};
    const HttpReply reply = dev().send(
        "POST", "/turnstile/v0/dev/token", QJsonDocument(body).toJson().toStdString(),
        {{"Content-Type", "text/plain"}, {"Origin", "https://veltora.net"}}, "challenges.cloudflare.com");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("token").toString();
}

// An uncompressed point is 65 bytes, which gives 88 Base64 characters ending in one "=", so the
// loop really waits for "+" and "/". A 33-byte compressed point would have no padding and the loop
// would not end.
QString DevServerTest::awkwardPublicKey() {
    for (;;) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        unsigned char buffer[128];
        std::size_t size = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, buffer, sizeof buffer, &size);
        EVP_PKEY_free(key);
        const QString text = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size)).toBase64());
        if (text.contains('+') && text.contains('/') && text.contains('=')) {
            return text;
        }
    }
}

std::string DevServerTest::csrfOf(const std::string& html) {
    static const QRegularExpression field(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
    // Without a match captured(1) is empty, and so is the result.
    return field.match(QString::fromStdString(html)).captured(1).toStdString();
}

std::string DevServerTest::websiteCookie(const QString& accessToken, const QString& targetPath) {
    const HttpReply ticket =
        dev().api("POST", "/api/account/sentrel/web-sso/ticket", {{"target_path", targetPath}}, accessToken);
    EXPECT_EQ(ticket.status, 200) << ticket.body;
    const QString url = ticket.json().value("exchange_url").toString();
    const std::string pathAndQuery = url.mid(url.indexOf('/', 8)).toStdString();
    const HttpReply landing = dev().send("GET", pathAndQuery);
    // The cookie sits on the redirect answer itself, so the redirect must not be followed.
    EXPECT_EQ(landing.status, 302) << landing.body;
    const std::string cookie = landing.header("set-cookie");
    // Keeps name=value and drops the attributes; with no ";" the whole header stays.
    return cookie.substr(0, cookie.find(';'));
}

}  // namespace veltora::test
