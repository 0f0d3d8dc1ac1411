/*
 * Downloads one guide page at a time and has a worker thread turn its bytes into content. load()
 * ends the load before it, starts a fetch object that holds the reply, the growing body and a
 * promise, and chains the parse to that promise's future. Redirect check, size cap, timer and the
 * reply's end can each settle the promise; m_done lets only the first do so. A failed or cancelled
 * fetch skips the parse and passes its outcome on.
 */
#include "app/public_content/museum_page_loader.h"

#include "app/public_content/museum_format_error.h"
#include "app/public_content/museum_worker_pool.h"
#include "app/public_content/public_museum_link.h"
#include "app/public_content/public_museum_parser.h"
#include "toolkit/platform/http_transport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <stdexcept>

namespace veltora {

namespace {

constexpr int kMaxRedirects = 10;
// Qt keeps no more than this of a body that has not been read yet.
constexpr qint64 kReadBuffer = 256 * 1024;

// A failure of the fetch itself; the page shows "retry" for every failure alike.
class MuseumFetchError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One GET, from its start to its promise's end. Lives as a child of the loader: destroying the
// loader aborts the reply, and the promise ends cancelled.
class MuseumFetch final : public QObject {
public:
    MuseumFetch(toolkit::HttpTransport& transport, const QUrl& uri, const QString& officialHost,
                const MuseumPageLoader::Options& options, QObject* parent)
        : QObject(parent), m_maxBytes(options.maxBytes) {
        m_promise.start();
        QNetworkRequest request(uri);
        request.setRawHeader(MuseumPageLoader::kAccept, MuseumPageLoader::kHtml);
        // Every redirect is judged here: the guide page is read from the official site only.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        m_reply = transport.send(request, "GET");
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::redirected, this, [this, uri, officialHost](const QUrl& target) {
            // Each hop is compared with the address first asked for, not with the hop before it.
            if (isMuseumRedirectAllowed(uri, target, officialHost)) {
                emit m_reply->redirectAllowed();
            } else {
                fail(MuseumFormatError(MuseumFormatError::kUnavailable));
            }
        });
        m_reply->setReadBufferSize(kReadBuffer);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &MuseumFetch::checkLength);
        connect(m_reply, &QIODevice::readyRead, this, &MuseumFetch::read);
        connect(m_reply, &QNetworkReply::finished, this, &MuseumFetch::finish);
        auto* limit = new QTimer(this);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, this,
                [this] { fail(MuseumFetchError(MuseumPageLoader::kTooSlow)); });
        limit->start(options.timeLimit);
    }

    // An unfinished promise ends cancelled with it.
    ~MuseumFetch() override {
        // Set before abort(), which emits finished(): finish() then returns early and leaves the
        // promise to be cancelled by its destructor.
        if (!m_done) {
            m_done = true;
            m_reply->abort();
        }
    }

    QFuture<QByteArray> future() { return m_promise.future(); }

private:
    // Ends an oversized page before its body is read. A reply without a length passes here and is
    // held to the cap by read().
    void checkLength() {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect's own body is not the page.
        if (status == 200 && length.isValid() && length.toLongLong() > m_maxBytes) {
            fail(MuseumFormatError(MuseumFormatError::kUnavailable));
        }
    }

    void read() {
        if (m_done) {
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            // Dropping the body of any other status keeps the bounded read buffer from filling up
            // and stalling the reply.
            m_reply->skip(m_reply->bytesAvailable());
            return;
        }
        // Counted before the bytes are copied: with a cap of 6,000,000, 5,900,000 held and 150,000
        // waiting make 6,050,000 and fail, while exactly 6,000,000 passes.
        if (m_body.size() + m_reply->bytesAvailable() > m_maxBytes) {
            fail(MuseumFormatError(MuseumFormatError::kUnavailable));
            return;
        }
        m_body += m_reply->readAll();
    }

    void finish() {
        if (m_done) {
            return;
        }
        // Takes what is still waiting in the reply; this may pass the cap and fail, hence the
        // second look at m_done.
        read();
        if (m_done) {
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            fail(MuseumFetchError(m_reply->errorString().toStdString()));
            return;
        }
        // An error can follow a 200, as when the connection breaks midway; a partial body is not
        // handed on.
        if (status != 200 || m_reply->error() != QNetworkReply::NoError) {
            fail(MuseumFormatError(MuseumFormatError::kUnavailable));
            return;
        }
        m_done = true;
        m_promise.addResult(std::move(m_body));
        m_promise.finish();
        deleteLater();
    }

    // m_done is set before abort(), since that emits finished() and re-enters finish(). Deletion
    // is deferred because the caller runs in a slot of the reply or the timer, both children of
    // this object.
    template <typename Error>
    void fail(const Error& error) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_body.clear();
        m_promise.setException(std::make_exception_ptr(error));
        m_promise.finish();
        m_reply->abort();
        deleteLater();
    }

    qint64 m_maxBytes;
    QPromise<QByteArray> m_promise;
    QNetworkReply* m_reply{nullptr};
    QByteArray m_body;
    bool m_done{false};
};

}  // namespace

MuseumPageLoader::MuseumPageLoader(toolkit::HttpTransport& transport, QString officialHost, QObject* parent)
    : MuseumPageLoader(transport, std::move(officialHost), Options(), parent) {}

MuseumPageLoader::MuseumPageLoader(toolkit::HttpTransport& transport, QString officialHost, Options options,
                                   QObject* parent)
    : QObject(parent), m_transport(transport), m_officialHost(std::move(officialHost)), m_options(options) {}

MuseumPageLoader::~MuseumPageLoader() {
    cancel();
}

void MuseumPageLoader::cancel() {
    // The flag is for a parse already handed to the pool, the delete for a fetch still under way.
    // m_fetch is null once the fetch is gone, and deleting null does nothing.
    m_cancelled->store(true);
    delete m_fetch.data();
}

QFuture<MuseumContent> MuseumPageLoader::load(const QUrl& uri) {
    cancel();
    // A fresh flag for each load: the earlier parse keeps its own, which stays true. Resetting a
    // shared one would withdraw that cancellation.
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    auto* fetch = new MuseumFetch(m_transport, uri, m_officialHost, m_options, this);
    m_fetch = fetch;
    const QString host = m_officialHost;
    const std::chrono::milliseconds parseLimit = m_options.parseTimeLimit;
    std::shared_ptr<const std::atomic_bool> cancelled = m_cancelled;
    // Captures copies and not the loader, which may be destroyed while the parse runs.
    return fetch->future().then(&museumWorkerPool(), [uri, host, parseLimit, cancelled](QByteArray body) {
        lowerWorkerPriority();
        MuseumParseLimits limits;
        // The clock starts when the task runs, so waiting for a free pool thread costs the parse
        // none of its time.
        limits.deadline = std::chrono::steady_clock::now() + parseLimit;
        limits.cancelled = cancelled;
        return parsePublicMuseumContent(body, uri, host, limits);
    });
}

}  // namespace veltora
