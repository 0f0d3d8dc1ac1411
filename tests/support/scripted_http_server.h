#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace veltora::test {

// One scripted answer. The head waits `delayBeforeHead`; the body follows after
// `delayBeforeBody`. A response that never answers holds the connection until the server stops.
struct ScriptedResponse {
    int status{200};
    QByteArray contentType{"application/json"};
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delayBeforeHead{0};
    std::chrono::milliseconds delayBeforeBody{0};
    bool neverAnswer{false};
    // The head promises the body, then the connection closes before any of it.
    bool dropConnectionAfterHead{false};

    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse withContentType(int status, QByteArray contentType, QByteArray body);
    static ScriptedResponse silence();
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    // In the server's own order (by name); look values up with header().
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::steady_clock::time_point arrivedAt;

    // The first value under `name`, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A real HTTP (or HTTPS) server on 127.0.0.1 and a free port, running in its own thread. Answers
// are queued per method and path and given out in order; once a route's queue is empty, its
// standing answer (if set) is given, else 599 "unscripted". Every request is recorded.
class ScriptedHttpServer final {
public:
    ScriptedHttpServer();
    // HTTPS with the certificate chain and key in these PEM files.
    ScriptedHttpServer(const QString& certificateChainPath, const QString& privateKeyPath);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    quint16 port() const;
    // http(s)://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path) const;

    void enqueue(const QByteArray& method, const QByteArray& path, ScriptedResponse response);
    void respondAlways(const QByteArray& method, const QByteArray& path, ScriptedResponse response);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QByteArray& method, const QByteArray& path) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace veltora::test
