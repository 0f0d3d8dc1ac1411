/*
 * Runs account sign-up from the region list to the finished account. A client reads the registry,
 * opens a policy challenge for its region, asks for a mailed code, trades the code for an email
 * token and registers with both; CN applicants also need an identity assertion. The policy, email
 * and register steps are tied together by one client_context, and their records in DevState
 * expire. Handlers that use DevState hold its mutex from their first read of it until the answer
 * is written. A failed check throws ApiError with a status and a short code.
 */
#include <httplib.h>

#include <QDate>
#include <QRegularExpression>
#include <mutex>

#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_state.h"
#include "devserver/routes.h"
#include "devserver/turnstile_routes.h"

namespace veltora::devserver {

namespace {

// In seconds. A challenge opened at 1000 expires at 2800 and is already refused in that second,
// because it counts as live only while expiresAt > now.
constexpr qint64 kPolicyChallengeSeconds = 30 * 60;
// Counted from the confirmation of the mailed code, not from the request for it; the code's own
// lifetime comes from the challengeTtlSeconds switch.
constexpr qint64 kEmailTokenSeconds = 30 * 60;
constexpr qint64 kIdentitySeconds = 30 * 60;
// Wrong codes one to four answer otp_invalid; the fifth deletes the email challenge, and the
// client has to ask for a new mail.
constexpr int kMaxCodeFailures = 5;

// Compared exactly and with case: "en" is accepted, "EN" and "en-US" are refused. A tag added here
// without a branch in Names::pick shows English names.
const QStringList kLocaleTags{"zh-CN", "zh-Hant", "en", "ja", "ko", "fr", "th", "de"};
// Keys that must be true in policy_views at registration. cross_border is not among them, because
// that consent is checked on its own and only when the policy challenge demands it.
const QStringList kRequiredViews{"player_rules", "privacy", "data_processing"};

// Names in zh-CN, zh-Hant, en, ja; other locales read the English one.
struct Names {
    const char* zhCN;
    const char* zhHant;
    const char* en;
    const char* ja;
    QString pick(const QString& locale) const {
        if (locale == "zh-CN")
            return QString::fromUtf8(zhCN);
        if (locale == "zh-Hant")
            return QString::fromUtf8(zhHant);
        if (locale == "ja")
            return QString::fromUtf8(ja);
        return QString::fromUtf8(en);
    }
};

struct City {
    // Matched as a whole by cityBelongsTo. The country prefix inside the id is not parsed, so a
    // city belongs to a country only through the nesting in registry().
    const char* id;
    Names names;
};

struct Subdivision {
    const char* id;
    Names names;
    // Empty where the registry goes no deeper, as for GB-ENG. No GB subdivision lists a city, so a
    // GB request passes only with an empty city_id.
    std::vector<City> cities;
};

struct Country {
    const char* code;
    Names names;
    bool requiresSubdivision;
    // Makes handlePolicies answer city_required when city_id is empty: JP must name a city, US may
    // leave it out.
    bool requiresCity;
    std::vector<Subdivision> subdivisions;
};

// The table is built on the first call and never changes afterwards, so it can be read without the
// state mutex, and pointers into it stay valid while the server runs.
const std::vector<Country>& registry() {
    static const std::vector<Country> countries{
        {"CN",
         {"中国大陆", "中國大陸", "Mainland China", "中国本土"},
         true,
         true,
         {{"CN-BJ",
           {"北京市", "北京市", "Beijing", "北京市"},
           {{"CN-BJ-DC", {"东城区", "東城區", "Dongcheng", "東城区"}},
            {"CN-BJ-HD", {"海淀区", "海淀區", "Haidian", "海淀区"}}}},
          {"CN-SH",
           {"上海市", "上海市", "Shanghai", "上海市"},
           {{"CN-SH-PD", {"浦东新区", "浦東新區", "Pudong", "浦東新区"}},
            {"CN-SH-XH", {"徐汇区", "徐匯區", "Xuhui", "徐匯区"}}}}}},
        {"DE", {"德国", "德國", "Germany", "ドイツ"}, false, false, {}},
        {"FR", {"法国", "法國", "France", "フランス"}, false, false, {}},
        {"GB",
         {"英国", "英國", "United Kingdom", "イギリス"},
         false,
         false,
         {{"GB-ENG", {"英格兰", "英格蘭", "England", "イングランド"}, {}},
          {"GB-SCT", {"苏格兰", "蘇格蘭", "Scotland", "スコットランド"}, {}}}},
        {"JP",
         {"日本", "日本", "Japan", "日本"},
         false,
         true,
         {{"JP-13",
           {"东京都", "東京都", "Tokyo", "東京都"},
           {{"JP-13-SHINJUKU", {"新宿区", "新宿區", "Shinjuku", "新宿区"}},
            {"JP-13-SHIBUYA", {"涩谷区", "澀谷區", "Shibuya", "渋谷区"}}}},
          {"JP-27",
           {"大阪府", "大阪府", "Osaka", "大阪府"},
           {{"JP-27-OSAKA", {"大阪市", "大阪市", "Osaka City", "大阪市"}}}}}},
        {"US",
         {"美国", "美國", "United States", "アメリカ合衆国"},
         true,
         false,
         {{"US-CA",
           {"加利福尼亚州", "加利福尼亞州", "California", "カリフォルニア州"},
           {{"US-CA-SF", {"旧金山", "舊金山", "San Francisco", "サンフランシスコ"}},
            {"US-CA-LA", {"洛杉矶", "洛杉磯", "Los Angeles", "ロサンゼルス"}}}},
          {"US-NY",
           {"纽约州", "紐約州", "New York", "ニューヨーク州"},
           {{"US-NY-NYC", {"纽约市", "紐約市", "New York City", "ニューヨーク市"}}}},
          {"US-WA", {"华盛顿州", "華盛頓州", "Washington", "ワシントン州"}, {}}}},
    };
    return countries;
}

// Returns null for an unknown code, which the caller must test before use. The comparison is
// exact, so "cn" does not find "CN".
const Country* findCountry(const QString& code) {
    for (const Country& country : registry()) {
        if (code == country.code) {
            return &country;
        }
    }
    return nullptr;
}

// Searches every subdivision, since requests carry a city id without its subdivision. For DE and
// FR, which have no subdivisions, the answer is false for any id.
bool cityBelongsTo(const Country& country, const QString& cityId) {
    for (const Subdivision& sub : country.subdivisions) {
        for (const City& city : sub.cities) {
            if (cityId == city.id) {
                return true;
            }
        }
    }
    return false;
}

// The current versions of the documents a new account accepts.
constexpr char kPlayerRulesVersion[] = "2025-03-01";
// The client gets this text with the policy challenge and must send the same text back in
// policy_acceptances.
constexpr char kPrivacyVersion[] = "2025-06-15";
// Only reported to the client. Registration asks that the notice was viewed; the version must stay
// out of policy_acceptances, which is compared as a whole object.
constexpr char kDataProcessingVersion[] = "2025-06-15-dpn";
// Compared with the version inside cross_border_consent, and only for challenges that require that
// consent.
constexpr char kCrossBorderVersion[] = "2025-01-10-cb";

// One text the client can show. The title follows the locale, while the body is a single text sent
// unchanged for every locale.
struct PolicyDocument {
    const char* key;
    const char* version;
    Names titles;
    const char* body;
};

// Built once like registry() and read without a lock. The keys must keep matching those in
// kRequiredViews and in the version objects, because they are joined by text alone.
const std::vector<PolicyDocument>& documents() {
    static const std::vector<PolicyDocument> docs{
        {"player_rules",
         kPlayerRulesVersion,
         {"用户规则", "使用者規則", "User rules", "利用規約"},
         "1. Be respectful to other players.\n2. Do not share your account or your VELTORA Token codes.\n"
         "3. Report bugs instead of exploiting them.\n4. Trading real money for game items is not allowed."},
        {"privacy",
         kPrivacyVersion,
         {"隐私政策", "隱私權政策", "Privacy policy", "プライバシーポリシー"},
         "We process your account name, e-mail address and sign-in history to run your VELTORA account.\n"
         "Security devices store only a public key with us; codes are computed on your device."},
        {"data_processing",
         kDataProcessingVersion,
         {"数据处理说明", "資料處理說明", "Data processing notice", "データ処理に関する通知"},
         "Account data is processed by VELTORA to provide the game, the website and the community board.\n"
         "You may request deletion of your account or data on the website."},
        {"cross_border",
         kCrossBorderVersion,
         {"跨境数据说明", "跨境資料說明", "Cross-border data notice", "越境データ移転に関する通知"},
         "Accounts registered in mainland China are served from servers outside the region.\n"
         "By accepting you agree to the transfer of your account data for that purpose."},
    };
    return docs;
}

// Accepts exactly 32 characters of letters, digits, underscore and hyphen. The register call uses
// the same form for its request_id.
bool isClientContext(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{32}$"));
    return pattern.match(text).hasMatch();
}

bool isEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]{1,64}@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return text.size() <= 254 && pattern.match(text).hasMatch();
}

// Two rules must hold: 5 to 32 allowed characters, and at least five ASCII letters among them.
// "alice" passes, while "abcd1" has the length but only four letters.
bool isUsername(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.@-]{5,32}$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    return pattern.match(text).hasMatch() && text.count(letter) >= 5;
}

// The token maps are keyed by this SHA-256 hex text instead of the token. Each insert and each
// lookup must go through it, or the token is not found.
QString hash(const QString& token) {
    return QString::fromStdString(sha256Hex(token.toStdString()));
}

// Throws instead of returning a result, so a handler can call it as a plain statement and go on
// only with a listed tag.
void requireLocale(const QString& locale) {
    if (!kLocaleTags.contains(locale)) {
        throw ApiError(400, "locale_unsupported");
    }
}

// Takes no lock because it reads only the static registry. Countries without subdivisions still
// carry an empty array, so the client meets the same shape for each entry.
void handleRegistry(DevState&, const httplib::Request& req, httplib::Response& res) {
    const QString locale = requireParam(req, "locale");
    requireLocale(locale);
    QJsonArray countries;
    for (const Country& country : registry()) {
        QJsonArray subdivisions;
        for (const Subdivision& sub : country.subdivisions) {
            QJsonArray cities;
            for (const City& city : sub.cities) {
                cities.append(QJsonObject{{"city_id", city.id}, {"display_name", city.names.pick(locale)}});
            }
            subdivisions.append(QJsonObject{
                {"subdivision_id", sub.id}, {"display_name", sub.names.pick(locale)}, {"cities", cities}});
        }
        countries.append(QJsonObject{
            {"country_region_code", country.code},
            {"display_name", country.names.pick(locale)},
            {"requires_subdivision", country.requiresSubdivision},
            {"requires_city", country.requiresCity},
            {"subdivisions", subdivisions},
        });
    }
    sendOk(res, {{"country_regions", countries}, {"locale", locale}});
}

// Opens the record that later steps are measured against: it fixes region, city and
// client_context, and the email and register steps must repeat the same values.
void handlePolicies(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QString code = requireParam(req, "country_region_code");
    const QString city = requireParam(req, "city_id");
    const QString locale = requireParam(req, "locale");
    const QString context = requireParam(req, "client_context");
    requireLocale(locale);
    if (!isClientContext(context)) {
        throw ApiError(400, "client_context_invalid");
    }
    const Country* country = findCountry(code);
    // A named city must lie in the named country: US with "US-NY-NYC" passes, JP with it is
    // region_invalid. An empty city gets through here and is judged by requiresCity next.
    if (!country || (!city.isEmpty() && !cityBelongsTo(*country, city))) {
        throw ApiError(400, "region_invalid");
    }
    if (country->requiresCity && city.isEmpty()) {
        throw ApiError(400, "city_required");
    }
    std::lock_guard lock(state.mutex);
    PolicyChallenge challenge;
    challenge.countryRegionCode = code;
    challenge.cityId = city;
    challenge.clientContext = context;
    // Stored in the challenge, so registration takes the demand for consent from this record and
    // not from what the client claims.
    challenge.crossBorderRequired = code == "CN";
    challenge.createdAt = state.now();
    // Copied from the switch, so changing the switch later leaves the wait of challenges already
    // opened as it was announced.
    challenge.waitSeconds = state.switches.policyWaitSeconds;
    challenge.expiresAt = state.now() + kPolicyChallengeSeconds;
    const QString id = QStringLiteral("pch_") + QString::fromStdString(randomToken(18));
    state.policyChallenges.insert(id, challenge);
    sendOk(res, {
                    {"challenge_id", id},
                    {"policy_versions",
                     QJsonObject{{"player_rules", kPlayerRulesVersion}, {"privacy", kPrivacyVersion}}},
                    {"data_processing_notice_version", kDataProcessingVersion},
                    {"cross_border_consent_required", challenge.crossBorderRequired},
                    {"cross_border_notice_version", challenge.crossBorderRequired ? kCrossBorderVersion : ""},
                    {"wait_seconds", challenge.waitSeconds},
                    {"expires_at", challenge.expiresAt},
                });
}

// Looks the key up among the static documents without a lock. The locale is checked first, so a
// bad locale is reported even when the key is unknown as well.
void handleDocument(DevState&, const httplib::Request& req, httplib::Response& res) {
    const QString key = requireParam(req, "key");
    const QString locale = requireParam(req, "locale");
    requireLocale(locale);
    for (const PolicyDocument& doc : documents()) {
        if (key == doc.key) {
            sendOk(res, {
                            {"key", doc.key},
                            {"title", doc.titles.pick(locale)},
                            {"version", doc.version},
                            {"body", QString::fromUtf8(doc.body)},
                            {"locale", locale},
                        });
            return;
        }
    }
    throw ApiError(404, "policy_not_found");
}

// The newest live policy challenge of a registration, found by its client context.
std::pair<QString, PolicyChallenge*> policyChallengeFor(DevState& state, const QString& context) {
    // The caller must hold state.mutex. The pointer leads into state.policyChallenges and is good
    // only while that map is left unchanged; it stays null when no live challenge matches.
    std::pair<QString, PolicyChallenge*> best{QString(), nullptr};
    for (auto it = state.policyChallenges.begin(); it != state.policyChallenges.end(); ++it) {
        // A client that changed its region may have several live challenges under one context. The
        // latest createdAt wins, and on a tie the one visited later replaces the earlier.
        if (it->clientContext == context && it->expiresAt > state.now() &&
            (!best.second || it->createdAt >= best.second->createdAt)) {
            best = {it.key(), &it.value()};
        }
    }
    return best;
}

// Mails a registration code once the policy step is done. The email challenge it stores carries
// the client_context, which handleEmailConfirm compares before it looks at the code.
void handleEmailRequest(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString email = requireString(body, "email").trimmed();
    const QString country = requireString(body, "registration_country_region_code");
    const QString city = requireString(body, "registration_city_id");
    const QString locale = requireString(body, "preferred_locale");
    const QString context = requireString(body, "client_context");
    const QString proof = requireString(body, "turnstile_token");
    requireLocale(locale);
    if (!isClientContext(context)) {
        throw ApiError(400, "client_context_invalid");
    }
    std::lock_guard lock(state.mutex);
    // Comes before the address, policy and account checks, so a caller without a valid proof does
    // not learn whether an address is taken.
    if (!consumeTurnstileToken(state, proof, "register_email")) {
        throw ApiError(400, "turnstile_invalid");
    }
    if (!isEmail(email)) {
        throw ApiError(400, "email_invalid");
    }
    auto [policyId, policy] = policyChallengeFor(state, context);
    if (!policy) {
        throw ApiError(400, "policy_challenge_required");
    }
    // The newest challenge decides. If the client opened one for JP and then one for US, a request
    // that still names JP is refused.
    if (policy->countryRegionCode != country || policy->cityId != city) {
        throw ApiError(400, "region_mismatch");
    }
    // The wait is enforced here by the server's clock: with createdAt 1000 and a wait of 10, the
    // request fails at 1009 and passes at 1010.
    if (state.now() < policy->createdAt + policy->waitSeconds) {
        throw ApiError(400, "policy_wait_required");
    }
    if (state.accountByEmail(email)) {
        throw ApiError(409, "email_taken");
    }
    if (!state.switches.emailDelivery) {
        throw ApiError(503, "email_delivery_unavailable");
    }
    auto& times = state.emailRequests[email.toLower()];
    // A sliding window of 600 seconds with at most five mails. After mails at 1000, 1100, 1200,
    // 1300 and 1400, a request at 1600 still fails, since 1000 is not below 1000; at 1601 the
    // first entry drops out and it passes.
    const qint64 since = state.now() - 10 * 60;
    times.erase(std::remove_if(times.begin(), times.end(), [since](qint64 t) { return t < since; }),
                times.end());
    if (times.size() >= 5) {
        throw ApiError(429, "rate_limited");
    }
    times.append(state.now());
    EmailChallenge challenge;
    challenge.purpose = EmailPurpose::Registration;
    challenge.email = email;
    challenge.code = QString::fromStdString(randomDigits(6));
    challenge.clientContext = context;
    challenge.countryRegionCode = country;
    challenge.cityId = city;
    challenge.expiresAt = state.now() + state.switches.challengeTtlSeconds;
    const QString id = QStringLiteral("ech_") + QString::fromStdString(randomToken(18));
    state.emailChallenges.insert(id, challenge);
    state.sendMail(email, QString(), "registration", challenge.code);
    sendOk(res, {{"challenge_id", id}, {"expires_at", challenge.expiresAt}});
}

// Trades the mailed code for an email token. The call can be repeated: once a token was issued,
// the same code returns the same token, which helps a client that lost the first answer.
void handleEmailConfirm(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString id = requireString(body, "challenge_id");
    const QString code = requireString(body, "code").trimmed();
    const QString context = requireString(body, "client_context");
    std::lock_guard lock(state.mutex);
    auto it = state.emailChallenges.find(id);
    // An unknown id, another purpose and a foreign client_context all get the same answer, so the
    // reply does not tell which of them was wrong.
    if (it == state.emailChallenges.end() || it->purpose != EmailPurpose::Registration ||
        it->clientContext != context) {
        throw ApiError(400, "challenge_invalid");
    }
    // Expiry ends a challenge only while no token was issued. After that the record is kept for
    // repeated calls, and the token's own expiry decides.
    if (it->expiresAt <= state.now() && it->issuedToken.isEmpty()) {
        state.emailChallenges.erase(it);
        throw ApiError(400, "challenge_invalid");
    }
    if (code != it->code) {
        // The count belongs to the challenge and a correct code does not reset it. The iterator is
        // dead after erase, so the throw must follow at once.
        if (++it->failures >= kMaxCodeFailures) {
            state.emailChallenges.erase(it);
            throw ApiError(400, "challenge_invalid", "too many incorrect codes");
        }
        throw ApiError(400, "otp_invalid");
    }
    // The challenge keeps the token itself, because the token map holds only its hash and could
    // not give it back. A token that was used up or has expired ends in challenge_invalid.
    if (!it->issuedToken.isEmpty()) {
        auto token = state.registrationEmailTokens.find(hash(it->issuedToken));
        if (token == state.registrationEmailTokens.end() || token->expiresAt <= state.now()) {
            throw ApiError(400, "challenge_invalid");
        }
        sendOk(res, {{"email_verification_token", it->issuedToken}, {"expires_at", token->expiresAt}});
        return;
    }
    const QString token = QStringLiteral("evt_") + QString::fromStdString(randomToken());
    RegistrationEmailToken entry;
    // The address comes from the challenge, not from this request, so the token vouches for the
    // mailbox that received the code.
    entry.email = it->email;
    entry.clientContext = context;
    entry.expiresAt = state.now() + kEmailTokenSeconds;
    state.registrationEmailTokens.insert(hash(token), entry);
    it->issuedToken = token;
    sendOk(res, {{"email_verification_token", token}, {"expires_at", entry.expiresAt}});
}

// Issues the assertion that handleRegister demands for CN. It is bound to username and email, so
// changing either afterwards means doing this step again. The real name and birth date are checked
// but not stored in the assertion.
void handleChinaIdentity(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString username = requireString(body, "username").trimmed();
    const QString email = requireString(body, "email").trimmed();
    const QString realName = requireString(body, "real_name").trimmed();
    const QString birth = requireString(body, "birth_date").trimmed();
    const QString country = requireString(body, "country_region_code");
    if (country != "CN") {
        throw ApiError(400, "identity_not_required");
    }
    const QDate date = QDate::fromString(birth, Qt::ISODate);
    // The length test asks for the full yyyy-MM-dd form with nothing after the date, beyond what
    // the ISO parser checks.
    if (realName.size() < 2 || realName.size() > 64 || !date.isValid() || birth.size() != 10) {
        throw ApiError(400, "identity_invalid");
    }
    std::lock_guard lock(state.mutex);
    const QDate today = QDateTime::fromSecsSinceEpoch(state.now()).date();
    // The 18th birthday itself is enough: born 2007-06-15, the applicant is refused on 2025-06-14
    // and accepted on 2025-06-15. "Today" is the date in the server's local time zone.
    if (date.addYears(18) > today) {
        throw ApiError(403, "identity_underage");
    }
    IdentityAssertion assertion;
    // Stored in lower case; handleRegister lowers its own values before comparing, so both places
    // must keep doing so.
    assertion.username = username.toLower();
    assertion.email = email.toLower();
    assertion.expiresAt = state.now() + kIdentitySeconds;
    const QString token = QStringLiteral("cnid_") + QString::fromStdString(randomToken());
    state.identityAssertions.insert(hash(token), assertion);
    sendOk(res, {{"identity_assertion", token}, {"expires_at", assertion.expiresAt}});
}

// Creates the account after checking everything the earlier steps produced. All checks run before
// the first account write, and the mutex is held throughout, so two calls cannot both claim one
// name or address.
void handleRegister(DevState& state, const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = jsonBody(req);
    const QString username = requireString(body, "username").trimmed();
    const QString email = requireString(body, "email").trimmed();
    const QString password = requireString(body, "password");
    const QString confirmation = requireString(body, "password_confirmation");
    const QString emailToken = requireString(body, "email_verification_token");
    const QString requestId = requireString(body, "request_id");
    const QString locale = requireString(body, "preferred_locale");
    const QString country = requireString(body, "registration_country_region_code");
    const QString city = requireString(body, "registration_city_id");
    const QString ageBand = requireString(body, "age_band");
    const QString identity = requireString(body, "china_identity_assertion");
    const QString policyId = requireString(body, "policy_challenge_id");
    const QJsonObject acceptances = requireObject(body, "policy_acceptances");
    const QJsonObject views = requireObject(body, "policy_views");
    const QJsonObject crossBorder = requireObject(body, "cross_border_consent");
    const bool crossAccepted = requireBool(crossBorder, "accepted");
    const QString crossVersion = requireString(crossBorder, "version");
    const QString context = requireString(body, "client_context");
    const QString proof = requireString(body, "turnstile_token");
    if (!isClientContext(requestId)) {
        throw ApiError(400, "request_id_invalid");
    }

    std::lock_guard lock(state.mutex);
    // The same request sent again after a lost answer gets the same answer.
    if (auto done = state.registrationRequests.find(requestId); done != state.registrationRequests.end()) {
        // The stored username tells a true repeat from a reused id. This runs before the Turnstile
        // check, so a repeat needs no fresh proof; if the account is gone, the answer has the sent
        // name and an empty id.
        if (done->compare(username, Qt::CaseInsensitive) == 0) {
            Account* account = state.accountByUsername(username);
            sendOk(res, {{"username", account ? account->username : username},
                         {"account_id", account ? account->id : QString()}});
            return;
        }
        throw ApiError(409, "request_id_reused");
    }
    if (!consumeTurnstileToken(state, proof, "register")) {
        throw ApiError(400, "turnstile_invalid");
    }
    if (!isClientContext(context)) {
        throw ApiError(400, "client_context_invalid");
    }
    if (!isUsername(username)) {
        throw ApiError(400, "username_invalid");
    }
    if (state.accountByUsername(username)) {
        throw ApiError(409, "username_taken");
    }
    if (!isEmail(email)) {
        throw ApiError(400, "email_invalid");
    }
    if (password.size() < 6 || password.size() > 128) {
        throw ApiError(400, "password_invalid");
    }
    if (password != confirmation) {
        throw ApiError(400, "password_confirmation_mismatch");
    }
    requireLocale(locale);
    if (ageBand != "18_PLUS") {
        throw ApiError(400, "age_band_invalid");
    }
    // The token must be live, come from the same client_context and belong to the same address.
    // The iterator is used again for the erase at the end, so the map must not change in between.
    auto tokenIt = state.registrationEmailTokens.find(hash(emailToken));
    if (tokenIt == state.registrationEmailTokens.end() || tokenIt->expiresAt <= state.now() ||
        tokenIt->clientContext != context || tokenIt->email.compare(email, Qt::CaseInsensitive) != 0) {
        throw ApiError(400, "email_verification_invalid");
    }
    // Asked again although the email step did so, because another registration may have taken the
    // address since the code was mailed.
    if (state.accountByEmail(email)) {
        throw ApiError(409, "email_taken");
    }
    auto policyIt = state.policyChallenges.find(policyId);
    if (policyIt == state.policyChallenges.end() || policyIt->expiresAt <= state.now() ||
        policyIt->clientContext != context) {
        throw ApiError(400, "policy_challenge_invalid");
    }
    const PolicyChallenge policy = policyIt.value();
    // Stops a client from accepting the terms of one region and registering in another, which
    // would also get round the consent that depends on the region.
    if (policy.countryRegionCode != country || policy.cityId != city) {
        throw ApiError(400, "region_mismatch");
    }
    const QJsonObject expectedVersions{{"player_rules", kPlayerRulesVersion}, {"privacy", kPrivacyVersion}};
    // Compares whole objects: a missing key, an extra key or another version all fail.
    if (acceptances != expectedVersions) {
        throw ApiError(400, "policy_version_mismatch");
    }
    for (const QString& key : kRequiredViews) {
        // Only the JSON value true counts; a missing key, the text "true" or the number 1 is
        // refused.
        if (views.value(key) != QJsonValue(true)) {
            throw ApiError(400, "policy_view_required");
        }
    }
    if (policy.crossBorderRequired && (!crossAccepted || crossVersion != kCrossBorderVersion)) {
        throw ApiError(400, "cross_border_consent_required");
    }
    // CN must bring an assertion issued for this very username and email. Other regions must send
    // the field empty, so a stray assertion is reported and not silently ignored.
    if (country == "CN") {
        auto assertion = state.identityAssertions.find(hash(identity));
        if (identity.isEmpty() || assertion == state.identityAssertions.end() ||
            assertion->expiresAt <= state.now() || assertion->username != username.toLower() ||
            assertion->email != email.toLower()) {
            throw ApiError(400, "identity_required");
        }
        // Makes the assertion single-use. It stands after the other checks, so a mistake in an
        // earlier field does not cost the applicant the identity step.
        state.identityAssertions.erase(assertion);
    } else if (!identity.isEmpty()) {
        throw ApiError(400, "identity_not_required");
    }

    Account account;
    account.id = state.newId("acct");
    account.username = username;
    account.email = email;
    account.emailVerified = true;
    account.preferredLocale = locale;
    account.countryRegionCode = country;
    account.cityId = city;
    account.createdAt = state.now();
    DevState::hashPassword(account, password);
    state.accounts.insert(account.id, account);
    // Remembered only on success, so a refused request may be corrected and sent again under the
    // same request_id.
    state.registrationRequests.insert(requestId, username);
    // The email token and the policy challenge are spent together with the account's creation, so
    // neither can back a second account.
    state.registrationEmailTokens.erase(tokenIt);
    state.policyChallenges.remove(policyId);
    for (auto it = state.emailChallenges.begin(); it != state.emailChallenges.end();) {
        // Drops the challenge that still holds the spent token. erase returns the next position,
        // so the loop must not advance by itself in that case.
        it = it->issuedToken == emailToken ? state.emailChallenges.erase(it) : std::next(it);
    }
    sendOk(res, {{"username", account.username}, {"account_id", account.id}});
}

}  // namespace

// The handlers keep a reference to state, so state must outlive the server's use of these routes.
void registerRegistrationRoutes(httplib::Server& server, DevState& state) {
    // Fits a handler with a state parameter to the form apiRoute takes. The inner lambda copies
    // the function pointer, because it lives on after this call returns.
    auto bind = [&state](void (*handler)(DevState&, const httplib::Request&, httplib::Response&)) {
        return apiRoute([&state, handler](const httplib::Request& req, httplib::Response& res) {
            handler(state, req, res);
        });
    };
    server.Get("/api/account/region-city-registry", bind(handleRegistry));
    server.Get("/api/account/policies/required", bind(handlePolicies));
    server.Get("/api/account/policies/document", bind(handleDocument));
    server.Post("/api/account/email-verification/request", bind(handleEmailRequest));
    server.Post("/api/account/email-verification/confirm", bind(handleEmailConfirm));
    server.Post("/api/china-identity/submit", bind(handleChinaIdentity));
    server.Post("/api/account/register", bind(handleRegister));
}

}  // namespace veltora::devserver
