#include <httplib.h>

#include <algorithm>
#include <mutex>

#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

inline constexpr char kSessionCookie[] = "pmq_community_session";
inline constexpr char kCsrfHeader[] = "X-CSRF-Token";
constexpr qint64 kCommunitySessionSeconds = 2 * 3600;

struct Category {
    const char* key;
    // The board sends true, false or the number 1 here.
    QJsonValue allowPlayerTopics;
};

const std::vector<Category>& categories() {
    static const std::vector<Category> list{
        {"official.announcements", false},
        {"official.updates", false},
        {"official.events", false},
        {"official.maintenance", false},
        {"official.rules", false},
        {"adventure.general", true},
        {"adventure.newcomers", true},
        {"adventure.guides", 1},
        {"adventure.combat", true},
        {"adventure.exploration", true},
        {"pet.general", 1},
        {"pet.training", true},
        {"pet.skills", true},
        {"pet.questions", true},
        {"creation.screenshots", true},
        {"creation.fanart", true},
        {"creation.stories", true},
        {"market.sell", true},
        {"market.buy", true},
        {"market.prices", true},
        {"party.find", true},
        {"party.social", true},
        {"feedback.game", true},
        {"feedback.bugs", true},
        {"feedback.website", true},
        {"career.fighter", true},
        {"career.mage", true},
        {"career.merchant", true},
    };
    return list;
}

const Category* findCategory(const QString& key) {
    for (const Category& c : categories()) {
        if (key == c.key) {
            return &c;
        }
    }
    return nullptr;
}

QString hash(const std::string& token) {
    return QString::fromStdString(sha256Hex(token));
}

// The community session of the request's cookie, if it is still good (and so is the account's sign-in).
CommunitySession* sessionOf(DevState& state, const httplib::Request& req) {
    const std::string cookie = cookieValue(req, kSessionCookie);
    if (cookie.empty()) {
        return nullptr;
    }
    auto it = state.communitySessions.find(hash(cookie));
    if (it == state.communitySessions.end() || it->expiresAt <= state.now()) {
        return nullptr;
    }
    auto account = state.sessions.find(it->accountSessionId);
    if (account == state.sessions.end() || account->revoked || !state.accountById(it->accountId)) {
        return nullptr;
    }
    return &it.value();
}

QJsonValue profileOf(const Account& account) {
    if (account.characterName.isEmpty()) {
        return QJsonValue::Null;
    }
    return QJsonObject{
        {"public_character_id", account.publicCharacterId},
        {"display_name", account.characterName},
        {"character_name", account.characterName},
    };
}

// Writing needs the session cookie, its CSRF token and a game character to post as.
Account& requireWriter(DevState& state, const httplib::Request& req) {
    CommunitySession* session = sessionOf(state, req);
    if (!session) {
        throw ApiError(401, "community_session_required");
    }
    const std::string csrf = req.get_header_value(kCsrfHeader);
    const QByteArray expected = session->csrf.toUtf8();
    if (csrf.size() != std::size_t(expected.size()) ||
        CRYPTO_memcmp(csrf.data(), expected.constData(), csrf.size()) != 0 || csrf.empty()) {
        throw ApiError(403, "csrf_invalid");
    }
    Account* account = state.accountById(session->accountId);
    if (account->characterName.isEmpty()) {
        throw ApiError(403, "community_profile_required");
    }
    return *account;
}

QJsonObject topicSummary(const CommunityTopic& topic) {
    return {
        {"topic_id", topic.id},
        {"category_key", topic.categoryKey},
        {"title", topic.title},
        {"display_name", topic.displayName},
        {"is_seed_content", topic.isSeedContent},
        {"public_character_id", topic.publicCharacterId},
        {"reply_count", std::max<qsizetype>(0, topic.posts.size() - 1)},
        {"created_at", topic.createdAt},
    };
}

CommunityTopic* findTopic(DevState& state, const std::string& idText) {
    bool ok = false;
    const int id = QString::fromStdString(idText).toInt(&ok);
    if (!ok) {
        return nullptr;
    }
    for (auto& topic : state.topics) {
        if (topic.id == id) {
            return &topic;
        }
    }
    return nullptr;
}

int intParam(const httplib::Request& req, const char* key, int fallback, int low, int high) {
    if (!req.has_param(key)) {
        return fallback;
    }
    bool ok = false;
    const int value = QString::fromStdString(req.get_param_value(key)).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw ApiError(400, "invalid_request", std::string(key) + " is out of range");
    }
    return value;
}

void handleExchange(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString token = requireString(body, "game_session_token");
    std::lock_guard lock(state.mutex);
    Session* account = state.sessionByAccessToken(token.toStdString());
    if (!account) {
        throw ApiError(401, "authentication_required");
    }
    const std::string cookie = randomToken();
    CommunitySession session;
    session.accountId = account->accountId;
    session.accountSessionId = account->id;
    session.csrf = QString::fromStdString(randomToken(24));
    session.expiresAt = state.now() + kCommunitySessionSeconds;
    state.communitySessions.insert(hash(cookie), session);
    const Account& owner = *state.accountById(account->accountId);
    // The board sets its locale cookie first; readers must find the session cookie among others.
    res.set_header("Set-Cookie",
                   "pmq_locale=" + owner.preferredLocale.toStdString() + "; Path=/; Secure; SameSite=Lax");
    res.set_header("Set-Cookie",
                   std::string(kSessionCookie) + "=" + cookie + "; Path=/api/community/; Max-Age=" +
                       std::to_string(kCommunitySessionSeconds) + "; HttpOnly; Secure; SameSite=Lax");
    sendOk(res, {{"csrf", session.csrf}, {"profile", profileOf(owner)}});
}

void handleSession(DevState& state, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    CommunitySession* session = sessionOf(state, req);
    if (!session) {
        throw ApiError(401, "community_session_required");
    }
    sendOk(res, {{"profile", profileOf(*state.accountById(session->accountId))}, {"csrf", session->csrf}});
}

void handleCategories(DevState&, const httplib::Request&, httplib::Response& res) {
    QJsonArray list;
    for (const Category& c : categories()) {
        list.append(QJsonObject{{"category_key", c.key}, {"allow_player_topics", c.allowPlayerTopics}});
    }
    sendOk(res, {{"categories", list}});
}

void handleTopics(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const int page = intParam(req, "page", 1, 1, 100000);
    const int pageSize = intParam(req, "page_size", 20, 1, 50);
    const QString query =
        QString::fromStdString(req.has_param("q") ? req.get_param_value("q") : "").trimmed();
    std::lock_guard lock(state.mutex);
    std::vector<const CommunityTopic*> matching;
    for (const auto& topic : state.topics) {
        const bool hit =
            query.isEmpty() || topic.title.contains(query, Qt::CaseInsensitive) ||
            topic.displayName.contains(query, Qt::CaseInsensitive) ||
            (!topic.posts.isEmpty() && topic.posts.front().body.contains(query, Qt::CaseInsensitive));
        if (hit) {
            matching.push_back(&topic);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [](const CommunityTopic* a, const CommunityTopic* b) {
        return a->createdAt > b->createdAt;
    });
    QJsonArray list;
    const std::size_t start = std::size_t(page - 1) * std::size_t(pageSize);
    for (std::size_t i = start; i < matching.size() && i < start + std::size_t(pageSize); ++i) {
        list.append(topicSummary(*matching[i]));
    }
    sendOk(res,
           {{"topics", list}, {"total", qint64(matching.size())}, {"page", page}, {"page_size", pageSize}});
}

void handleTopic(DevState& state, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state.mutex);
    const CommunityTopic* topic = findTopic(state, req.matches[1]);
    if (!topic) {
        throw ApiError(404, "topic_not_found");
    }
    QJsonArray posts;
    for (const auto& post : topic->posts) {
        QJsonArray attachments;
        for (const auto& url : post.attachmentUrls) {
            attachments.append(QJsonObject{{"url", url}});
        }
        posts.append(QJsonObject{
            {"post_id", post.id},
            {"display_name", post.displayName},
            {"is_seed_content", post.isSeedContent},
            {"public_character_id", post.publicCharacterId},
            {"body", post.body},
            {"attachments", attachments},
            {"created_at", post.createdAt},
        });
    }
    sendOk(res, {{"topic", topicSummary(*topic)}, {"posts", posts}});
}

QString boundedText(const QJsonObject& body, const char* key, int maxLength) {
    const QString text = requireString(body, key).trimmed();
    if (text.isEmpty() || text.size() > maxLength) {
        throw ApiError(400, (std::string(key) + "_invalid").c_str());
    }
    return text;
}

void requireNoAttachments(const QJsonObject& body) {
    // Uploads are not offered, so no attachment id can be valid.
    if (!requireArray(body, "attachment_ids").isEmpty()) {
        throw ApiError(400, "attachment_invalid");
    }
}

void handleNewTopic(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    std::lock_guard lock(state.mutex);
    Account& author = requireWriter(state, req);
    const QString categoryKey = requireString(body, "category_key");
    // The app lets a title run to 200 characters; so does the board.
    const QString title = boundedText(body, "title", 200);
    const QString text = boundedText(body, "body", 20000);
    const QJsonArray tags = requireArray(body, "tags");
    requireNoAttachments(body);
    if (tags.size() > 5 ||
        std::any_of(tags.begin(), tags.end(), [](const QJsonValue& t) { return !t.isString(); })) {
        throw ApiError(400, "tags_invalid");
    }
    const Category* category = findCategory(categoryKey);
    if (!category) {
        throw ApiError(400, "category_invalid");
    }
    if (category->allowPlayerTopics != QJsonValue(true) && category->allowPlayerTopics != QJsonValue(1)) {
        throw ApiError(403, "category_closed");
    }
    CommunityTopic topic;
    topic.id = 1001;
    for (const auto& existing : state.topics) {
        topic.id = std::max(topic.id, existing.id + 1);
    }
    topic.categoryKey = categoryKey;
    topic.title = title;
    topic.displayName = author.characterName;
    topic.publicCharacterId = author.publicCharacterId;
    topic.createdAt = state.now();
    for (const auto& tag : tags) {
        topic.tags.append(tag.toString());
    }
    CommunityPost first;
    first.id = topic.id * 10;
    first.displayName = author.characterName;
    first.publicCharacterId = author.publicCharacterId;
    first.body = text;
    first.createdAt = topic.createdAt;
    topic.posts.append(first);
    state.topics.append(topic);
    sendOk(res, {{"topic_id", topic.id}});
}

void handleReply(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    std::lock_guard lock(state.mutex);
    Account& author = requireWriter(state, req);
    CommunityTopic* topic = findTopic(state, req.matches[1]);
    if (!topic) {
        throw ApiError(404, "topic_not_found");
    }
    const QString text = boundedText(body, "body", 20000);
    requireNoAttachments(body);
    CommunityPost post;
    post.id = topic->id * 10 + int(topic->posts.size());
    post.displayName = author.characterName;
    post.publicCharacterId = author.publicCharacterId;
    post.body = text;
    post.createdAt = state.now();
    topic->posts.append(post);
    sendOk(res, {{"post_id", post.id}});
}

void handleReport(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    std::lock_guard lock(state.mutex);
    Account& reporter = requireWriter(state, req);
    const QString kind = requireString(body, "target_kind");
    const QJsonValue target = body.value("target_id");
    const QString reason = requireString(body, "reason_code");
    const QString details = requireString(body, "details");
    if (kind != "TOPIC" && kind != "POST") {
        throw ApiError(400, "target_kind_invalid");
    }
    if (!target.isString() && !target.isDouble()) {
        throw ApiError(400, "invalid_request", "\"target_id\" must be a string or a number");
    }
    const QString targetId = target.isString() ? target.toString() : QString::number(target.toInteger());
    if (kind == "TOPIC" && !findTopic(state, targetId.toStdString())) {
        throw ApiError(404, "topic_not_found");
    }
    static const QStringList reasons{"OTHER", "SPAM", "ABUSE", "CHEATING"};
    if (!reasons.contains(reason)) {
        throw ApiError(400, "reason_code_invalid");
    }
    if (details.size() > 1000) {
        throw ApiError(400, "details_invalid");
    }
    const QString id = state.newId("rep");
    state.reports.append(QJsonObject{{"report_id", id},
                                     {"target_kind", kind},
                                     {"target_id", targetId},
                                     {"reason_code", reason},
                                     {"details", details},
                                     {"reporter", reporter.publicCharacterId},
                                     {"created_at", state.now()}});
    sendOk(res, {{"report_id", id}});
}

}  // namespace

void registerCommunityRoutes(httplib::Server& server, DevState& state) {
    // The board has no API version header: its own client does not send one.
    auto bind = [&state](void (*handler)(DevState&, const httplib::Request&, httplib::Response&)) {
        return apiRoute([&state, handler](const httplib::Request& req,
                                          httplib::Response& res) { handler(state, req, res); },
                        ApiVersionCheck::NotRequired);
    };
    server.Post("/api/community/auth/exchange", bind(handleExchange));
    server.Get("/api/community/session", bind(handleSession));
    server.Get("/api/community/categories", bind(handleCategories));
    server.Get("/api/community/topics", bind(handleTopics));
    server.Post("/api/community/topics", bind(handleNewTopic));
    server.Get(R"(/api/community/topics/([^/]+))", bind(handleTopic));
    server.Post(R"(/api/community/topics/([^/]+)/replies)", bind(handleReply));
    server.Post("/api/community/reports", bind(handleReport));
}

}  // namespace veltora::devserver
