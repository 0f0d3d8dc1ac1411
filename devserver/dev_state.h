#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <string>

namespace veltora::devserver {

// The state file could not be written; the message names the file and the reason.
class StateNotSaved final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Account {
    QString id;
    QString username;
    QString email;
    bool emailVerified{false};
    QString passwordSalt;
    QString passwordHash;
    QString preferredLocale{QStringLiteral("en")};
    QString countryRegionCode;
    QString cityId;
    // Empty when the account has no game character (no community profile).
    QString characterName;
    QString publicCharacterId;
    qint64 createdAt{0};
};

inline constexpr char kStatusPendingBind[] = "PENDING_BIND";
inline constexpr char kStatusActive[] = "ACTIVE";
inline constexpr char kStatusRevoked[] = "REVOKED";

struct Device {
    QString id;
    QString accountId;
    QString publicKey;
    QString algorithm;
    QString platform;
    QString displayName;
    QString bindingCode;
    qint64 bindingCodeExpiresAt{0};
    QString status;
    QString secretBase32;
    qint64 createdAt{0};
    qint64 boundAt{0};
};

// One sign-in: the current access and refresh token (as digests) and the refresh tokens it used
// before, so that a replayed one is recognised and ends the whole sign-in.
struct Session {
    QString id;
    QString accountId;
    QString accessHash;
    qint64 accessExpiresAt{0};
    QString refreshHash;
    qint64 refreshExpiresAt{0};
    QSet<QString> retiredRefreshHashes;
    bool revoked{false};
};

enum class MfaMethod { SentrelTotp, Email };

struct LoginChallenge {
    QString accountId;
    MfaMethod method{MfaMethod::SentrelTotp};
    QString emailCode;
    qint64 expiresAt{0};
    int failures{0};
    bool locked{false};
};

enum class EmailPurpose { SentrelBind, Registration };

struct EmailChallenge {
    EmailPurpose purpose{EmailPurpose::Registration};
    QString accountId;
    QString email;
    QString code;
    QString clientContext;
    QString countryRegionCode;
    QString cityId;
    qint64 expiresAt{0};
    int failures{0};
    bool locked{false};
    // Once the right code was given, the same code gives the same token again until it is used,
    // so a registration that failed for another reason can be retried.
    QString issuedToken;
};

struct SecurityToken {
    QString accountId;
    qint64 expiresAt{0};
    int failures{0};
};

struct WebSsoTicket {
    QString accountId;
    QString targetPath;
    qint64 expiresAt{0};
};

struct WebSession {
    QString accountId;
    QString csrf;
    qint64 expiresAt{0};
};

struct PolicyChallenge {
    QString countryRegionCode;
    QString cityId;
    QString clientContext;
    bool crossBorderRequired{false};
    qint64 createdAt{0};
    qint64 waitSeconds{0};
    qint64 expiresAt{0};
};

struct RegistrationEmailToken {
    QString email;
    QString clientContext;
    qint64 expiresAt{0};
};

struct IdentityAssertion {
    QString username;
    QString email;
    qint64 expiresAt{0};
};

struct TurnstileToken {
    QString action;
    qint64 expiresAt{0};
};

struct CommunitySession {
    QString accountId;
    QString accountSessionId;
    QString csrf;
    qint64 expiresAt{0};
};

struct CommunityPost {
    int id{0};
    QString displayName;
    QString publicCharacterId;
    // true, false or the number 1: the board has sent all three forms over time.
    QJsonValue isSeedContent{false};
    QString body;
    QStringList attachmentUrls;
    qint64 createdAt{0};
};

struct CommunityTopic {
    int id{0};
    QString categoryKey;
    QString title;
    QString displayName;
    QString publicCharacterId;
    QJsonValue isSeedContent{false};
    QStringList tags;
    qint64 createdAt{0};
    QList<CommunityPost> posts;
};

struct OutboxMessage {
    QString id;
    QString to;
    QString username;
    QString purpose;
    QString code;
    qint64 createdAt{0};
};

enum class BindingFlow { Website, Device };

// What tests and demos may change at run time through the dev endpoints.
struct Switches {
    BindingFlow bindingFlow{BindingFlow::Website};
    qint64 sessionTtlSeconds{900};
    qint64 refreshTtlSeconds{30 * 24 * 3600};
    qint64 challengeTtlSeconds{300};
    qint64 bindingCodeTtlSeconds{600};
    qint64 policyWaitSeconds{10};
    bool emailDelivery{true};
    bool turnstilePasses{true};
    bool loginEmailSecondFactor{true};

    QJsonObject toJson() const;
    // Applies the members present; throws ApiError on an unknown key or a wrong type.
    void apply(const QJsonObject& changes);
};

enum class Persistence { InMemory, StateFile };

// The whole service state. One mutex guards it; every route holds it for the length of its work.
class DevState final {
public:
    DevState(QString stateDir, Persistence persistence);

    std::mutex mutex;

    QHash<QString, Account> accounts;
    QHash<QString, Device> devices;
    QHash<QString, Session> sessions;
    QHash<QString, LoginChallenge> loginChallenges;
    QHash<QString, EmailChallenge> emailChallenges;
    QHash<QString, SecurityToken> securityTokens;
    QHash<QString, WebSsoTicket> webSsoTickets;
    QHash<QString, WebSession> webSessions;
    QHash<QString, PolicyChallenge> policyChallenges;
    QHash<QString, RegistrationEmailToken> registrationEmailTokens;
    QHash<QString, IdentityAssertion> identityAssertions;
    QHash<QString, TurnstileToken> turnstileTokens;
    QHash<QString, CommunitySession> communitySessions;
    QHash<QString, QString> registrationRequests;  // request_id → username
    QHash<QString, QList<qint64>> loginFailures;   // lower-case username → times
    QHash<QString, QList<qint64>> emailRequests;   // lower-case address → times
    QList<CommunityTopic> topics;
    QJsonArray reports;
    QList<OutboxMessage> outbox;
    Switches switches;
    qint64 clockOffsetSeconds{0};
    int nextId{1};

    // Seconds since the epoch on the service's clock (the real clock plus the test offset).
    qint64 now() const;
    qint64 nowMs() const;

    // Loads the state file when persistence is on and a file exists; otherwise seeds.
    void start();
    // Back to the seeded accounts and content; switches, faults, clock and outbox start afresh.
    void reset();
    // Writes the state file when persistence is on.
    // Throws StateNotSaved when the state file cannot be written.
    void save() const;

    QString newId(const char* prefix);
    Account* accountByUsername(const QString& username);
    Account* accountById(const QString& id);
    Account* accountByEmail(const QString& email);

    struct IssuedSession {
        QString accessToken;
        QString refreshToken;
        qint64 accessExpiresAt{0};
        qint64 refreshExpiresAt{0};
    };
    IssuedSession issueSession(const QString& accountId);
    IssuedSession rotateSession(Session& session);
    // The live session of a bearer token, or a 401 "authentication_required".
    Session& requireSession(const std::string& bearerToken);
    Session* sessionByAccessToken(const std::string& token);
    void revokeSessionsOf(const QString& accountId, const QString& exceptSessionId = {});

    static void hashPassword(Account& account, const QString& password);
    static bool checkPassword(const Account& account, const QString& password);

    void sendMail(const QString& to, const QString& username, const QString& purpose, const QString& code);

    Device* deviceByPublicKey(const QString& publicKey);
    Device* activeDeviceOf(const QString& accountId);
    Device* pendingDeviceByBindingCode(const QString& bindingCode);
    QString newBindingCode() const;
    // A pending device whose code ran out gets a fresh one.
    void renewBindingCodeIfExpired(Device& device);
    bool sentrelActive(const QString& accountId);

    QString stateDir() const { return m_stateDir; }
    QString seedFilePath() const;

private:
    void seed();
    void seedCommunity();
    void writeSeedFile(const QJsonObject& boundDevice, const QJsonArray& accounts) const;
    QJsonObject readSeedFile() const;
    void loadStateFile(const QJsonObject& root);

    QString m_stateDir;
    Persistence m_persistence{Persistence::InMemory};
};

// Normalises a binding code as users type it: upper case, without blanks and hyphens.
QString normaliseBindingCode(const QString& code);

}  // namespace veltora::devserver
