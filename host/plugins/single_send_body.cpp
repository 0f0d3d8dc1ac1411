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

qint64 SingleSendBody::bytesAvailable() const {
    return m_body.size() - m_read + QIODevice::bytesAvailable();
}

qint64 SingleSendBody::readData(char* data, qint64 maxSize) {
    const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_read);
    if (count <= 0) {
        return m_body.isEmpty() || m_read == m_body.size() ? -1 : 0;
    }
    std::memcpy(data, m_body.constData() + m_read, static_cast<size_t>(count));
    m_read += count;
    return count;
}

QNetworkReply* sendWrittenOnce(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                               const QByteArray& body) {
    // Qt buffers a sequential body, and rewinds its buffer, unless told its length up front.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* device = new SingleSendBody(body);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

}  // namespace veltora::host
