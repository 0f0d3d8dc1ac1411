/*
 * Feeds JSON answers to CommunityTopicList and CommunityTopic and checks the values they read,
 * with no network involved. Malformed parts are dropped or turned into text instead of failing the
 * whole answer, and long lists and bodies are cut to the limits of the classes. The list also
 * works out whether another page follows and filters out blocked authors; the topic also picks the
 * image addresses of its posts.
 */
#include "app/community/community_topic.h"
#include "app/community/community_topic_list.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

namespace veltora {
namespace {

// Text that is no JSON object gives an empty object here, so a typing mistake in a test's JSON
// shows up as missing values and not as a parse error.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(CommunityTopicList, ReadsRowsAsTextAndSkipsWhatIsNoObject) {
    const CommunityTopicList list = CommunityTopicList::fromAnswer(json(R"({
        "total": 41,
        "topics": [
            {"topic_id": 1001, "title": "Hello", "display_name": "Pebble", "is_seed_content": 1, "public_character_id": "pc_1"},
            "not an object", 7, null,
            {"topic_id": "t-2", "title": 12.5, "is_seed_content": true},
            {"topic_id": 3, "title": ["a"], "display_name": {"x": 1}, "is_seed_content": "true", "public_character_id": 99}
        ]})"));

    // Six entries go in and three are objects, so three rows remain; the total of 41 is taken from
    // the answer and not from the rows.
    ASSERT_EQ(list.topics.size(), 3);
    EXPECT_EQ(list.total, 41);
    EXPECT_EQ(list.topics[0].topicId, "1001");
    EXPECT_EQ(list.topics[0].title, "Hello");
    EXPECT_TRUE(list.topics[0].seedContent);
    EXPECT_EQ(list.topics[1].topicId, "t-2");
    EXPECT_EQ(list.topics[1].title, "12.5");
    EXPECT_EQ(list.topics[1].displayName, "");
    // The number 1 and the value true both mark seed content, while the text "true" in the third
    // row does not.
    EXPECT_TRUE(list.topics[1].seedContent);
    // A title that is an array is kept as its compact JSON text, where a number such as 12.5
    // becomes plain digits.
    EXPECT_EQ(list.topics[2].title, R"(["a"])");
    EXPECT_FALSE(list.topics[2].seedContent);
    EXPECT_EQ(list.topics[2].publicCharacterId, "99");
}

TEST(CommunityTopicList, NextPageFollowsTheTotalTakenAsAWholeNumber) {
    struct Case {
        const char* answer;
        int page;
        bool next;
    };
    // A page holds 20 topics: with a total of 41, page 2 ends at 40 and one more follows, while
    // page 3 reaches 60. Fractions are cut off, so 20.9 counts as 20 and 21.5 as 21. Text, null
    // and a missing total give no next page, and 1e300 must still give a usable large number.
    const Case cases[] = {
        {R"({"total": 41})", 1, true},
        {R"({"total": 41})", 2, true},
        {R"({"total": 41})", 3, false},
        {R"({"total": 40})", 2, false},
        {R"({})", 1, false},
        {R"({"total": "41"})", 1, false},
        {R"({"total": null})", 1, false},
        {R"({"total": 20.9})", 1, false},
        {R"({"total": 21.5})", 1, true},
        {R"({"total": -5})", 1, false},
        {R"({"total": 1e300})", 1000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommunityTopicList::fromAnswer(json(c.answer)).hasPageAfter(c.page), c.next)
            << c.answer << " page " << c.page;
    }
}

TEST(CommunityTopicList, WrongShapesAndFloodsStayBounded) {
    EXPECT_TRUE(CommunityTopicList::fromAnswer(json(R"({"topics": {"a": 1}})")).topics.isEmpty());
    EXPECT_TRUE(CommunityTopicList::fromAnswer(json(R"({"topics": "many"})")).topics.isEmpty());
    QJsonArray many;
    for (int i = 0; i < 10'000; ++i) {
        many.append(QJsonObject{{"topic_id", i}, {"title", "t"}});
    }
    const CommunityTopicList flood =
        CommunityTopicList::fromAnswer(QJsonObject{{"topics", many}, {"total", 10'000}});
    // The rows are cut at the cap, yet the total stays as answered, so paging does not depend on
    // how many rows were kept.
    EXPECT_EQ(flood.topics.size(), CommunityTopicList::kMaxRows);
    EXPECT_EQ(flood.total, 10'000);
}

TEST(CommunityTopicList, BlockedAuthorsAreLeftOut) {
    const CommunityTopicList list = CommunityTopicList::fromAnswer(json(R"({"topics": [
        {"topic_id": 1, "public_character_id": "a"}, {"topic_id": 2, "public_character_id": "b"},
        {"topic_id": 3, "public_character_id": "a"}, {"topic_id": 4}]})"));
    const auto shown = list.visible({QStringLiteral("a")});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].topicId, "2");
    EXPECT_EQ(shown[1].topicId, "4");
    // Topic 4 has no character id and so reads as empty text, which equals the empty QString in
    // the set. Blocking the empty id therefore hides topics without an author id.
    EXPECT_EQ(list.visible({QStringLiteral("a"), QStringLiteral("b"), QString()}).size(), 0);
}

TEST(CommunityTopic, OnlyHttpsAttachmentsThatParseAreImages) {
    const CommunityTopic topic = CommunityTopic::fromAnswer(json(R"({
        "topic": {"public_character_id": "pc_7"},
        "posts": [
            {"display_name": "A", "is_seed_content": 1, "body": "first", "attachments": [
                {"url": "https://veltora.net/static/community/harbor.png"},
                {"url": "http://veltora.net/static/community/harbor.png"},
                {"url": "https://cdn.example.org/x.png"},
                {"url": "https://exa mple.org/%zz"},
                {"url": "ftp://veltora.net/a.png"},
                {"url": "not a url"},
                {"url": 42},
                "https://veltora.net/bare-string.png",
                {}
            ]},
            "skipped",
            {"body": 12, "attachments": "none"}
        ]})"));

    ASSERT_TRUE(topic.authorId.has_value());
    EXPECT_EQ(*topic.authorId, "pc_7");
    ASSERT_EQ(topic.posts.size(), 2);
    EXPECT_TRUE(topic.posts[0].seedContent);
    // Two of nine attachments survive. The scheme must be https, but the host may differ from the
    // official one; a bare string or an object without a url is passed over.
    ASSERT_EQ(topic.posts[0].images.size(), 2);
    EXPECT_EQ(topic.posts[0].images[0], QUrl("https://veltora.net/static/community/harbor.png"));
    EXPECT_EQ(topic.posts[0].images[1], QUrl("https://cdn.example.org/x.png"));
    EXPECT_EQ(topic.posts[1].body, "12");
    EXPECT_EQ(topic.posts[1].displayName, "");
    EXPECT_TRUE(topic.posts[1].images.isEmpty());
}

TEST(CommunityTopic, TheAuthorIsKnownOnlyFromATopicObject) {
    EXPECT_FALSE(CommunityTopic::fromAnswer(json(R"({"topic": "x", "posts": []})")).authorId.has_value());
    EXPECT_FALSE(CommunityTopic::fromAnswer(json(R"({})")).authorId.has_value());
    const CommunityTopic anonymous = CommunityTopic::fromAnswer(json(R"({"topic": {}})"));
    // An author id that is present but empty means that a topic object came without the id, which
    // differs from no topic object at all.
    ASSERT_TRUE(anonymous.authorId.has_value());
    EXPECT_TRUE(anonymous.authorId->isEmpty());
}

TEST(CommunityTopic, HugeBodiesAndPostFloodsAreCut) {
    QJsonArray posts;
    // An emoji across the cut must not leave half a surrogate pair.
    const QString body =
        QString(CommunityTopic::kMaxBodyLength - 1, QLatin1Char('a')) + QString::fromUtf8("😀") + "tail";
    // The emoji takes two UTF-16 units, at index kMaxBodyLength - 1 and kMaxBodyLength, so a plain
    // cut at the maximum would keep its first half.
    posts.append(QJsonObject{{"body", body}});
    for (int i = 0; i < 2 * CommunityTopic::kMaxPosts; ++i) {
        posts.append(QJsonObject{{"body", "x"}});
    }
    const CommunityTopic topic = CommunityTopic::fromAnswer(QJsonObject{{"posts", posts}});
    EXPECT_EQ(topic.posts.size(), CommunityTopic::kMaxPosts);
    const QString& cut = topic.posts[0].body;
    // The one extra unit is the ellipsis that marks the cut, so the unit at size - 2 is the last
    // one kept from the body.
    EXPECT_LE(cut.size(), CommunityTopic::kMaxBodyLength + 1);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
}

}  // namespace
}  // namespace veltora
