/*
 * Keeps the backend's data in memory and, when asked to, a part of it in state.json. start()
 * either loads that file or falls back to reset(), which empties everything, seeds the demo data
 * and saves. The lookups hand out pointers into the containers, so a change made through them is a
 * change to the state, and save() later writes the whole document anew. Expiry is judged by now(),
 * which adds the test offset to the system clock. None of these functions takes the state's mutex;
 * the caller has to hold it.
 */
#include "devserver/dev_state.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include "build_settings.h"
#include "devserver/api_json.h"
#include "devserver/dev_random.h"
#include "devserver/dev_totp.h"
#include "devserver/p256_key.h"

namespace veltora::devserver {

namespace {

// The count is not stored beside the hashes, so changing it makes every password in an existing
// state file fail.
constexpr int kPasswordIterations = 20000;
// 32 characters divide 256 evenly, so randomCode never has to drop a byte for this alphabet. Eight
// of them give 2^40 possible codes.
constexpr char kBindingAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The text is hex already; only the string type changes.
QString hex(const std::string& text) {
    return QString::fromStdString(text);
}

// Derives a fixed 32 bytes from the UTF-8 form of the password. checkPassword repeats the same
// steps, so any change here has to suit the hashes already stored.
QByteArray pbkdf2(const QString& password, const QByteArray& salt) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      kPasswordIterations, EVP_sha256(), int(out.size()),
                      reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Plain C strings keep the table constexpr. An empty characterName marks an account that has no
// game character yet.
struct SeedAccount {
    const char* username;
    const char* password;
    const char* email;
    bool emailVerified;
    const char* characterName;
    const char* country;
};

// The demo accounts; the README lists them with their passwords.
constexpr SeedAccount kSeedAccounts[] = {
    {"demo", "demo-pass-2024", "demo@mail.veltora.test", true, "Lumen", "DE"},
    {"bound", "bound-pass-2024", "bound@mail.veltora.test", true, "Ashfall", "FR"},
    {"unverified", "unverified-pass-2024", "unverified@mail.veltora.test", false, "Quill", "GB"},
    {"newcomer", "newcomer-pass-2024", "newcomer@mail.veltora.test", true, "", "US"},
};

// A missing field or one of another type reads as 0, and as an empty string in strField, so an
// incomplete state file loads with defaults instead of failing.
qint64 intField(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toInteger();
}
QString strField(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

}  // namespace

// Makes a typed code comparable with a stored one: " abcd-2345" becomes "ABCD2345". Both sides of
// a comparison must pass through here, since stored codes carry the hyphen.
QString normaliseBindingCode(const QString& code) {
    QString out;
    for (QChar c : code) {
        if (c.isSpace() || c == u'-') {
            continue;
        }
        out.append(c.toUpper());
    }
    return out;
}

// Uses the keys and value forms that apply() accepts, so this output can be sent back unchanged. A
// new switch needs an entry in both functions.
QJsonObject Switches::toJson() const {
    return {
        {"binding_flow", bindingFlow == BindingFlow::Website ? "website" : "device"},
        {"session_ttl_seconds", sessionTtlSeconds},
        {"refresh_ttl_seconds", refreshTtlSeconds},
        {"challenge_ttl_seconds", challengeTtlSeconds},
        {"binding_code_ttl_seconds", bindingCodeTtlSeconds},
        {"policy_wait_seconds", policyWaitSeconds},
        {"email_delivery", emailDelivery},
        {"turnstile_passes", turnstilePasses},
        {"login_email_second_factor", loginEmailSecondFactor},
    };
}

void Switches::apply(const QJsonObject& changes) {
    // Changes go into a copy that replaces the switches only after the last key has passed. With
    // {"email_delivery": false, "session_ttl_seconds": -5} the second entry throws, and e-mail
    // delivery stays as it was.
    Switches next = *this;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // Accepts whole numbers from 0 up. A fraction such as 1.5 fails because toInteger() then
        // returns 0. Zero is a useful value: what is issued with it counts as expired at once,
        // since the expiry tests use <=.
        auto seconds = [&](qint64& target) {
            if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() != double(value.toInteger())) {
                throw ApiError(400, "invalid_request",
                               key.toStdString() + " must be a whole number of seconds");
            }
            target = value.toInteger();
        };
        auto flag = [&](bool& target) {
            if (!value.isBool()) {
                throw ApiError(400, "invalid_request", key.toStdString() + " must be a boolean");
            }
            target = value.toBool();
        };
        // A value that is not a string reads as empty here and ends in the error branch, so no
        // separate type check is needed.
        if (key == "binding_flow") {
            if (value.toString() == "website") {
                next.bindingFlow = BindingFlow::Website;
            } else if (value.toString() == "device") {
                next.bindingFlow = BindingFlow::Device;
            } else {
                throw ApiError(400, "invalid_request", "binding_flow must be \"website\" or \"device\"");
            }
        } else if (key == "session_ttl_seconds") {
            seconds(next.sessionTtlSeconds);
        } else if (key == "refresh_ttl_seconds") {
            seconds(next.refreshTtlSeconds);
        } else if (key == "challenge_ttl_seconds") {
            seconds(next.challengeTtlSeconds);
        } else if (key == "binding_code_ttl_seconds") {
            seconds(next.bindingCodeTtlSeconds);
        } else if (key == "policy_wait_seconds") {
            seconds(next.policyWaitSeconds);
        } else if (key == "email_delivery") {
            flag(next.emailDelivery);
        } else if (key == "turnstile_passes") {
            flag(next.turnstilePasses);
        } else if (key == "login_email_second_factor") {
            flag(next.loginEmailSecondFactor);
        } else {
            // An unknown key is refused, so a misspelt switch cannot look as if it had been set.
            throw ApiError(400, "invalid_request", "unknown switch " + key.toStdString());
        }
    }
    *this = next;
}

// Only stores the settings; there are no accounts until start() has run.
DevState::DevState(QString stateDir, Persistence persistence)
    : m_stateDir(std::move(stateDir)), m_persistence(persistence) {}

// Expiry times are stored as absolute seconds on this clock, so moving the offset forward ages
// everything issued before.
qint64 DevState::now() const {
    return QDateTime::currentSecsSinceEpoch() + clockOffsetSeconds;
}
// Uses the same offset as now(), so the two never drift apart. The clock route caps the offset,
// which keeps the multiplication within 64 bits.
qint64 DevState::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch() + clockOffsetSeconds * 1000;
}

QString DevState::seedFilePath() const {
    return m_stateDir + "/dev-seed.json";
}

// Gives for example "sess_12_9f03ab4c": the running number keeps ids distinct and the four random
// bytes keep them from being counted up. reset() leaves the number alone, so an id from before a
// reset is not handed out again.
QString DevState::newId(const char* prefix) {
    return QString::fromLatin1(prefix) + "_" + QString::number(nextId++) + "_" + hex(randomHex(4));
}

// A missing file, or one that does not hold a JSON object, leads to reset(), which seeds the data
// and writes a new file in its place. In-memory mode goes there directly and never looks at
// state.json.
void DevState::start() {
    if (m_persistence == Persistence::StateFile) {
        QFile file(m_stateDir + "/state.json");
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            if (doc.isObject()) {
                loadStateFile(doc.object());
                // Written once at start, so a state file that cannot be kept stops the server
                // now rather than losing the first change silently.
                save();
                return;
            }
        }
    }
    reset();
}

// Has to name each container that holds service data: one left out would carry old entries into
// the fresh state. nextId is deliberately not among them, see newId().
void DevState::reset() {
    accounts.clear();
    devices.clear();
    sessions.clear();
    loginChallenges.clear();
    emailChallenges.clear();
    securityTokens.clear();
    webSsoTickets.clear();
    webSessions.clear();
    policyChallenges.clear();
    registrationEmailTokens.clear();
    identityAssertions.clear();
    turnstileTokens.clear();
    communitySessions.clear();
    registrationRequests.clear();
    loginFailures.clear();
    emailRequests.clear();
    topics.clear();
    reports = {};
    outbox.clear();
    switches = {};
    // Must come before seed(), which dates accounts and topics by now(); with the old offset still
    // in force they could lie in the future once it is gone.
    clockOffsetSeconds = 0;
    seed();
    save();
}

// A missing or unreadable file gives an empty object, which seed() takes as having no bound device
// to keep.
QJsonObject DevState::readSeedFile() const {
    QFile file(seedFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Called in both persistence modes, because tests read the demo passwords and the bound device
// from this file even when the state itself stays in memory.
void DevState::writeSeedFile(const QJsonObject& boundDevice, const QJsonArray& seedAccounts) const {
    const QJsonObject root{
        {"note", "Development data of the local backend; never real credentials."},
        {"accounts", seedAccounts},
        {"bound_device", boundDevice},
    };
    QSaveFile file(seedFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + seedFilePath().toStdString());
    }
    // Set before anything is written, as the content includes the bound device's secret.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson());
    // commit() also reports an earlier failed write, so write() needs no check of its own. Until
    // it succeeds the previous file stays in place, and a reader never meets half a file.
    if (!file.commit()) {
        throw std::runtime_error("cannot write " + seedFilePath().toStdString());
    }
}

// Expects empty containers, as reset() leaves them. The accounts come first because the bound
// device needs the id of its owner.
void DevState::seed() {
    const qint64 created = now() - 90 * 24 * 3600;
    QJsonArray seedAccounts;
    QString boundAccountId;
    for (const SeedAccount& s : kSeedAccounts) {
        Account account;
        // Built from the user name and not by newId(), so the id is the same after each reset and
        // still fits what a test noted earlier.
        account.id = QStringLiteral("acct_") + s.username;
        account.username = s.username;
        account.email = s.email;
        account.emailVerified = s.emailVerified;
        account.characterName = s.characterName;
        // Without a character there is no public id either, as for "newcomer".
        account.publicCharacterId =
            account.characterName.isEmpty() ? QString() : QStringLiteral("pc_") + s.username;
        account.countryRegionCode = s.country;
        account.createdAt = created;
        hashPassword(account, s.password);
        accounts.insert(account.id, account);
        seedAccounts.append(QJsonObject{
            {"username", s.username},
            {"password", s.password},
            {"email", s.email},
            {"email_verified", s.emailVerified},
            {"has_game_character", *s.characterName != '\0'},
        });
        if (QString(s.username) == "bound") {
            boundAccountId = account.id;
        }
    }

    // The bound account's device keeps its key and secret across resets and restarts, so that a
    // test or a demo that read dev-seed.json once can keep using it.
    QJsonObject bound = readSeedFile().value("bound_device").toObject();
    // The stored device is kept only if it has a public key and its secret decodes. Otherwise the
    // whole object is replaced, so key, secret and code always come from one set.
    if (strField(bound, "public_key").isEmpty() ||
        !DevTotp::decodeBase32(strField(bound, "secret_base32").toStdString())) {
        bound = QJsonObject{
            {"device_id", "dev_seed_bound"},
            {"public_key", newP256PublicKeyBase64()},
            {"secret_base32", QString::fromStdString(DevTotp::newSecretBase32())},
            {"binding_code", newBindingCode()},
        };
    }
    // Set for a kept device as well as a new one, so the file always names the account it belongs
    // to.
    bound.insert("username", "bound");
    Device device;
    device.id = strField(bound, "device_id");
    device.accountId = boundAccountId;
    device.publicKey = strField(bound, "public_key");
    device.algorithm = kKeyAlgorithm;
    device.platform = "MACOS";
    device.displayName = "Seeded Mac";
    device.bindingCode = strField(bound, "binding_code");
    // Seeded as active, so it skips the pending stage; its binding code is never renewed and needs
    // no expiry time.
    device.status = kStatusActive;
    device.secretBase32 = strField(bound, "secret_base32");
    device.createdAt = created;
    device.boundAt = created;
    devices.insert(device.id, device);
    // Written back even when the device was kept, which brings the account list in the file up to
    // date with the table.
    writeSeedFile(bound, seedAccounts);
    seedCommunity();
}

// Builds 45 topics with the ids 1001 to 1045 from a table of 28 titles. It appends to `topics`, so
// the list has to be empty when it runs.
void DevState::seedCommunity() {
    struct SeedTopic {
        const char* category;
        const char* title;
        const char* author;
    };
    static const SeedTopic kTopics[] = {
        {"official.announcements", "Welcome to Tessari Plaza", "VELTORA Team"},
        {"official.updates", "Patch notes: the Ember Coast update", "VELTORA Team"},
        {"official.events", "Lantern Festival event schedule", "VELTORA Team"},
        {"official.maintenance", "Scheduled maintenance this Thursday", "VELTORA Team"},
        {"official.rules", "Community rules, please read", "VELTORA Team"},
        {"adventure.general", "What did everyone think of the new zone?", "Brightwing"},
        {"adventure.newcomers", "First character: which class is friendly?", "Pebble"},
        {"adventure.guides", "Route guide: the Glass Desert in 20 minutes", "Cartographer"},
        {"adventure.combat", "Parry timing on the harbour boss", "Ironleaf"},
        {"adventure.exploration", "Hidden cave behind the waterfall", "Mossback"},
        {"pet.general", "Show me your phantom beasts", "Kitefox"},
        {"pet.training", "Training schedule for a level 30 beast", "Tamer Yu"},
        {"pet.skills", "Best skill build for a tank beast", "Stonehide"},
        {"pet.questions", "Can beasts learn two elements?", "Pebble"},
        {"creation.screenshots", "Sunset over the capital", "Shutter"},
        {"creation.fanart", "Fan art: the Dawn Envoy", "Inkwell"},
        {"creation.stories", "A journey across the northern pass", "Wanderer"},
        {"market.sell", "Selling crafted lanterns", "Tinker"},
        {"market.buy", "Buying ember shards", "Coinpurse"},
        {"market.prices", "Price check: moonsilk", "Coinpurse"},
        {"party.find", "Looking for a party for the harbour dungeon", "Brightwing"},
        {"party.social", "Friendly guild recruiting", "Hearth"},
        {"feedback.game", "Suggestion: a wardrobe for outfits", "Needle"},
        {"feedback.bugs", "Bug: map icons vanish after teleport", "Glitchfinder"},
        {"feedback.website", "Website dark mode please", "Nightowl"},
        {"career.fighter", "Fist Adept combo list", "Ironleaf"},
        {"career.mage", "Elementalist rotation for beginners", "Emberly"},
        {"career.merchant", "Wayfarer Merchant money guide", "Tinker"},
    };
    // Topics are one hour apart from 30 days ago, so the last one, 44 hours later, still lies well
    // in the past.
    const qint64 base = now() - 30 * 24 * 3600;
    int id = 1001;
    int index = 0;
    // Enough topics for three pages of twenty.
    for (int round = 0; round < 2; ++round) {
        for (const SeedTopic& s : kTopics) {
            // The first round uses all 28 titles, the second the first 17 again, marked as
            // continued. Pages of twenty then hold 20, 20 and 5 topics, so the last page is a
            // partly filled one.
            if (round == 1 && index >= 45) {
                break;
            }
            CommunityTopic topic;
            topic.id = id++;
            topic.categoryKey = s.category;
            topic.title = round == 0 ? QString(s.title) : QString(s.title) + " (continued)";
            topic.displayName = s.author;
            // Follows the index and not the author, so one name can have several ids: Brightwing
            // is pc_seed_5 at index 5 and pc_seed_3 at index 20.
            topic.publicCharacterId = QStringLiteral("pc_seed_") + QString::number(index % 17);
            // The older seed entries carry the number 1, as the board's first version sent it.
            topic.isSeedContent = index % 3 == 0 ? QJsonValue(1) : QJsonValue(true);
            topic.createdAt = base + index * 3600;
            CommunityPost first;
            // Topic 1001 gets post 10010 and its reply 10011. The factor of ten keeps post ids
            // apart between topics as long as a topic has no more than ten seeded posts.
            first.id = topic.id * 10;
            first.displayName = topic.displayName;
            first.publicCharacterId = topic.publicCharacterId;
            first.isSeedContent = topic.isSeedContent;
            first.body = QStringLiteral("Sample post for “%1”. Share your thoughts below.").arg(topic.title);
            first.createdAt = topic.createdAt;
            if (index == 0) {
                first.attachmentUrls = {
                    QStringLiteral("https://%1/static/community/harbor.png")
                        .arg(QString::fromLatin1(build::kOfficialHost)),
                    // An old attachment from before the board required https; readers skip it.
                    QStringLiteral("http://%1/static/community/harbor.png")
                        .arg(QString::fromLatin1(build::kOfficialHost)),
                };
            }
            topic.posts.append(first);
            // Twelve topics, at index 0, 4 and so on up to 44, get a reply ten minutes after the
            // first post; the others show a thread without answers.
            if (index % 4 == 0) {
                CommunityPost reply;
                reply.id = topic.id * 10 + 1;
                reply.displayName = "Brightwing";
                reply.publicCharacterId = "pc_seed_reply";
                reply.isSeedContent = true;
                reply.body = "Thanks for posting this!";
                reply.createdAt = topic.createdAt + 600;
                topic.posts.append(reply);
            }
            topics.append(topic);
            ++index;
        }
    }
}

// Draws a new salt on each call, so equal passwords give different hashes, and setting a password
// again replaces both fields. They belong together and must be stored together.
void DevState::hashPassword(Account& account, const QString& password) {
    const auto salt = randomBytes(16);
    const QByteArray saltBytes(reinterpret_cast<const char*>(salt.data()),
                               static_cast<qsizetype>(salt.size()));
    account.passwordSalt = QString::fromLatin1(saltBytes.toBase64());
    account.passwordHash = QString::fromLatin1(pbkdf2(password, saltBytes).toBase64());
}

bool DevState::checkPassword(const Account& account, const QString& password) {
    const QByteArray expected = QByteArray::fromBase64(account.passwordHash.toLatin1());
    const QByteArray actual = pbkdf2(password, QByteArray::fromBase64(account.passwordSalt.toLatin1()));
    // The sizes must match first, because the comparison reads actual.size() bytes from both
    // buffers; an account without a hash fails here. CRYPTO_memcmp takes the same time wherever
    // the bytes differ, so the duration does not tell how much was right.
    return expected.size() == actual.size() &&
           CRYPTO_memcmp(expected.constData(), actual.constData(), actual.size()) == 0;
}

// Ignores case, so "Demo" finds "demo". The pointer leads into `accounts` and must not be kept
// beyond a reset, which clears the container; the same goes for the other lookups.
Account* DevState::accountByUsername(const QString& username) {
    for (auto& account : accounts) {
        if (account.username.compare(username, Qt::CaseInsensitive) == 0) {
            return &account;
        }
    }
    return nullptr;
}

// The container is keyed by id, so this needs no scan. Ids are compared exactly, unlike names and
// addresses.
Account* DevState::accountById(const QString& id) {
    auto it = accounts.find(id);
    return it == accounts.end() ? nullptr : &it.value();
}

Account* DevState::accountByEmail(const QString& email) {
    for (auto& account : accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) == 0) {
            return &account;
        }
    }
    return nullptr;
}

// The session is stored before its tokens are made: rotateSession() writes the hashes through its
// reference, and they would be lost if it worked on the local copy.
DevState::IssuedSession DevState::issueSession(const QString& accountId) {
    Session session;
    session.id = newId("sess");
    session.accountId = accountId;
    sessions.insert(session.id, session);
    return rotateSession(sessions[session.id]);
}

// Replaces both tokens of a session that is already stored. The clear tokens exist only in the
// returned value; the session keeps their digests, so they cannot be shown a second time. The old
// access token stops working at once, as its digest is overwritten.
DevState::IssuedSession DevState::rotateSession(Session& session) {
    IssuedSession issued;
    issued.accessToken = QStringLiteral("vst_") + QString::fromStdString(randomToken());
    issued.refreshToken = QStringLiteral("vrt_") + QString::fromStdString(randomToken());
    // The lifetimes are read when the tokens are issued, so changing a switch later does not touch
    // tokens already handed out.
    issued.accessExpiresAt = now() + switches.sessionTtlSeconds;
    issued.refreshExpiresAt = now() + switches.refreshTtlSeconds;
    // A new session has no refresh hash yet, so there is nothing to retire. On later rotations the
    // old digest is kept, which lets a token that was used before be told from an unknown one.
    if (!session.refreshHash.isEmpty()) {
        session.retiredRefreshHashes.insert(session.refreshHash);
    }
    // The digest covers the whole token with its prefix, so a lookup has to hash the text exactly
    // as the client sent it.
    session.accessHash = hex(sha256Hex(issued.accessToken.toStdString()));
    session.refreshHash = hex(sha256Hex(issued.refreshToken.toStdString()));
    session.accessExpiresAt = issued.accessExpiresAt;
    session.refreshExpiresAt = issued.refreshExpiresAt;
    return issued;
}

Session* DevState::sessionByAccessToken(const std::string& token) {
    if (token.empty()) {
        return nullptr;
    }
    const QString digest = hex(sha256Hex(token));
    for (auto& session : sessions) {
        if (session.accessHash == digest) {
            // A token is already expired in the second its expiry names. The session is also
            // refused when its account no longer exists, so callers can look up the account of a
            // returned session.
            if (session.revoked || session.accessExpiresAt <= now() || !accountById(session.accountId)) {
                return nullptr;
            }
            return &session;
        }
    }
    return nullptr;
}

// Unknown, expired and revoked tokens get the same 401, so the answer does not reveal which case
// it was. On return the session is usable.
Session& DevState::requireSession(const std::string& bearer) {
    Session* session = sessionByAccessToken(bearer);
    if (!session) {
        throw ApiError(401, "authentication_required", "a valid session token is required");
    }
    return *session;
}

// Only marks the sessions; save() then leaves them out of the file. The session named by
// exceptSessionId survives, and an id that matches none revokes all of the account's sessions.
void DevState::revokeSessionsOf(const QString& accountId, const QString& exceptSessionId) {
    for (auto& session : sessions) {
        if (session.accountId == accountId && session.id != exceptSessionId) {
            session.revoked = true;
        }
    }
}

// Nothing leaves the process: the message joins the outbox, where the /__dev/outbox route reads
// it. The emailDelivery switch is not consulted here.
void DevState::sendMail(const QString& to, const QString& username, const QString& purpose,
                        const QString& code) {
    OutboxMessage message;
    message.id = newId("mail");
    message.to = to;
    message.username = username;
    message.purpose = purpose;
    message.code = code;
    message.createdAt = now();
    outbox.append(message);
}

// Finds a device in any status, and compares the Base64 text exactly.
Device* DevState::deviceByPublicKey(const QString& publicKey) {
    for (auto& device : devices) {
        if (device.publicKey == publicKey) {
            return &device;
        }
    }
    return nullptr;
}

Device* DevState::activeDeviceOf(const QString& accountId) {
    for (auto& device : devices) {
        if (device.accountId == accountId && device.status == kStatusActive) {
            return &device;
        }
    }
    return nullptr;
}

Device* DevState::pendingDeviceByBindingCode(const QString& bindingCode) {
    const QString wanted = normaliseBindingCode(bindingCode);
    // Input such as "--" is empty once normalised and would otherwise match a pending device that
    // has no code.
    if (wanted.isEmpty()) {
        return nullptr;
    }
    for (auto& device : devices) {
        // Looks at status and code only. A caller that cares about expiry has to test
        // bindingCodeExpiresAt itself.
        if (device.status == kStatusPendingBind && normaliseBindingCode(device.bindingCode) == wanted) {
            return &device;
        }
    }
    return nullptr;
}

// Eight characters in two groups, for example "ABCD-2345"; the hyphen is for reading and is
// dropped again when codes are compared.
QString DevState::newBindingCode() const {
    const QString raw = QString::fromStdString(randomCode(8, kBindingAlphabet));
    return raw.left(4) + "-" + raw.mid(4);
}

// Leaves a code that is still valid alone, so a user who is typing it does not see it change. A
// device that is no longer pending keeps its last code.
void DevState::renewBindingCodeIfExpired(Device& device) {
    if (device.status == kStatusPendingBind && device.bindingCodeExpiresAt <= now()) {
        device.bindingCode = newBindingCode();
        device.bindingCodeExpiresAt = now() + switches.bindingCodeTtlSeconds;
    }
}

// Worked out from the devices on each call, so there is no flag on the account that could disagree
// with them.
bool DevState::sentrelActive(const QString& accountId) {
    return activeDeviceOf(accountId) != nullptr;
}

// ---- state file ----

void DevState::save() const {
    // In-memory mode ends here, so callers can save after each change without asking which mode is
    // in use.
    if (m_persistence != Persistence::StateFile) {
        return;
    }
    // The key names here and below must match those in loadStateFile(): a name changed on one side
    // only reads back as an empty value, without an error.
    QJsonArray accountList;
    for (const auto& a : accounts) {
        accountList.append(QJsonObject{
            {"id", a.id},
            {"username", a.username},
            {"email", a.email},
            {"email_verified", a.emailVerified},
            {"password_salt", a.passwordSalt},
            {"password_hash", a.passwordHash},
            {"preferred_locale", a.preferredLocale},
            {"country_region_code", a.countryRegionCode},
            {"city_id", a.cityId},
            {"character_name", a.characterName},
            {"public_character_id", a.publicCharacterId},
            {"created_at", a.createdAt},
        });
    }
    QJsonArray deviceList;
    for (const auto& d : devices) {
        deviceList.append(QJsonObject{
            {"id", d.id},
            {"account_id", d.accountId},
            {"public_key", d.publicKey},
            {"algorithm", d.algorithm},
            {"platform", d.platform},
            {"display_name", d.displayName},
            {"binding_code", d.bindingCode},
            {"binding_code_expires_at", d.bindingCodeExpiresAt},
            {"status", d.status},
            {"secret_base32", d.secretBase32},
            {"created_at", d.createdAt},
            {"bound_at", d.boundAt},
        });
    }
    QJsonArray sessionList;
    for (const auto& s : sessions) {
        // The file has no field for `revoked`, so a revoked session that was written would be
        // valid again after a restart. One whose access token alone has expired is kept, since its
        // refresh token still counts.
        if (s.revoked || s.refreshExpiresAt <= now()) {
            continue;
        }
        QJsonArray retired;
        for (const auto& r : s.retiredRefreshHashes) {
            retired.append(r);
        }
        sessionList.append(QJsonObject{
            {"id", s.id},
            {"account_id", s.accountId},
            {"access_hash", s.accessHash},
            {"access_expires_at", s.accessExpiresAt},
            {"refresh_hash", s.refreshHash},
            {"refresh_expires_at", s.refreshExpiresAt},
            {"retired_refresh_hashes", retired},
        });
    }
    QJsonArray topicList;
    for (const auto& t : topics) {
        QJsonArray posts;
        for (const auto& p : t.posts) {
            posts.append(QJsonObject{
                {"id", p.id},
                {"display_name", p.displayName},
                {"public_character_id", p.publicCharacterId},
                {"is_seed_content", p.isSeedContent},
                {"body", p.body},
                {"attachments", QJsonArray::fromStringList(p.attachmentUrls)},
                {"created_at", p.createdAt},
            });
        }
        topicList.append(QJsonObject{
            {"id", t.id},
            {"category_key", t.categoryKey},
            {"title", t.title},
            {"display_name", t.displayName},
            {"public_character_id", t.publicCharacterId},
            {"is_seed_content", t.isSeedContent},
            {"tags", QJsonArray::fromStringList(t.tags)},
            {"created_at", t.createdAt},
            {"posts", posts},
        });
    }
    // Challenges, tickets, website sessions, mail, switches and the clock offset are not in the
    // document, so a restart drops them.
    const QJsonObject root{
        {"version", 1},          {"next_id", nextId},       {"accounts", accountList},
        {"devices", deviceList}, {"sessions", sessionList}, {"topics", topicList},
        {"reports", reports},
    };
    const QString path = m_stateDir + "/state.json";
    QSaveFile file(path);
    // Both failures throw StateNotSaved, which the server turns into a 500 answer for the request
    // that made the change. QSaveFile replaces the target only on commit, so the previous state
    // file survives a failed save.
    auto fail = [&path, &file] {
        throw StateNotSaved("cannot save the state to " + path.toStdString() + ": " +
                            file.errorString().toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
    }
    // Holds device secrets of the development service: owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        fail();
    }
}

// Adds to the containers without clearing them, so it has to run on a fresh state, as start()
// does.
void DevState::loadStateFile(const QJsonObject& root) {
    // The stored number is the next unused one; a saved 41 continues at 42, and a file without the
    // field starts at 1.
    nextId = int(intField(root, "next_id")) + 1;
    for (const auto& v : root.value("accounts").toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.id = strField(o, "id");
        a.username = strField(o, "username");
        a.email = strField(o, "email");
        a.emailVerified = o.value("email_verified").toBool();
        a.passwordSalt = strField(o, "password_salt");
        a.passwordHash = strField(o, "password_hash");
        a.preferredLocale = strField(o, "preferred_locale");
        a.countryRegionCode = strField(o, "country_region_code");
        a.cityId = strField(o, "city_id");
        a.characterName = strField(o, "character_name");
        a.publicCharacterId = strField(o, "public_character_id");
        a.createdAt = intField(o, "created_at");
        accounts.insert(a.id, a);
    }
    for (const auto& v : root.value("devices").toArray()) {
        const QJsonObject o = v.toObject();
        Device d;
        d.id = strField(o, "id");
        d.accountId = strField(o, "account_id");
        d.publicKey = strField(o, "public_key");
        d.algorithm = strField(o, "algorithm");
        d.platform = strField(o, "platform");
        d.displayName = strField(o, "display_name");
        d.bindingCode = strField(o, "binding_code");
        d.bindingCodeExpiresAt = intField(o, "binding_code_expires_at");
        d.status = strField(o, "status");
        d.secretBase32 = strField(o, "secret_base32");
        d.createdAt = intField(o, "created_at");
        d.boundAt = intField(o, "bound_at");
        devices.insert(d.id, d);
    }
    for (const auto& v : root.value("sessions").toArray()) {
        const QJsonObject o = v.toObject();
        Session s;
        s.id = strField(o, "id");
        s.accountId = strField(o, "account_id");
        s.accessHash = strField(o, "access_hash");
        s.accessExpiresAt = intField(o, "access_expires_at");
        s.refreshHash = strField(o, "refresh_hash");
        s.refreshExpiresAt = intField(o, "refresh_expires_at");
        for (const auto& r : o.value("retired_refresh_hashes").toArray()) {
            s.retiredRefreshHashes.insert(r.toString());
        }
        sessions.insert(s.id, s);
    }
    for (const auto& v : root.value("topics").toArray()) {
        const QJsonObject o = v.toObject();
        CommunityTopic t;
        t.id = int(intField(o, "id"));
        t.categoryKey = strField(o, "category_key");
        t.title = strField(o, "title");
        t.displayName = strField(o, "display_name");
        t.publicCharacterId = strField(o, "public_character_id");
        // Kept as the raw JSON value, so topics that carry the number 1 and those that carry true
        // come back as they were.
        t.isSeedContent = o.value("is_seed_content");
        t.createdAt = intField(o, "created_at");
        for (const auto& tag : o.value("tags").toArray()) {
            t.tags.append(tag.toString());
        }
        for (const auto& pv : o.value("posts").toArray()) {
            const QJsonObject po = pv.toObject();
            CommunityPost p;
            p.id = int(intField(po, "id"));
            p.displayName = strField(po, "display_name");
            p.publicCharacterId = strField(po, "public_character_id");
            p.isSeedContent = po.value("is_seed_content");
            p.body = strField(po, "body");
            for (const auto& url : po.value("attachments").toArray()) {
                p.attachmentUrls.append(url.toString());
            }
            p.createdAt = intField(po, "created_at");
            t.posts.append(p);
        }
        topics.append(t);
    }
    reports = root.value("reports").toArray();
    // A document without accounts is of no use to anyone signing in, so the seed data takes over
    // and whatever else was loaded is cleared. nextId keeps the loaded value.
    if (accounts.isEmpty()) {
        reset();
    }
}

}  // namespace veltora::devserver
