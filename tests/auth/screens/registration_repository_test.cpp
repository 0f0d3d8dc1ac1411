/*
 * Runs the registration repository against scripted HTTP answers and checks both directions: the
 * query or body that went out, and the object or exception that came back. A test first registers
 * its answers, then drives the repository's coroutine to its end with runTask, and afterwards
 * reads the recorded requests, which exist only once the call has run. Successful answers are
 * expected to pass through without filtering, and a service error to arrive as a typed exception.
 */
#include "app/auth/registration_repository.h"
#include "app/core/network/veltora_api_exception.h"
#include "tests/support/account_screens_fixture.h"

namespace veltora::test {
namespace {

class RegistrationRepositoryTest : public AccountScreensFixture {
protected:
    // Built from the base fixture's members, which C++ constructs before this one. GoogleTest
    // makes a new fixture object for each test, so no repository state carries over.
    RegistrationRepository repository{api, environment};
};

TEST_F(RegistrationRepositoryTest, QueriesKeepTheirOrderAndFormEncoding) {
    serveAlways("GET", "/api/account/region-city-registry", 200, R"({"country_regions":[]})");
    serveAlways("GET", "/api/account/policies/required", 200, R"({"challenge_id":"p1"})");
    serveAlways("GET", "/api/account/policies/document", 200, R"({"title":"T"})");
    runTask(repository.locations(QStringLiteral("zh-Hant")));
    runTask(repository.policyChallenge(QString(), QStringLiteral("a b+c/d=e&f"), QStringLiteral("JP"),
                                       QStringLiteral("ja")));
    runTask(repository.policyDocument(QStringLiteral("player_rules"), QStringLiteral("en")));

    const struct {
        const char* path;
        const char* query;
    } expected[] = {
        {"/api/account/region-city-registry", "locale=zh-Hant"},
        // An absent city travels as an empty value; a space is "+", and "+", "/", "=", "&" are escaped.
        {"/api/account/policies/required",
         "country_region_code=JP&city_id=&locale=ja&client_context=a+b%2Bc%2Fd%3De%26f"},
        {"/api/account/policies/document", "key=player_rules&locale=en"},
    };
    // The comparison is on raw query bytes, so parameter order and escaping are both fixed. A
    // decoded comparison would accept another order.
    for (const auto& row : expected) {
        const auto sent = requests("GET", row.path);
        // A fatal check, because first() on an empty list is not allowed.
        ASSERT_EQ(sent.size(), 1) << row.path;
        EXPECT_EQ(sent.first().query, QByteArray(row.query)) << row.path;
        // None of these calls is authenticated.
        EXPECT_FALSE(sent.first().hasHeader("authorization"));
    }
}

TEST_F(RegistrationRepositoryTest, PostsGoToTheirEndpointsAndAnswersArriveUntouched) {
    // The id is a number and there is a field nobody asked for, so a repository that converted or
    // dropped fields would fail the equality check below.
    const QByteArray answer = R"({"challenge_id":7,"unexpected":{"nested":[1,2]},"ok":true})";
    const struct {
        const char* path;
        std::function<QCoro::Task<QJsonObject>(JsonPayload)> call;
    } posts[] = {
        {"/api/china-identity/submit",
         [this](JsonPayload b) { return repository.chinaIdentity(std::move(b)); }},
        {"/api/account/email-verification/request",
         [this](JsonPayload b) { return repository.requestEmail(std::move(b)); }},
        {"/api/account/email-verification/confirm",
         [this](JsonPayload b) { return repository.confirmEmail(std::move(b)); }},
        {"/api/account/register", [this](JsonPayload b) { return repository.registerAccount(std::move(b)); }},
    };
    for (const auto& post : posts) {
        serve("POST", post.path, 200, answer);
        const QJsonObject received =
            runTask(post.call(JsonPayload{{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), 2}}));
        EXPECT_EQ(received, QJsonDocument::fromJson(answer).object()) << post.path;
        const auto sent = requests("POST", post.path);
        ASSERT_EQ(sent.size(), 1) << post.path;
        // The keys are deliberately not in alphabetical order: a QJsonObject would sort them and
        // send alpha first, while the payload has to keep the order of insertion.
        EXPECT_EQ(sent.first().body, QByteArray(R"({"zeta":1,"alpha":2})")) << post.path;
    }
}

TEST_F(RegistrationRepositoryTest, ServiceErrorsReachTheCallerUnchanged) {
    serve("POST", "/api/account/register", 409, R"({"ok":false,"error":"username_taken","error_id":"e-42"})");
    try {
        runTask(repository.registerAccount(JsonPayload{}));
        // FAIL returns from the test, so the request count below is checked only after the
        // exception was caught.
        FAIL() << "the registration succeeded";
    } catch (const VeltoraApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("username_taken"));
        EXPECT_EQ(error.errorReference(), QStringLiteral("e-42"));
        EXPECT_EQ(error.httpStatus(), 409);
    }
    // A POST is never repeated.
    EXPECT_EQ(requests("POST", "/api/account/register").size(), 1);
}

}  // namespace
}  // namespace veltora::test
