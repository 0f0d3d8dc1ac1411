/*
 * Accepts local connections, cuts the incoming bytes into requests and passes each one to the
 * handler. Bytes of an unfinished request wait in a property on their socket, so connections do
 * not mix.
 */
#include "tests/support/raw_http_server.h"

#include <QTcpSocket>
#include <stdexcept>

namespace veltora::test {

namespace {

constexpr char kBuffered[] = "raw_http_server_buffer";

}  // namespace

RawHttpServer::RawHttpServer(Handler handler) : m_handler(std::move(handler)) {
    // No port is given, so the system picks a free one, which url reads back.
    if (!m_server.listen(QHostAddress::LocalHost)) {
        throw std::runtime_error("raw HTTP server: no free port");
    }
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::accept);
}

QUrl RawHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void RawHttpServer::closeAfterRequest(QTcpSocket& socket, const Request&) {
    socket.disconnectFromHost();
}

void RawHttpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Deferred deletion keeps the socket valid for readFrom when the handler closes it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray buffered = socket->property(kBuffered).toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            break;
        }
        Request request;
        request.head = buffered.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : request.head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:")) {
                // 15 is the length of "content-length:"; without that header the length stays 0
                // and the body is empty.
                length = trimmed.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank line's CRLF pair: a 40-byte head with a 5-byte body needs 49 bytes,
        // and with fewer the loop waits for more.
        if (buffered.size() < headEnd + 4 + length) {
            break;
        }
        const QList<QByteArray> requestLine = request.head.left(request.head.indexOf('\r')).split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.body = buffered.mid(headEnd + 4, length);
        buffered.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        m_handler(*socket, request);
        // Once the handler has closed the connection, requests still in the buffer are not handed
        // on.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
    }
    socket->setProperty(kBuffered, buffered);
}

}  // namespace veltora::test
