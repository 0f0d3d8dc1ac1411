/*
 * Keeps the session, the device and TOTP bindings and a few settings as texts in secure storage,
 * one key each, and remembers in memory what that storage is known to hold. The named calls all
 * come down to read and store: read answers from memory where it can, and store skips writing a
 * value already known. Either one remembers its result only if no newer store of that key began
 * meanwhile. Calls over several keys run them one after another, so a failure leaves the earlier
 * keys changed and the later ones as they were.
 */
#include "app/core/storage/secure_vault.h"

#include <QTimer>

#include "toolkit/platform/secure_storage.h"

#include <QRegularExpression>

namespace veltora {

namespace {

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

// Decimal integer text with an optional sign and blanks around it; anything else, or a value
// beyond 64 bits, is no number.
std::optional<qint64> parseDecimal(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    // The pattern admits digits and one sign only: " -40 " gives -40, while "12.5", "1e3" and an
    // empty text give nothing.
    if (!form.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // The pattern sets no limit on length, so overflow shows only here: 9223372036854775808 is one
    // too many for 64 bits.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Every await below goes through a named local: temporaries inside a co_await expression do not
// survive suspension with this compiler.

namespace {

// Tells the watcher when one keyring call takes longer than its patience, and when it ends.
class SlowAnswerWatch final {
public:
    SlowAnswerWatch(const SecureVault::PromptWatcher& watcher, std::chrono::milliseconds patience)
        : m_watcher(watcher) {
        // Without a watcher the timer never starts, and the destructor has nothing to report.
        if (!m_watcher) {
            return;
        }
        m_timer.setSingleShot(true);
        // The lambda keeps a bare this. That holds because the timer is a member, so its
        // connection ends with the object, and because the class cannot be copied.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_waiting = true;
            m_watcher(true);
        });
        m_timer.start(patience);
    }
    // Reports the end only if the wait was reported, so the watcher hears true and false in pairs,
    // or nothing for a quick answer. As a destructor it also runs when the storage call throws.
    ~SlowAnswerWatch() {
        if (m_waiting && m_watcher) {
            m_watcher(false);
        }
    }
    SlowAnswerWatch(const SlowAnswerWatch&) = delete;
    SlowAnswerWatch& operator=(const SlowAnswerWatch&) = delete;

private:
    // A copy, not a reference: the watch sits in a coroutine frame that may outlast the vault.
    SecureVault::PromptWatcher m_watcher;
    QTimer m_timer;
    bool m_waiting{false};
};

}  // namespace

// The key is used again after the await, so the pointer must stay valid until then; callers pass
// the vault_keys constants. If the storage throws, nothing is remembered and the next read asks it
// again.
QCoro::Task<std::optional<QString>> SecureVault::read(const char* key) {
    const std::weak_ptr<Memory> memory = m_memory;
    const auto known = m_memory->known.find(key);
    if (known != m_memory->known.end()) {
        // Absence is remembered as well: a key known to be missing answers with an empty optional
        // and no storage call.
        std::optional<QString> remembered = known->second.value;
        co_return remembered;
    }
    // The count of stores begun for this key, taken before suspension to notice one that starts
    // meanwhile.
    const quint64 changesBefore = m_memory->changes[key];
    std::optional<QString> value;
    {
        const SlowAnswerWatch watch(m_promptWatcher, m_promptPatience);
        auto reading = m_storage.read(QString::fromLatin1(key));
        value = co_await std::move(reading);
    }
    // The vault may have been destroyed during the await, so from here on its memory is reached
    // only through the weak pointer.
    const std::shared_ptr<Memory> alive = memory.lock();
    // If the count was 4 when the read began and a store has made it 5, the value may already be
    // outdated: the caller still gets it, but it is not kept for later reads.
    if (alive && alive->changes[key] == changesBefore) {
        alive->known[key] = Known{value};
    }
    co_return value;
}

// An empty value means removal. Only writes can be skipped; a removal goes to the storage even
// when the key is known to be absent. If the storage throws, the key stays unknown and the next
// read asks for the real state.
QCoro::Task<void> SecureVault::store(const char* key, std::optional<QString> value) {
    const std::weak_ptr<Memory> memory = m_memory;
    // Writing what the keyring is known to hold changes nothing, and a locked keyring would ask for
    // its password for it: a refresh that finds the binding as it was costs no prompt.
    if (value) {
        const auto known = m_memory->known.find(key);
        if (known != m_memory->known.end() && known->second.value == value) {
            co_return;
        }
    }
    // Until the store answers, nobody can tell which value it holds: reads go to it meanwhile.
    m_memory->known.erase(key);
    // Raised before the await, so that reads and stores already under way for this key find the
    // number changed and leave the memory alone.
    const quint64 change = ++m_memory->changes[key];
    const SlowAnswerWatch watch(m_promptWatcher, m_promptPatience);
    if (value) {
        // Passed without a move, because the same value is put into memory once the write has
        // succeeded.
        auto writing = m_storage.write(QString::fromLatin1(key), *value);
        co_await std::move(writing);
    } else {
        auto removing = m_storage.remove(QString::fromLatin1(key));
        co_await std::move(removing);
    }
    const std::shared_ptr<Memory> alive = memory.lock();
    // With two overlapping stores numbered 5 and 6, the first finds 6 when it ends and records
    // nothing; only the newest may say what the key holds.
    if (alive && alive->changes[key] == change) {
        alive->known[key] = Known{std::move(value)};
    }
}

// Not a coroutine: it hands on the task of store, so no second frame is needed.
QCoro::Task<void> SecureVault::write(const char* key, QString value) {
    return store(key, std::move(value));
}

QCoro::Task<void> SecureVault::remove(const char* key) {
    return store(key, std::nullopt);
}

QCoro::Task<std::optional<QString>> SecureVault::readAccessToken() {
    return read(vault_keys::kAccessToken);
}

QCoro::Task<std::optional<QString>> SecureVault::readRefreshToken() {
    return read(vault_keys::kRefreshToken);
}

QCoro::Task<void> SecureVault::saveSession(QString accessToken, QString refreshToken) {
    auto first = write(vault_keys::kAccessToken, std::move(accessToken));
    co_await std::move(first);
    auto second = write(vault_keys::kRefreshToken, std::move(refreshToken));
    co_await std::move(second);
}

// Ends the sign-in only; the device binding, the bound account and the TOTP secret stay.
QCoro::Task<void> SecureVault::clearSession() {
    auto first = remove(vault_keys::kAccessToken);
    co_await std::move(first);
    auto second = remove(vault_keys::kRefreshToken);
    co_await std::move(second);
    auto third = remove(vault_keys::kSessionAccount);
    co_await std::move(third);
}

QCoro::Task<std::optional<QString>> SecureVault::readSessionAccount() {
    return read(vault_keys::kSessionAccount);
}

QCoro::Task<void> SecureVault::saveSessionAccount(QString accountName) {
    return write(vault_keys::kSessionAccount, std::move(accountName));
}

QCoro::Task<std::optional<QString>> SecureVault::readDeviceId() {
    return read(vault_keys::kDeviceId);
}

QCoro::Task<std::optional<QString>> SecureVault::readBindingCode() {
    return read(vault_keys::kBindingCode);
}

QCoro::Task<std::optional<QString>> SecureVault::readBindingStatus() {
    return read(vault_keys::kBindingStatus);
}

QCoro::Task<void> SecureVault::saveDeviceBindingState(QString deviceId, QString bindingCode, QString status) {
    auto first = write(vault_keys::kDeviceId, std::move(deviceId));
    co_await std::move(first);
    auto second = write(vault_keys::kBindingCode, std::move(bindingCode));
    co_await std::move(second);
    auto third = write(vault_keys::kBindingStatus, std::move(status));
    co_await std::move(third);
}

// Goes further than its counterpart saveDeviceBindingState: the bound account and the whole TOTP
// binding are removed too.
QCoro::Task<void> SecureVault::clearDeviceBindingState() {
    auto first = remove(vault_keys::kDeviceId);
    co_await std::move(first);
    auto second = remove(vault_keys::kBindingCode);
    co_await std::move(second);
    auto third = remove(vault_keys::kBindingStatus);
    co_await std::move(third);
    auto owner = remove(vault_keys::kBoundAccount);
    co_await std::move(owner);
    auto totp = clearTotpBinding();
    co_await std::move(totp);
}

QCoro::Task<std::optional<QString>> SecureVault::readBoundAccount() {
    return read(vault_keys::kBoundAccount);
}

QCoro::Task<void> SecureVault::saveBoundAccount(QString accountName) {
    return write(vault_keys::kBoundAccount, std::move(accountName));
}

QCoro::Task<std::optional<QString>> SecureVault::readBindingId() {
    return read(vault_keys::kTotpBindingId);
}

QCoro::Task<std::optional<QString>> SecureVault::readTotpSecret() {
    return read(vault_keys::kTotpSecret);
}

QCoro::Task<void> SecureVault::saveTotpBinding(QString bindingId, QString base32Secret) {
    auto first = write(vault_keys::kTotpBindingId, std::move(bindingId));
    co_await std::move(first);
    auto second = write(vault_keys::kTotpSecret, std::move(base32Secret));
    co_await std::move(second);
}

QCoro::Task<void> SecureVault::clearTotpBinding() {
    // The secret goes first, so a failure further on leaves an id without a secret rather than a
    // secret still in place.
    auto first = remove(vault_keys::kTotpSecret);
    co_await std::move(first);
    auto second = remove(vault_keys::kTotpBindingId);
    co_await std::move(second);
    // The offset does not outlive its binding. Reads then give 0, so the time follower, if it
    // still wants another offset, stores it again at its next agreeing answer.
    auto third = remove(vault_keys::kServerTimeOffsetSeconds);
    co_await std::move(third);
}

// A missing entry and a text that is no number both read as 0, which means no offset.
QCoro::Task<qint64> SecureVault::readTimeOffsetSeconds() {
    auto reading = read(vault_keys::kServerTimeOffsetSeconds);
    const auto stored = co_await std::move(reading);
    if (!stored) {
        co_return 0;
    }
    co_return parseDecimal(*stored).value_or(0);
}

QCoro::Task<void> SecureVault::saveTimeOffsetSeconds(qint64 seconds) {
    // Zero is kept as absence, which reads back as 0. Other values go through decimal text: -40 is
    // stored as "-40" and parsed back to -40.
    if (seconds == 0) {
        return remove(vault_keys::kServerTimeOffsetSeconds);
    }
    return write(vault_keys::kServerTimeOffsetSeconds, QString::number(seconds));
}

QCoro::Task<std::optional<QString>> SecureVault::readPreferredLocale() {
    return read(vault_keys::kPreferredLocale);
}

QCoro::Task<void> SecureVault::savePreferredLocale(QString tag) {
    return write(vault_keys::kPreferredLocale, std::move(tag));
}

QCoro::Task<bool> SecureVault::readBiometricUnlockEnabled() {
    auto reading = read(vault_keys::kBiometricUnlockEnabled);
    const auto stored = co_await std::move(reading);
    // Only the exact text "true" turns this on; a missing entry or another spelling, such as
    // "True", reads as off.
    co_return stored == QLatin1String(kTrue);
}

QCoro::Task<void> SecureVault::saveBiometricUnlockEnabled(bool enabled) {
    // Off is written as text, not removed, so saving it again while it is known costs no storage
    // call.
    return write(vault_keys::kBiometricUnlockEnabled, QString::fromLatin1(enabled ? kTrue : kFalse));
}

}  // namespace veltora
