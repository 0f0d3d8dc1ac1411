#include "host/plugins/keychain_secure_storage.h"

#include "host/plugins/secret_service_lock.h"
#include "toolkit/platform/platform_service_error.h"

#include <QTimer>
#include <cstring>
#include <memory>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace veltora::host {

namespace {

QString errorCode(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return QStringLiteral("keychain_no_error");
        case QKeychain::EntryNotFound:
            return QStringLiteral("keychain_entry_not_found");
        case QKeychain::CouldNotDeleteEntry:
            return QStringLiteral("keychain_could_not_delete_entry");
        case QKeychain::AccessDeniedByUser:
            return QStringLiteral("keychain_access_denied_by_user");
        case QKeychain::AccessDenied:
            return QStringLiteral("keychain_access_denied");
        case QKeychain::NoBackendAvailable:
            return QStringLiteral("keychain_no_backend");
        case QKeychain::NotImplemented:
            return QStringLiteral("keychain_not_implemented");
        case QKeychain::OtherError:
            break;
    }
    return QStringLiteral("keychain_other_error");
}

template <typename Job>
std::unique_ptr<Job> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<Job>(service);
    // The job belongs to the awaiting coroutine, not to the event loop.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job on the next turn of the event loop, so the finished signal is connected before
// it can fire however the back end completes, and waits for it without a nested loop.
QCoro::Task<void> runJob(QKeychain::Job* job) {
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await std::move(finished);
}

constexpr char kLockedCode[] = "keychain_locked";

QCoro::Task<void> throwIfLocked() {
    auto checking = defaultCollectionLocked();
    if (co_await std::move(checking)) {
        throw toolkit::PlatformServiceError(QString::fromLatin1(kLockedCode),
                                            QStringLiteral("the keyring's default collection is locked"));
    }
}

[[noreturn]] void throwJobError(const QKeychain::Job& job) {
    throw toolkit::PlatformServiceError(errorCode(job.error()), job.errorString());
}

// The job keeps what it read until it is deleted, and freed memory keeps its bytes: the secret is
// wiped in place first. binaryData() shares the job's own buffer, so writing through it reaches
// that buffer and no copy is made.
void wipeReadData(const QKeychain::ReadPasswordJob& job) {
    const QByteArray held = job.binaryData();
    if (!held.isEmpty()) {
        ::explicit_bzero(const_cast<char*>(held.constData()), size_t(held.size()));
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    auto running = runJob(job.get());
    co_await std::move(running);
    if (job->error() == QKeychain::EntryNotFound) {
        auto checking = throwIfLocked();
        co_await std::move(checking);
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throwJobError(*job);
    }
    QString text = job->textData();
    wipeReadData(*job);
    co_return text;
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(value);
    auto running = runJob(job.get());
    co_await std::move(running);
    if (job->error() != QKeychain::NoError) {
        throwJobError(*job);
    }
    // A dismissed unlock prompt may read as done although nothing was stored: the caller would
    // remember a value the keyring lacks, and its next write would ask again.
    auto checking = throwIfLocked();
    co_await std::move(checking);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    auto running = runJob(job.get());
    co_await std::move(running);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throwJobError(*job);
    }
    // Removing what is not there leaves the store as asked. But the Secret Service reports a
    // removal that a locked collection prevented as done, and the item stays behind.
    auto checking = throwIfLocked();
    co_await std::move(checking);
}

}  // namespace veltora::host
