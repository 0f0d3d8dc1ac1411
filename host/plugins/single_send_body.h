#pragma once

#include <QByteArray>
#include <QIODevice>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace veltora::host {

// A request body that can be read once and never rewound. Qt re-sends a request by itself when
// its connection closes before the answer (up to three more times); it rewinds the body first, so
// a body that refuses to rewind turns that re-send into an error for the caller, who alone knows
// whether a request may be repeated.
class SingleSendBody final : public QIODevice {
    Q_OBJECT
public:
    explicit SingleSendBody(QByteArray body);

    // Random access in Qt's sense, so that Qt knows the length at once and writes the body from
    // its own thread without asking this one for each piece; but never back to the start.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_body;
    qint64 m_read{0};
};

// Sends `request` so that it is written exactly once, with or without a body.
QNetworkReply* sendWrittenOnce(QNetworkAccessManager& manager, const QNetworkRequest& request,
                               const QByteArray& verb, const QByteArray& body);

}  // namespace veltora::host
