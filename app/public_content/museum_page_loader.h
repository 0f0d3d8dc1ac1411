#pragma once

#include "app/public_content/museum_content.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>

namespace veltora::toolkit {
class HttpTransport;
}

namespace veltora {

// Fetches a guide page and turns it into blocks: a GET asking for HTML (redirects followed), a
// time limit on the whole fetch, status 200 only, a body cap enforced while it arrives, strict
// UTF-8, then the parse. The parse runs on a worker thread; the future completes there and
// carries a MuseumFormatError, another failure of the fetch, or the content. Destroying the
// loader aborts its fetch and gives up its parse.
class MuseumPageLoader final : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds timeLimit{std::chrono::seconds(20)};
        qint64 maxBytes{6'000'000};
        // A page the parser cannot finish in this time is taken as hostile.
        std::chrono::milliseconds parseTimeLimit{std::chrono::seconds(20)};
    };

    static constexpr char kAccept[] = "Accept";
    static constexpr char kHtml[] = "text/html";
    // The message of the failure a fetch ends in when its time limit passes.
    static constexpr char kTooSlow[] = "the guide page took too long";

    MuseumPageLoader(toolkit::HttpTransport& transport, QString officialHost, QObject* parent = nullptr);
    MuseumPageLoader(toolkit::HttpTransport& transport, QString officialHost, Options options,
                     QObject* parent = nullptr);
    ~MuseumPageLoader() override;

    // A new load ends the one before it: one page is read at a time.
    QFuture<MuseumContent> load(const QUrl& uri);
    void cancel();

private:
    toolkit::HttpTransport& m_transport;
    QString m_officialHost;
    Options m_options;
    std::shared_ptr<std::atomic_bool> m_cancelled{std::make_shared<std::atomic_bool>(false)};
    QPointer<QObject> m_fetch;
};

}  // namespace veltora
