/*
 * Feeds a request body to Qt's network code through a cursor, m_read, that only moves forward.
 */
#include "host/plugins/single_send_body.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstring>

namespace veltora::host {

SingleSendBody::SingleSendBody(QByteArray body) : m_body(std::move(body)) {
    open(QIODevice::ReadOnly);
}

// At the start seek(0) passes; once readData has handed out 10 bytes, only seek(10) can.
bool SingleSendBody::seek(qint64 position) {
    // Only where reading already is: any other place would mean a second sending.
    return position == m_read && QIODevice::seek(position);
}

qint64 SingleSendBody::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_read);
    if (count <= 0) {
        // -1 tells QIODevice that the body has ended.
        return m_body.isEmpty() || m_read == m_body.size() ? -1 : 0;
    }
    std::memcpy(data, m_body.constData() + m_read, static_cast<size_t>(count));
    m_read += count;
    return count;
}

QNetworkReply* sendWrittenOnce(QNetworkAccessManager& manager, const QNetworkRequest& request,
                               const QByteArray& verb, const QByteArray& body) {
    auto* device = new SingleSendBody(body);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, device);
    // Qt reads the device while the request runs, so it must live as long as the reply, which now
    // deletes it.
    device->setParent(reply);
    return reply;
}

}  // namespace veltora::host
