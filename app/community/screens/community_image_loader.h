#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <chrono>

namespace veltora {

namespace toolkit {
class HttpTransport;
}

// Loads the images of one page, each address at most once, off the interface thread where it
// decodes. What it will not show: an answer over the byte cap, one that takes too long, one that
// is not an image, and an image whose declared size is beyond the pixel cap (its pixels are never
// decoded). Shown images are scaled to at most `maxWidth` pixels across.
class CommunityImageLoader final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds head{std::chrono::seconds(15)};
        std::chrono::milliseconds body{std::chrono::seconds(30)};
        qint64 maxBytes{8 * 1024 * 1024};
        // Checked from the image's header before any pixel is decoded.
        qint64 maxPixels{12'000'000};
        int maxWidth{1280};
        // Distinct images one page loads; any further one is not shown.
        int maxImages{40};
    };

    enum class State { Loading, Loaded, Failed };

    CommunityImageLoader(toolkit::HttpTransport& transport, Limits limits, QObject* parent = nullptr);
    ~CommunityImageLoader() override;

    // Starts loading `url` unless it was asked for before; `ready` or `failed` follows.
    void request(const QUrl& url);
    // Loading, Loaded or Failed once requested; the image while Loaded.
    std::optional<State> state(const QUrl& url) const;
    QImage image(const QUrl& url) const;
    int requestCount() const { return int(m_entries.size()); }

    // Decodes `bytes` within the pixel cap, scaled down to `maxWidth`; a null image otherwise.
    static QImage decodeBounded(const QByteArray& bytes, qint64 maxPixels, int maxWidth);

signals:
    void ready(const QUrl& url, const QImage& image);
    void failed(const QUrl& url);

private:
    struct Entry {
        State state{State::Loading};
        QImage image;
    };

    void fetch(QUrl url);
    void finish(const QUrl& url, const QImage& image);

    toolkit::HttpTransport& m_transport;
    Limits m_limits;
    QHash<QUrl, Entry> m_entries;
};

}  // namespace veltora
