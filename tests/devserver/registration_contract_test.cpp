/*
 * Walks account registration over HTTP, from the region list and policy texts to the e-mail code
 * and the final register call, and checks the error code of the refusals on the way. The order
 * matters: policies() opens a challenge, the e-mail request and confirmation follow under the same
 * client context, and registerBody() joins the results of both. Prepared carries these results
 * between the steps. Human-check proofs are fetched anew whenever a request body is built, since a
 * proof is good for one request.
 */
#include <QJsonArray>
#include <QUrl>

#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

// Sent in each step of a registration; confirming an e-mail code under a different context is
// refused with challenge_invalid.
constexpr char kContext[] = "ctx_0123456789abcdefghijklmnopqr";  // 32 URL-safe characters
// Identifies a registration attempt, so a repeated request can be recognised. It can be a constant
// because the server is reset before each test; the table of refusals below makes its own ids.
constexpr char kRequestId[] = "req_0123456789abcdefghijklmnopqr";

// Uses EXPECT throughout, so one wrong refusal does not hide the checks after it. The error_id is
// only required to be present, as its value is not known beforehand.
void expectRefusal(const HttpReply& reply, int status, const char* code) {
    EXPECT_EQ(reply.status, status) << reply.body;
    EXPECT_EQ(reply.json().value("error").toString(), code) << reply.body;
    EXPECT_FALSE(reply.json().value("error_id").toString().isEmpty());
}

std::string encoded(const QString& text) {
    return QUrl::toPercentEncoding(text).toStdString();
}

class RegistrationContract : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        // A skip in the base returns from the base function alone, and without a server the next
        // dev() call would dereference a null pointer.
        if (IsSkipped()) {
            return;
        }
        // With no waiting time an e-mail code can be requested right after policies(). The switch
        // is set after the base has reset the server, and a test that needs a wait overrides it.
        dev().setSwitches({{"policy_wait_seconds", 0}});
    }

    // Expects success, so refusals of this endpoint are tested with hand-written URLs instead.
    // Some tests ignore the result but still need the call: the e-mail request carries no
    // challenge id, and shares just the region, city, locale and client context with it.
    static QJsonObject policies(const QString& country, const QString& city,
                                const QString& context = kContext) {
        const HttpReply reply = dev().api(
            "GET", "/api/account/policies/required?country_region_code=" + encoded(country) +
                       "&city_id=" + encoded(city) + "&locale=en&client_context=" + encoded(context));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    // Fetches a new proof on each call. A test that wants to send the same proof twice has to keep
    // the returned object and post it again.
    static QJsonObject emailRequest(const QString& email, const QString& country, const QString& city) {
        return {{"email", email},
                {"registration_country_region_code", country},
                {"registration_city_id", city},
                {"preferred_locale", "en"},
                {"client_context", kContext},
                {"turnstile_token", turnstileToken("register_email")}};
    }

    // Policies, e-mail code and its confirmation: what a registration needs before its last call.
    struct Prepared {
        // The whole policies answer; registerBody() takes the challenge id, the accepted versions
        // and the cross-border notice version from it.
        QJsonObject challenge;
        // Proof of the confirmed address, which the register call carries next to the address
        // itself.
        QString emailToken;
    };
    // Runs the three steps in the order the server asks for. The code is read from the outbox
    // after the request, because the request is what sends the mail.
    static Prepared prepare(const QString& email, const QString& country, const QString& city) {
        Prepared out;
        out.challenge = policies(country, city);
        const HttpReply sent =
            dev().api("POST", "/api/account/email-verification/request", emailRequest(email, country, city));
        EXPECT_EQ(sent.status, 200) << sent.body;
        const HttpReply confirmed = dev().api("POST", "/api/account/email-verification/confirm",
                                              {{"challenge_id", sent.json().value("challenge_id")},
                                               {"code", dev().latestCode(email)},
                                               {"client_context", kContext}});
        EXPECT_EQ(confirmed.status, 200) << confirmed.body;
        out.emailToken = confirmed.json().value("email_verification_token").toString();
        return out;
    }

    // Builds a body that is accepted outside mainland China: the identity assertion is empty and
    // the cross-border consent is declined. Policy versions are echoed from the challenge, not
    // written out, so a change of version on the server does not break the tests. Both password
    // fields hold the same text, so a test that changes one gets a mismatch.
    static QJsonObject registerBody(const Prepared& p, const QString& username, const QString& email,
                                    const QString& country, const QString& city) {
        return {
            {"username", username},
            {"email", email},
            {"password", "secret-pass"},
            {"password_confirmation", "secret-pass"},
            {"email_verification_token", p.emailToken},
            {"request_id", kRequestId},
            {"preferred_locale", "en"},
            {"registration_country_region_code", country},
            {"registration_city_id", city},
            {"age_band", "18_PLUS"},
            {"china_identity_assertion", ""},
            {"policy_challenge_id", p.challenge.value("challenge_id")},
            {"policy_acceptances", p.challenge.value("policy_versions")},
            {"policy_views",
             QJsonObject{{"player_rules", true}, {"privacy", true}, {"data_processing", true}}},
            {"cross_border_consent",
             QJsonObject{{"accepted", false}, {"version", p.challenge.value("cross_border_notice_version")}}},
            {"client_context", kContext},
            {"turnstile_token", turnstileToken("register")},
        };
    }
};

TEST_F(RegistrationContract, RegistryOffersTheRegionRules) {
    const HttpReply reply = dev().api("GET", "/api/account/region-city-registry?locale=ja");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Indexed by code so the checks do not depend on the order of the list.
    QHash<QString, QJsonObject> byCode;
    for (const auto& entry : reply.json().value("country_regions").toArray()) {
        byCode.insert(entry.toObject().value("country_region_code").toString(), entry.toObject());
    }
    EXPECT_EQ(byCode["JP"].value("display_name"), "日本");
    // The two flags are separate: US asks for a subdivision but leaves the city open, while JP
    // insists on a city.
    EXPECT_EQ(byCode["US"].value("requires_subdivision"), QJsonValue(true));
    EXPECT_EQ(byCode["US"].value("requires_city"), QJsonValue(false));
    EXPECT_EQ(byCode["JP"].value("requires_city"), QJsonValue(true));
    EXPECT_EQ(byCode["CN"].value("requires_subdivision"), QJsonValue(true));
    // Taken by position; the check is just that the first JP subdivision has a first city with an
    // id.
    const QJsonObject tokyo = byCode["JP"].value("subdivisions").toArray().first().toObject();
    EXPECT_FALSE(tokyo.value("cities").toArray().first().toObject().value("city_id").toString().isEmpty());
    // The locale has no default: leaving it out is an invalid request.
    expectRefusal(dev().api("GET", "/api/account/region-city-registry"), 400, "invalid_request");
}

TEST_F(RegistrationContract, PoliciesAndDocumentsAgreeOnVersions) {
    const QJsonObject challenge = policies("DE", "");
    EXPECT_EQ(challenge.value("cross_border_consent_required"), QJsonValue(false));
    // The field has to be a number even with the wait switched to 0 in SetUp.
    EXPECT_TRUE(challenge.value("wait_seconds").isDouble());
    for (const char* key : {"player_rules", "privacy", "data_processing"}) {
        SCOPED_TRACE(key);
        const HttpReply doc =
            dev().api("GET", std::string("/api/account/policies/document?key=") + key + "&locale=zh-CN");
        ASSERT_EQ(doc.status, 200) << doc.body;
        // The data_processing version is a field of its own at the top of the challenge, while the
        // other two are keyed inside policy_versions.
        const QString expected = QString(key) == "data_processing"
                                     ? challenge.value("data_processing_notice_version").toString()
                                     : challenge.value("policy_versions").toObject().value(key).toString();
        EXPECT_EQ(doc.json().value("version").toString(), expected);
        EXPECT_FALSE(doc.json().value("body").toString().isEmpty());
    }
    expectRefusal(dev().api("GET", "/api/account/policies/document?key=cookies&locale=en"), 404,
                  "policy_not_found");
    // JP requires a city, so an empty city_id is refused here, although DE above passes without
    // one.
    expectRefusal(
        dev().api("GET",
                  "/api/account/policies/required?country_region_code=JP&city_id=&locale=en&client_context=" +
                      std::string(kContext)),
        400, "city_required");
    expectRefusal(
        dev().api("GET",
                  "/api/account/policies/required?country_region_code=XX&city_id=&locale=en&client_context=" +
                      std::string(kContext)),
        400, "region_invalid");
    expectRefusal(
        dev().api(
            "GET",
            "/api/account/policies/required?country_region_code=DE&city_id=&locale=en&client_context=short"),
        400, "client_context_invalid");
}

TEST_F(RegistrationContract, NewAccountRegistersAndSignsIn) {
    const Prepared p = prepare("new.player@mail.veltora.test", "US", "US-CA-SF");
    // Kept in a variable because the repeat below must send exactly this body. Calling
    // registerBody() again would fetch a new proof, whereas the repeat has to succeed with the
    // proof already sent.
    const QJsonObject body = registerBody(p, "Wander.Er", "new.player@mail.veltora.test", "US", "US-CA-SF");
    const HttpReply done = dev().api("POST", "/api/account/register", body);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json().value("username"), "Wander.Er");
    // The same request again (a lost answer) gets the same answer, not a second account.
    EXPECT_EQ(dev().api("POST", "/api/account/register", body).status, 200);
    // The name is not among the seeded accounts, so if a mailed code is asked for, signIn() takes
    // it from the newest mail.
    const Tokens tokens = signIn("Wander.Er", "secret-pass");
    const HttpReply profile = dev().api("GET", "/api/account/management/profile", {}, tokens.access);
    EXPECT_EQ(profile.json().value("email_verified"), QJsonValue(true));
}

TEST_F(RegistrationContract, EmailConfirmationCanBeRepeatedUntilTheAccountExists) {
    // The answer is not used, but the challenge has to be open before a code can be requested.
    policies("DE", "");
    const HttpReply sent = dev().api("POST", "/api/account/email-verification/request",
                                     emailRequest("again@mail.veltora.test", "DE", ""));
    ASSERT_EQ(sent.status, 200) << sent.body;
    const QJsonObject confirm{{"challenge_id", sent.json().value("challenge_id")},
                              {"code", dev().latestCode("again@mail.veltora.test")},
                              {"client_context", kContext}};
    const HttpReply first = dev().api("POST", "/api/account/email-verification/confirm", confirm);
    // Same challenge and same code: the repeat must return the first token again, so a client that
    // lost the answer can go on.
    const HttpReply second = dev().api("POST", "/api/account/email-verification/confirm", confirm);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(second.json().value("email_verification_token"),
              first.json().value("email_verification_token"));
    // The challenge id and code are still right, so the refusal comes from the changed context
    // alone.
    QJsonObject otherContext = confirm;
    otherContext.insert("client_context", "ctx_zzzzzzzzzzzzzzzzzzzzzzzzzzzz");
    expectRefusal(dev().api("POST", "/api/account/email-verification/confirm", otherContext), 400,
                  "challenge_invalid");
}

TEST_F(RegistrationContract, EmailCodeWaitsForThePolicyWaitingTime) {
    // Replaces the zero wait from SetUp.
    dev().setSwitches({{"policy_wait_seconds", 10}});
    policies("FR", "");
    expectRefusal(dev().api("POST", "/api/account/email-verification/request",
                            emailRequest("waiting@mail.veltora.test", "FR", "")),
                  400, "policy_wait_required");
    // Moves the server's clock, so the test does not sleep. Exactly the configured 10 seconds are
    // enough. The second request below builds a new body and so does not reuse the proof of the
    // refused one.
    dev().advanceClock(10);
    EXPECT_EQ(dev()
                  .api("POST", "/api/account/email-verification/request",
                       emailRequest("waiting@mail.veltora.test", "FR", ""))
                  .status,
              200);
}

TEST_F(RegistrationContract, HumanCheckProofIsGoodOnceForItsActionOnly) {
    policies("DE", "");
    // Held in a variable so that the second post carries the proof the first one used up.
    QJsonObject body = emailRequest("proof@mail.veltora.test", "DE", "");
    ASSERT_EQ(dev().api("POST", "/api/account/email-verification/request", body).status, 200);
    expectRefusal(dev().api("POST", "/api/account/email-verification/request", body), 400,
                  "turnstile_invalid");
    // This proof is genuine and unused but was issued for another action; the one after it was
    // never issued.
    body.insert("turnstile_token", turnstileToken("register"));
    expectRefusal(dev().api("POST", "/api/account/email-verification/request", body), 400,
                  "turnstile_invalid");
    body.insert("turnstile_token", "tsv_made-up");
    expectRefusal(dev().api("POST", "/api/account/email-verification/request", body), 400,
                  "turnstile_invalid");
}

TEST_F(RegistrationContract, RegistrationChecksEveryPartOfTheBody) {
    // One verified e-mail serves the whole table and the successful registration at the end.
    const Prepared p = prepare("checks@mail.veltora.test", "GB", "");
    struct Case {
        const char* name;
        // The one member of the valid body that the case replaces.
        const char* field;
        // Null is a marker here: the loop replaces it with a proof issued for register_email.
        QJsonValue value;
        // The expected error, which also decides the expected status.
        const char* code;
    };
    // Each value breaks one rule and keeps the others where it can. "ab1.c2d3" has eight
    // characters but just four letters, so length alone does not save it. "NEWCOMER" differs from
    // the seeded account in case only, so names are compared without regard to case. "secret-pasz"
    // is as long as the right password. "GB-X" differs from the empty city the challenge was
    // opened with, and the policy_views case leaves out data_processing.
    const Case cases[] = {
        {"short name", "username", "abcd", "username_invalid"},
        {"four letters", "username", "ab1.c2d3", "username_invalid"},
        {"space in name", "username", "abc defg", "username_invalid"},
        {"name taken", "username", "NEWCOMER", "username_taken"},
        {"bad e-mail", "email", "no-at-sign", "email_invalid"},
        {"short password", "password", "12345", "password_invalid"},
        {"confirmation differs", "password_confirmation", "secret-pasz", "password_confirmation_mismatch"},
        {"unknown e-mail token", "email_verification_token", "evt_made-up", "email_verification_invalid"},
        {"other locale", "preferred_locale", "pt-BR", "locale_unsupported"},
        {"minor", "age_band", "13_PLUS", "age_band_invalid"},
        {"other region", "registration_city_id", "GB-X", "region_mismatch"},
        {"identity outside CN", "china_identity_assertion", "cnid_x", "identity_not_required"},
        {"unknown policy challenge", "policy_challenge_id", "pch_made-up", "policy_challenge_invalid"},
        {"old policy version", "policy_acceptances",
         QJsonObject{{"player_rules", "2020-01-01"}, {"privacy", "2025-06-15"}}, "policy_version_mismatch"},
        {"unread notice", "policy_views", QJsonObject{{"player_rules", true}, {"privacy", true}},
         "policy_view_required"},
        {"views as list", "policy_views", QJsonArray{"player_rules"}, "invalid_request"},
        {"proof for the e-mail step", "turnstile_token", QJsonValue(), "turnstile_invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over and each request has an unused
        // proof.
        QJsonObject body = registerBody(p, "Checked.Name", "checks@mail.veltora.test", "GB", "");
        // Gives each case its own id in the 32-character form of kRequestId: the name in hex,
        // padded with "x" or cut to 28 characters. "minor" becomes "req_6d696e6f72" and 18 times
        // "x". Hex also removes spaces. Since 28 hex digits cover 14 characters, new case names
        // must differ within their first 14.
        body.insert("request_id",
                    "req_" + QString::fromLatin1(QByteArray(c.name).toHex()).leftJustified(28, 'x', true));
        body.insert(c.field, c.value.isUndefined() || c.value.isNull()
                                 ? QJsonValue(turnstileToken("register_email"))
                                 : c.value);
        // A taken name is a conflict, 409; the other cases are plain bad requests. The std::string
        // makes this compare text instead of pointers.
        expectRefusal(dev().api("POST", "/api/account/register", body),
                      std::string(c.code) == "username_taken" ? 409 : 400, c.code);
    }
    // None of the refusals used up the verified e-mail.
    EXPECT_EQ(dev()
                  .api("POST", "/api/account/register",
                       registerBody(p, "Checked.Name", "checks@mail.veltora.test", "GB", ""))
                  .status,
              200);
}

TEST_F(RegistrationContract, MainlandChinaNeedsIdentityAndCrossBorderConsent) {
    // Name, e-mail and region match the registration further down, where the resulting assertion
    // is handed in.
    const QJsonObject identityBody{{"username", "Lantern.Li"},
                                   {"email", "li@mail.veltora.test"},
                                   {"real_name", "李灯"},
                                   {"birth_date", "2015-04-01"},
                                   {"country_region_code", "CN"}};
    expectRefusal(dev().api("POST", "/api/china-identity/submit", identityBody), 403, "identity_underage");
    QJsonObject adult = identityBody;
    // The birth date is the one difference from the refused body, so age alone decides.
    adult.insert("birth_date", "1990-04-01");
    const HttpReply identity = dev().api("POST", "/api/china-identity/submit", adult);
    ASSERT_EQ(identity.status, 200) << identity.body;
    const QString assertion = identity.json().value("identity_assertion").toString();

    const Prepared p = prepare("li@mail.veltora.test", "CN", "CN-BJ-HD");
    EXPECT_EQ(p.challenge.value("cross_border_consent_required"), QJsonValue(true));
    // registerBody() declines the consent, so even with a valid assertion the first attempt stops
    // at the cross-border check.
    QJsonObject body = registerBody(p, "Lantern.Li", "li@mail.veltora.test", "CN", "CN-BJ-HD");
    body.insert("china_identity_assertion", assertion);
    expectRefusal(dev().api("POST", "/api/account/register", body), 400, "cross_border_consent_required");

    body.insert(
        "cross_border_consent",
        QJsonObject{{"accepted", true}, {"version", p.challenge.value("cross_border_notice_version")}});
    // Each attempt needs a new proof, or it could be refused as turnstile_invalid before reaching
    // the rule under test.
    body.insert("turnstile_token", turnstileToken("register"));
    // Now the consent is in order and the identity is missing, which shows that the two are
    // required separately.
    body.insert("china_identity_assertion", "");
    expectRefusal(dev().api("POST", "/api/account/register", body), 400, "identity_required");

    body.insert("china_identity_assertion", assertion);
    body.insert("turnstile_token", turnstileToken("register"));
    // The third attempt has the same request_id as the two refused ones, so a refusal must not be
    // kept as the answer for that id.
    const HttpReply done = dev().api("POST", "/api/account/register", body);
    EXPECT_EQ(done.status, 200) << done.body;
}

}  // namespace
}  // namespace veltora::test
