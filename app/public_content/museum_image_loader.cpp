/*
 * Fetches pictures on demand, decodes them on a worker pool and keeps the results in a cache
 * limited by bytes. Asking for a picture's state is what queues it; a limited number of fetches
 * run at once, and each one ends in settle(), which records the outcome, signals the change and
 * starts the next. The bookkeeping stays with the loader, while workers receive only copies of
 * what they need.
 */
#include "app/public_content/museum_image_loader.h"

#include "app/public_content/museum_worker_pool.h"
#include "app/public_content/public_museum_link.h"
#include "toolkit/platform/http_transport.h"

#include <QBuffer>
#include <QFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace veltora {

namespace {

constexpr qint64 kReadBuffer = 256 * 1024;
// Decoding never allocates more than this, whatever the picture claims.
constexpr int kAllocationLimitMegabytes = 32;
// A panorama is shown at most this many times as wide as high.
constexpr int kMaxAspect = 6;

}  // namespace

MuseumImageLoader::MuseumImageLoader(toolkit::HttpTransport& transport, Options options, QObject* parent)
    : QObject(parent), m_transport(transport), m_options(options) {
    m_ready.setMaxCost(m_options.cacheBytes);
}

MuseumImageLoader::~MuseumImageLoader() = default;

// Repeated calls, as from repaints, add no second request while the address is in m_loading. A
// picture the cache has evicted is neither ready nor failed, so asking again fetches it anew.
MuseumImageLoader::State MuseumImageLoader::state(const QString& url) {
    if (m_ready.contains(url)) {
        return State::Ready;
    }
    if (m_failed.contains(url)) {
        return State::Failed;
    }
    if (!m_loading.contains(url)) {
        m_loading.insert(url);
        m_queue.push_back(url);
        startNext();
    }
    return State::Loading;
}

QImage MuseumImageLoader::image(const QString& url) const {
    const QImage* found = m_ready.object(url);
    return found ? *found : QImage();
}

void MuseumImageLoader::startNext() {
    while (m_running < m_options.parallel && !m_queue.empty()) {
        const QString url = m_queue.front();
        m_queue.pop_front();
        // Each slot taken here is given back by exactly one settle(), after decoding as well as
        // after a failure.
        ++m_running;
        fetch(url);
    }
}

void MuseumImageLoader::fetch(const QString& url) {
    const QUrl address(url);
    QNetworkRequest request{address};
    // A picture stays on the host the page named it on (the official one): every redirect is judged.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = m_transport.send(request, "GET");
    reply->setParent(this);
    // Under this policy the reply waits at each redirect until redirectAllowed is emitted.
    connect(reply, &QNetworkReply::redirected, reply, [reply, address](const QUrl& target) {
        if (isMuseumRedirectAllowed(address, target, address.host())) {
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
    reply->setReadBufferSize(kReadBuffer);
    auto body = std::make_shared<QByteArray>();
    // One deadline for the whole transfer, not for idle time. As a child of the reply, the timer
    // goes away with it.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(m_options.timeLimit);
    const qint64 maxBytes = m_options.maxBytes;
    connect(reply, &QIODevice::readyRead, reply, [reply, body, maxBytes] {
        // Bytes still waiting count too: with a limit of 1000, 900 held and 200 waiting abort the
        // transfer. Aborting raises finished with an error, so the picture settles as failed.
        if (body->size() + reply->bytesAvailable() > maxBytes) {
            body->clear();
            reply->abort();
            return;
        }
        *body += reply->readAll();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            settle(url, QImage());
            return;
        }
        *body += reply->readAll();
        // Decoding aims at device pixels: a height of 240 at a ratio of 1.5 gives 360.
        const int height = qRound(m_options.height * m_options.devicePixelRatio);
        // A watcher the loader owns, not a continuation on the loader: a page closed while a
        // picture decodes takes the watcher with it, and Qt 6.4 asserts on a continuation whose
        // context is gone.
        auto* decoding = new QFutureWatcher<QImage>(this);
        connect(decoding, &QFutureWatcherBase::finished, this, [this, decoding, url] {
            decoding->deleteLater();
            settle(url, decoding->result());
        });
        // The watcher is connected before it gets its future, so even a very quick decode cannot
        // finish unnoticed.
        decoding->setFuture(
            QtConcurrent::run(&museumWorkerPool(), [bytes = *body, height, maxPixels = m_options.maxPixels] {
                lowerWorkerPriority();
                return MuseumImageLoader::decode(bytes, height, maxPixels);
            }));
    });
}

QImage MuseumImageLoader::decode(const QByteArray& bytes, int height, qint64 maxPixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    const QSize size = reader.size();
    // The size is checked before pixels are decoded. The product is taken in 64 bits because
    // 50,000 by 50,000 would overflow an int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels) {
        return {};
    }
    QSize shown = size;
    // Pictures are only ever shrunk: 4000 by 3000 at height 360 becomes 480 by 360, while a lower
    // one keeps its size.
    if (shown.height() > height) {
        shown = size.scaled(size.width(), height, Qt::KeepAspectRatio);
    }
    // At height 240 the width limit is 1440, so a panorama already reduced to 2400 by 240 ends as
    // 1440 by 144.
    if (shown.width() > kMaxAspect * height) {
        shown = shown.scaled(kMaxAspect * height, shown.height(), Qt::KeepAspectRatio);
    }
    if (shown != size) {
        // A very narrow picture can round to a width of 0, so each side is kept at 1 or more.
        reader.setScaledSize(shown.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void MuseumImageLoader::settle(const QString& url, const QImage& image) {
    // The slot and the loading mark are cleared before the signal, so a listener that calls
    // state() sees this fetch as over.
    --m_running;
    m_loading.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
    } else {
        // The cache owns the new image and may delete it to make room, which is why image() hands
        // out a copy.
        m_ready.insert(url, new QImage(image), qMax<qint64>(1, image.sizeInBytes()));
    }
    emit changed(url);
    startNext();
}

}  // namespace veltora
