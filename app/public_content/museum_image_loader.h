#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>

namespace veltora::toolkit {
class HttpTransport;
}

namespace veltora {

// The pictures of guide pages, fetched when first asked for, a few at a time. A picture's size
// is read before it is decoded, and it is decoded off the event loop straight to the height it is
// shown at; what is too large, too slow or no picture at all ends as failed. Decoded pictures
// stay in a cache of bounded size and are fetched again after they left it.
class MuseumImageLoader final : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };

    struct Options {
        int height{240};
        qreal devicePixelRatio{1.0};
        qint64 maxBytes{8'000'000};
        qint64 maxPixels{6'000'000};
        std::chrono::milliseconds timeLimit{std::chrono::seconds(20)};
        int parallel{2};
        qint64 cacheBytes{24 * 1024 * 1024};
    };

    MuseumImageLoader(toolkit::HttpTransport& transport, Options options, QObject* parent = nullptr);
    ~MuseumImageLoader() override;

    // Asks for the picture when it is neither there nor failed.
    State state(const QString& url);
    // Whether the picture failed, without asking for it.
    bool failed(const QString& url) const { return m_failed.contains(url); }
    // Null unless Ready.
    QImage image(const QString& url) const;
    const Options& options() const { return m_options; }

    // Decodes `bytes` to at most `height` pixels high, or a null image: not a picture, or larger
    // than `maxPixels` before scaling.
    static QImage decode(const QByteArray& bytes, int height, qint64 maxPixels);

signals:
    // The picture is there, or failed.
    void changed(const QString& url);

private:
    void startNext();
    void fetch(const QString& url);
    void settle(const QString& url, const QImage& image);

    toolkit::HttpTransport& m_transport;
    Options m_options;
    QCache<QString, QImage> m_ready;
    QSet<QString> m_failed;
    QSet<QString> m_loading;
    std::deque<QString> m_queue;
    int m_running{0};
};

}  // namespace veltora
