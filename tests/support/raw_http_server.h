#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

namespace veltora::test {

// An HTTP server on 127.0.0.1 with no HTTP library between the test and the socket, for answers
// no well-behaved server gives: a connection closed after the request, a body that never ends.
// It runs on the test's own event loop. Each request (head and Content-Length body) is recorded,
// then handed with its socket to the test's handler, which writes what it likes or closes.
class RawHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray head;
        QByteArray body;
    };
    using Handler = std::function<void(QTcpSocket& socket, const Request& request)>;

    explicit RawHttpServer(Handler handler);

    // http://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path) const;
    const QList<Request>& requests() const { return m_requests; }

    // Handlers for the usual misbehaviours.
    static void closeAfterRequest(QTcpSocket& socket, const Request& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};

}  // namespace veltora::test
