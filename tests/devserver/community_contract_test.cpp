/*
 * Exercises the community board's HTTP endpoints on the dev server and checks status codes, error
 * names and JSON fields. Public reads go through `dev().api`, while requests that act as a board
 * visitor go through `board()`. A writing test signs in to the game account, trades the access
 * token for a board session with `exchange()`, and passes that session to each `board()` call. The
 * exact totals, 45 topics and 46 after one is created, hold only when a test begins with the 45
 * seeded topics.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "tests/devserver/devserver_test_base.h"

namespace veltora::test {
namespace {

using CommunityContract = DevServerTest;

// What a board request needs to act for a player. Both strings are empty by default, which
// `board()` takes as an anonymous request.
struct CommunitySession {
    std::string cookie;
    std::string csrf;
};

// The board's own client: no API version header, its cookie and CSRF token.
HttpReply board(const std::string& method, const std::string& path, const QJsonObject& body = {},
                const CommunitySession& session = {}, bool withCsrf = true) {
    HttpHeaders headers{{"Accept", "application/json"}, {"Content-Type", "application/json; charset=utf-8"}};
    if (!session.cookie.empty()) {
        headers.emplace_back("Cookie", session.cookie);
    }
    // The token goes out on POST only, so a GET relies on the cookie alone. With `withCsrf` false
    // the cookie is still sent, which lets a test provoke the token check by itself.
    if (withCsrf && !session.csrf.empty() && method == "POST") {
        headers.emplace_back("X-CSRF-Token", session.csrf);
    }
    // A POST without a given body still sends an empty JSON object; a GET sends no text at all.
    const std::string text = method == "POST" ? QJsonDocument(body).toJson().toStdString() : std::string();
    return DevServerTest::dev().send(method, path, text, headers);
}

// Trades a game access token for a board session: the cookie comes from the response headers, the
// CSRF token from the JSON. A failed exchange is recorded but does not stop the test, because
// gtest's ASSERT macros cannot be used in a function that returns a value. The fields may then be
// empty, so callers that depend on them check them first.
CommunitySession exchange(const QString& accessToken) {
    const HttpReply reply =
        board("POST", "/api/community/auth/exchange", {{"game_session_token", accessToken}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    // The session cookie comes among others, with its attributes.
    static const QRegularExpression pattern(QStringLiteral("(?:^|,\\s*)pmq_community_session=([^;,\\s]+)"));
    CommunitySession session;
    // The name must stand at the start of the header or after a comma, so a cookie folded in
    // behind another is found too. From "a=1; Path=/, pmq_community_session=abc; HttpOnly" the
    // result is "pmq_community_session=abc"; attributes are dropped because a Cookie request
    // header carries bare pairs.
    for (const std::string& header : reply.headerValues("set-cookie")) {
        const auto match = pattern.match(QString::fromStdString(header));
        if (match.hasMatch()) {
            session.cookie = "pmq_community_session=" + match.captured(1).toStdString();
        }
    }
    session.csrf = reply.json().value("csrf").toString().toStdString();
    return session;
}

// A topic that is accepted as it stands. Tests change one thing about it or about the session, so
// a refusal can be traced to that one change.
QJsonObject topicBody(const char* category = "adventure.general") {
    return {{"category_key", category},
            {"title", "Looking for a fishing spot"},
            {"body", "Where do the best fish bite?"},
            {"tags", QJsonArray()},
            {"attachment_ids", QJsonArray()}};
}

TEST_F(CommunityContract, TopicListPagesSearchesAndCounts) {
    struct Case {
        const char* query;
        int topics;
        int total;
    };
    // With 45 topics at 20 a page, page 3 holds the remaining 5 and page 4 lies past the end: an
    // empty list with status 200, not an error. In the search rows the total counts the matches,
    // not the whole board.
    const Case cases[] = {
        {"page=1&page_size=20", 20, 45},
        {"page=3&page_size=20", 5, 45},
        {"page=4&page_size=20", 0, 45},
        {"page=1&page_size=20&q=PATCH", 2, 2},
        {"page=1&page_size=20&q=no%20such%20words", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpReply reply = dev().api("GET", std::string("/api/community/topics?") + c.query);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json().value("topics").toArray().size(), c.topics);
        EXPECT_EQ(reply.json().value("total").toInteger(), c.total);
    }
    const QJsonObject first = dev()
                                  .api("GET", "/api/community/topics?page=1&page_size=20")
                                  .json()
                                  .value("topics")
                                  .toArray()
                                  .first()
                                  .toObject();
    for (const char* field :
         {"topic_id", "title", "display_name", "is_seed_content", "public_character_id"}) {
        EXPECT_TRUE(first.contains(field)) << field;
    }
    // Pages count from 1. Page 0 is refused, unlike a page past the end.
    EXPECT_EQ(dev().api("GET", "/api/community/topics?page=0").status, 400);
}

TEST_F(CommunityContract, TopicCarriesPostsWithAttachments) {
    const HttpReply reply = dev().api("GET", "/api/community/topics/1001");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(reply.json().value("topic").toObject().contains("public_character_id"));
    const QJsonArray posts = reply.json().value("posts").toArray();
    // Stops here when the list is empty, since `first()` may not be called on an empty array. The
    // same holds for the attachments below.
    ASSERT_FALSE(posts.isEmpty());
    const QJsonArray attachments = posts.first().toObject().value("attachments").toArray();
    ASSERT_FALSE(attachments.isEmpty());
    const QString url = attachments.first().toObject().value("url").toString();
    EXPECT_TRUE(url.startsWith("https://veltora.net/")) << url.toStdString();
    // The attachment URL is absolute and names the public host. Cutting off scheme and host leaves
    // the path from its slash on, so the image is fetched from the dev server and not from the
    // internet.
    const HttpReply image = dev().send("GET", url.mid(QString("https://veltora.net").size()).toStdString());
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.header("content-type"), "image/png");
    EXPECT_EQ(dev().api("GET", "/api/community/topics/999").json().value("error"), "topic_not_found");
}

TEST_F(CommunityContract, WritingNeedsTheSessionCookieAndItsCsrfToken) {
    const Tokens tokens = signIn("demo", "demo-pass-2024");
    const CommunitySession session = exchange(tokens.access);
    // `board()` leaves out a header whose value is empty, so without these two checks the refusals
    // below could come about for the wrong reason.
    ASSERT_FALSE(session.cookie.empty());
    ASSERT_FALSE(session.csrf.empty());

    const HttpReply profile = board("GET", "/api/community/session", {}, session);
    ASSERT_EQ(profile.status, 200) << profile.body;
    EXPECT_EQ(profile.json().value("profile").toObject().value("display_name"), "Lumen");

    // Neither cookie nor token is sent here, and the answer names the missing session rather than
    // the token.
    EXPECT_EQ(board("POST", "/api/community/topics", topicBody()).json().value("error"),
              "community_session_required");
    const HttpReply noCsrf = board("POST", "/api/community/topics", topicBody(), session, false);
    EXPECT_EQ(noCsrf.status, 403);
    EXPECT_EQ(noCsrf.json().value("error"), "csrf_invalid");
    // A genuine cookie with a wrong token gets the same error as one with no token.
    EXPECT_EQ(
        board("POST", "/api/community/topics", topicBody(), {session.cookie, "forged"}).json().value("error"),
        "csrf_invalid");
    // Cookie and token are both valid, so this refusal is about the category alone.
    EXPECT_EQ(board("POST", "/api/community/topics", topicBody("official.announcements"), session)
                  .json()
                  .value("error"),
              "category_closed");

    const HttpReply created = board("POST", "/api/community/topics", topicBody(), session);
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.json().value("ok"), QJsonValue(true));
    const int topicId = created.json().value("topic_id").toInt();
    const QJsonObject list = dev().api("GET", "/api/community/topics?page=1&page_size=20").json();
    // 45 seeded topics plus this one. The count also shows that the four refused attempts above
    // stored nothing.
    EXPECT_EQ(list.value("total").toInteger(), 46);
    // The newest topic leads the list.
    EXPECT_EQ(list.value("topics").toArray().first().toObject().value("topic_id").toInt(), topicId);

    const std::string replies = "/api/community/topics/" + std::to_string(topicId) + "/replies";
    EXPECT_EQ(board("POST", replies, {{"body", "Try the harbour."}, {"attachment_ids", QJsonArray()}},
                    session, false)
                  .json()
                  .value("error"),
              "csrf_invalid");
    EXPECT_EQ(
        board("POST", replies, {{"body", "Try the harbour."}, {"attachment_ids", QJsonArray()}}, session)
            .status,
        200);
    // The report carries the topic's id as a string, although creating the topic returned it as a
    // number.
    const QJsonObject report{{"target_kind", "TOPIC"},
                             {"target_id", QString::number(topicId)},
                             {"reason_code", "OTHER"},
                             {"details", "test"}};
    EXPECT_EQ(board("POST", "/api/community/reports", report, session, false).json().value("error"),
              "csrf_invalid");
    EXPECT_EQ(board("POST", "/api/community/reports", report, session).status, 200);

    // Signing out of the account ends the board session too.
    dev().api("POST", "/api/account/logout", {{"refresh_token", tokens.refresh}}, tokens.access);
    // The client still sends the same cookie, so the refusal shows that the session was ended on
    // the server.
    EXPECT_EQ(board("GET", "/api/community/session", {}, session).json().value("error"),
              "community_session_required");
}

TEST_F(CommunityContract, ATitleMayRunToTheTwoHundredCharactersTheAppAllows) {
    const CommunitySession session = exchange(signIn("demo", "demo-pass-2024").access);
    struct Case {
        int length;
        int status;
    };
    // Each pair is a title length and the expected status: 200 characters give status 200, one
    // more gives 400.
    for (const Case& c : {Case{200, 200}, Case{201, 400}}) {
        QJsonObject body = topicBody();
        body["title"] = QString(c.length, QLatin1Char('t'));
        const HttpReply reply = board("POST", "/api/community/topics", body, session);
        EXPECT_EQ(reply.status, c.status) << c.length << ": " << reply.body;
    }
}

// A player without a character can still open a board session and read it; what is refused is
// posting.
TEST_F(CommunityContract, AccountWithoutCharacterHasNoProfile) {
    const Tokens tokens = signIn("newcomer", "newcomer-pass-2024");
    const CommunitySession session = exchange(tokens.access);
    const HttpReply profile = board("GET", "/api/community/session", {}, session);
    ASSERT_EQ(profile.status, 200);
    // Only an explicit JSON null passes. A missing key would be undefined, for which `isNull()` is
    // false.
    EXPECT_TRUE(profile.json().value("profile").isNull());
    EXPECT_EQ(board("POST", "/api/community/topics", topicBody(), session).json().value("error"),
              "community_profile_required");
}

TEST_F(CommunityContract, CategoriesAndExchangeRefusal) {
    const HttpReply categories = board("GET", "/api/community/categories");
    ASSERT_EQ(categories.status, 200);
    // Values are kept as raw JSON so that their type is compared as well. A key that is absent
    // yields null, which equals none of the values expected below.
    QHash<QString, QJsonValue> open;
    for (const auto& c : categories.json().value("categories").toArray()) {
        open.insert(c.toObject().value("category_key").toString(), c.toObject().value("allow_player_topics"));
    }
    EXPECT_EQ(open.value("official.announcements"), QJsonValue(false));
    EXPECT_EQ(open.value("adventure.general"), QJsonValue(true));
    // This category gives its flag as the number 1, not as true. The two are unequal as JSON
    // values, and `toBool()` would turn the 1 into false, so a client has to accept both forms.
    EXPECT_EQ(open.value("pet.general"), QJsonValue(1));
    // Sent directly because `exchange()` expects status 200. A refused exchange must not set any
    // cookie either.
    const HttpReply refused =
        board("POST", "/api/community/auth/exchange", {{"game_session_token", "vst_made-up"}});
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.json().value("error"), "authentication_required");
    EXPECT_TRUE(refused.headerValues("set-cookie").empty());
}

}  // namespace
}  // namespace veltora::test
