/*
 * Fixes the exact strings and numbers exchanged with the community board: paths, headers, JSON
 * keys, query parameters and error references. It holds no logic, and the constants are inline, so
 * the sources that include it share one object for each. A misspelt value still compiles and shows
 * itself only at run time.
 */
#pragma once

// The community board's protocol: paths below the community origin and the JSON fields the app
// sends and reads. Every other file names them through these constants.
namespace veltora::community_api {

// Ends in a slash, so a prefix test against it does not accept a sibling such as
// "/api/communityx". The paths below all start with it.
inline constexpr char kPathPrefix[] = "/api/community/";
inline constexpr char kExchangePath[] = "/api/community/auth/exchange";
inline constexpr char kSessionPath[] = "/api/community/session";
inline constexpr char kCategoriesPath[] = "/api/community/categories";
inline constexpr char kTopicsPath[] = "/api/community/topics";
// Followed by the URI-component encoded topic id (and "/replies" for a reply).
inline constexpr char kTopicPathPrefix[] = "/api/community/topics/";
// Brings its own slash and follows the encoded id directly: the id "a/b" gives
// "/api/community/topics/a%2Fb/replies".
inline constexpr char kRepliesSuffix[] = "/replies";
inline constexpr char kReportsPath[] = "/api/community/reports";

inline constexpr char kSessionCookieName[] = "pmq_community_session";
// HTTP header names ignore case, so a comparison with this lower-case spelling has to ignore it
// too.
inline constexpr char kSetCookieHeader[] = "set-cookie";
inline constexpr char kCookieHeader[] = "Cookie";
inline constexpr char kCsrfHeader[] = "X-CSRF-Token";
inline constexpr char kAcceptHeader[] = "Accept";
inline constexpr char kContentTypeHeader[] = "Content-Type";
inline constexpr char kJsonMediaType[] = "application/json";
inline constexpr char kJsonBodyType[] = "application/json; charset=utf-8";

namespace field {
// JSON keys are matched exactly, case included. Looking up an absent key in a QJsonObject gives an
// undefined value, not an error, so a wrong key here reads as missing data.
inline constexpr char kOk[] = "ok";
inline constexpr char kError[] = "error";
inline constexpr char kCsrf[] = "csrf";
inline constexpr char kGameSessionToken[] = "game_session_token";
inline constexpr char kProfile[] = "profile";
inline constexpr char kCategories[] = "categories";
inline constexpr char kCategoryKey[] = "category_key";
inline constexpr char kAllowPlayerTopics[] = "allow_player_topics";
inline constexpr char kTopics[] = "topics";
inline constexpr char kTotal[] = "total";
inline constexpr char kTopic[] = "topic";
inline constexpr char kTopicId[] = "topic_id";
inline constexpr char kTitle[] = "title";
inline constexpr char kDisplayName[] = "display_name";
inline constexpr char kIsSeedContent[] = "is_seed_content";
inline constexpr char kPublicCharacterId[] = "public_character_id";
inline constexpr char kPosts[] = "posts";
inline constexpr char kBody[] = "body";
inline constexpr char kAttachments[] = "attachments";
inline constexpr char kUrl[] = "url";
inline constexpr char kTags[] = "tags";
inline constexpr char kAttachmentIds[] = "attachment_ids";
inline constexpr char kTargetKind[] = "target_kind";
inline constexpr char kTargetId[] = "target_id";
inline constexpr char kReasonCode[] = "reason_code";
inline constexpr char kDetails[] = "details";
}  // namespace field

namespace query {
inline constexpr char kPage[] = "page";
// The parameter's name, not its value: inside this namespace it hides the outer kPageSize, which
// is the number 20. Qualify the name where both are needed.
inline constexpr char kPageSize[] = "page_size";
inline constexpr char kSearch[] = "q";
}  // namespace query

inline constexpr int kPageSize = 20;
inline constexpr char kTargetKindTopic[] = "TOPIC";
inline constexpr char kReasonOther[] = "OTHER";

// Error references and codes of the community client's own failures.
inline constexpr char kReferenceSession[] = "community-session";
inline constexpr char kReferenceExchange[] = "community-exchange";
inline constexpr char kReferenceResponse[] = "community-response";
inline constexpr char kReferenceRequest[] = "community-request";

}  // namespace veltora::community_api
