/*
 * Turns an image address into a decoded, width-limited QImage and reports the outcome by signal. A
 * request first records a Loading entry, then sends a GET whose reply is gathered under size and
 * time limits; a pool thread decodes the bytes, and a queued call through the application object
 * brings the result to finish(). The pool thread doesn't touch the entry map, so the map has no
 * lock. Entries stay after success or failure, which keeps a repeated request from starting a
 * second download.
 */
#include "app/community/screens/community_image_loader.h"

#include "app/core/logging/app_log.h"
#include "toolkit/platform/http_transport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

namespace veltora {

namespace {

// Collects one reply within the limits, then hands the bytes on (empty: nothing usable). The
// reply goes back to Qt when the download ends; if its transport goes first, so does the reply.
class ImageDownload final : public QObject {
public:
    ImageDownload(QNetworkReply* reply, const CommunityImageLoader::Limits& limits,
                  std::function<void(QByteArray)> done, QObject* parent)
        : QObject(parent), m_reply(reply), m_limits(limits), m_done(std::move(done)) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ImageDownload::progress);
        connect(reply, &QNetworkReply::readyRead, this, &ImageDownload::progress);
        connect(reply, &QNetworkReply::finished, this, &ImageDownload::progress);
        // By now the QPointer to the reply is already null, so progress() could do nothing; the
        // download has to be ended here.
        connect(reply, &QObject::destroyed, this, [this] { end({}); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { end({}); });
        m_timer.start(m_limits.head);
        // The reply may have finished before these connections were made, and its signals would
        // then be missed. Queuing the first look also keeps `done` from running inside the
        // constructor.
        QMetaObject::invokeMethod(this, &ImageDownload::progress, Qt::QueuedConnection);
    }
    ~ImageDownload() override {
        if (m_reply) {
            // Disconnecting comes first because abort() emits finished(), which would call
            // progress() on an object being destroyed.
            m_reply->disconnect(this);
            if (!m_reply->isFinished()) {
                m_reply->abort();
            }
            m_reply->deleteLater();
        }
    }

private:
    void progress() {
        if (m_ended || !m_reply) {
            return;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A reply that finishes without a status, such as a failed connection, also enters here
        // and is refused below.
        if (!m_headIn && (status.isValid() || m_reply->isFinished())) {
            m_headIn = true;
            // Restarts the same timer, so the body's time counts from the head's arrival: with the
            // defaults, 15 s and then 30 s.
            m_timer.start(m_limits.body);
            const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299 ||
                (announced.isValid() && announced.toLongLong() > m_limits.maxBytes)) {
                end({});
                return;
            }
        }
        // Checked before reading, and also covers replies that announced no length. With the
        // default cap of 8,388,608 bytes, 8,000,000 kept plus 400,000 waiting ends the download,
        // while exactly the cap passes.
        if (m_reply->bytesAvailable() + m_bytes.size() > m_limits.maxBytes) {
            end({});
            return;
        }
        m_bytes.append(m_reply->readAll());
        if (m_reply->isFinished()) {
            end(m_reply->error() == QNetworkReply::NoError ? m_bytes : QByteArray());
        }
    }

    // The first outcome wins: timeout, refusal, completion and loss of the reply can all arrive
    // here, but `done` runs once. `bytes` is a copy, so clearing m_bytes doesn't empty it.
    void end(QByteArray bytes) {
        if (m_ended) {
            return;
        }
        m_ended = true;
        m_timer.stop();
        m_bytes.clear();
        auto done = std::move(m_done);
        deleteLater();
        done(std::move(bytes));
    }

    QPointer<QNetworkReply> m_reply;
    CommunityImageLoader::Limits m_limits;
    std::function<void(QByteArray)> m_done;
    QTimer m_timer;
    QByteArray m_bytes;
    bool m_headIn{false};
    bool m_ended{false};
};

}  // namespace

CommunityImageLoader::CommunityImageLoader(toolkit::HttpTransport& transport, Limits limits, QObject* parent)
    : QObject(parent), m_transport(transport), m_limits(limits) {}

CommunityImageLoader::~CommunityImageLoader() = default;

std::optional<CommunityImageLoader::State> CommunityImageLoader::state(const QUrl& url) const {
    const auto found = m_entries.constFind(url);
    if (found == m_entries.cend()) {
        return std::nullopt;
    }
    return found->state;
}

// An unknown, loading or failed address gives a null image, and asking adds no entry.
QImage CommunityImageLoader::image(const QUrl& url) const {
    return m_entries.value(url).image;
}

void CommunityImageLoader::request(const QUrl& url) {
    if (m_entries.contains(url)) {
        return;
    }
    m_entries.insert(url, Entry{});
    // The new entry is already counted, so with a limit of 40 the 41st address fails, and `failed`
    // is emitted before request() returns.
    if (m_entries.size() > m_limits.maxImages) {
        finish(url, {});
        return;
    }
    fetch(url);
}

void CommunityImageLoader::fetch(QUrl url) {
    QNetworkRequest request(url);
    // Images come from any https host: they neither carry nor keep cookies, and stay on https.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_transport.send(request, QByteArrayLiteral("GET"));
    if (!reply) {
        finish(url, {});
        return;
    }
    QPointer<CommunityImageLoader> self(this);
    // The limits are copied so that the decoding thread needn't read the loader; `self` is tested
    // only back on the application's thread.
    const qint64 maxPixels = m_limits.maxPixels;
    const int maxWidth = m_limits.maxWidth;
    new ImageDownload(
        reply, m_limits,
        [self, url, maxPixels, maxWidth](QByteArray bytes) {
            if (!self) {
                return;
            }
            if (bytes.isEmpty()) {
                self->finish(url, {});
                return;
            }
            // Decoding a large image takes long enough to be felt: it runs on the pool and comes
            // back to the loader's thread, if the loader is still there.
            QThreadPool::globalInstance()->start([self, url, maxPixels, maxWidth, bytes = std::move(bytes)] {
                QImage decoded = decodeBounded(bytes, maxPixels, maxWidth);
                QCoreApplication* application = QCoreApplication::instance();
                if (!application) {
                    return;
                }
                QMetaObject::invokeMethod(
                    application,
                    [self, url, decoded = std::move(decoded)] {
                        if (self) {
                            self->finish(url, decoded);
                        }
                    },
                    Qt::QueuedConnection);
            });
        },
        this);
}

QImage CommunityImageLoader::decodeBounded(const QByteArray& bytes, qint64 maxPixels, int maxWidth) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The product is taken in 64 bits, since two int sides could overflow. At 12,000,000 pixels,
    // 4000 x 3000 passes and 4001 x 3000 is refused.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * qint64(size.height()) > maxPixels) {
        return {};
    }
    if (size.width() > maxWidth) {
        // 4000 x 3000 becomes 1280 x 960; for 5000 x 2 the height divides down to 0 and is raised
        // to 1.
        reader.setScaledSize(
            QSize(maxWidth, int(qint64(size.height()) * maxWidth / size.width())).expandedTo({1, 1}));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (image.width() > maxWidth) {
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    }
    return image;
}

// A null image means failure. The entry is updated before the signal, so a slot that calls state()
// or image() sees the outcome.
void CommunityImageLoader::finish(const QUrl& url, const QImage& image) {
    auto found = m_entries.find(url);
    if (found == m_entries.end()) {
        return;
    }
    if (image.isNull()) {
        found->state = State::Failed;
        emit failed(url);
        return;
    }
    found->state = State::Loaded;
    found->image = image;
    emit ready(url, image);
}

}  // namespace veltora
