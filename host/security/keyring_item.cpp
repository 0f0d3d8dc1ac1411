#include "host/security/keyring_item.h"

#include "host/security/secret_service_lock.h"
#include "host/security/token_security_error.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace veltora::host {

namespace {

// The job deletes itself once it has reported; the answer is read while it reports.
template <typename JobType>
JobType* prepare(JobType* job, const QString& key) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

}  // namespace

QCoro::Task<std::optional<QString>> KeyringItem::read() const {
    auto* job = prepare(new QKeychain::ReadPasswordJob(m_service), m_key);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    if (job->error() == QKeychain::EntryNotFound) {
        // A locked keyring also says "not found": read as no key, a new one would replace it.
        auto checking = defaultCollectionLocked();
        if (co_await std::move(checking)) {
            throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
        }
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
    co_return job->textData();
}

QCoro::Task<void> KeyringItem::write(QString value) const {
    auto* job = prepare(new QKeychain::WritePasswordJob(m_service), m_key);
    job->setTextData(value);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    if (job->error() != QKeychain::NoError) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
}

QCoro::Task<void> KeyringItem::remove() const {
    auto* job = prepare(new QKeychain::DeletePasswordJob(m_service), m_key);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
    // A removal a locked keyring prevented is reported as done while the item stays.
    auto checking = defaultCollectionLocked();
    if (co_await std::move(checking)) {
        throw TokenSecurityError(TokenSecurityError::Kind::keychainFailure);
    }
}

}  // namespace veltora::host
