/*
 * Runs a scripted HTTP server for tests on top of httplib. The test thread fills a table of
 * answers keyed by method and path. The library's handler threads record each request, take the
 * next answer from that table and play it with its delays or faults. Both sides meet in State,
 * whose mutex guards the routes, the recorded requests and the stop flag. Construction returns
 * only once the accept loop runs. Destruction wakes the handlers held by a script before it joins
 * the server thread.
 */
#include "tests/support/scripted_http_server.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace veltora::test {

// The content type is left at the struct's default, application/json.
ScriptedResponse ScriptedResponse::json(int status, QByteArray body) {
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::withContentType(int status, QByteArray contentType, QByteArray body) {
    ScriptedResponse response;
    response.status = status;
    response.contentType = std::move(contentType);
    response.body = std::move(body);
    return response;
}

// Status and body keep their defaults, but handle() returns before it reads them.
ScriptedResponse ScriptedResponse::silence() {
    ScriptedResponse response;
    response.neverAnswer = true;
    return response;
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Tells an absent header from one sent with an empty value, which header() returns alike.
bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

struct ScriptedHttpServer::State {
    // Queued answers go out before the standing one. With a queued 503 and a standing 200, three
    // requests get 503, 200, 200.
    struct Route {
        std::deque<ScriptedResponse> queued;
        std::optional<ScriptedResponse> standing;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port{0};
    bool tls{false};

    // Guards `stopped`, `routes` and `recorded`, which the test thread and the handler threads
    // share. The server, port and tls flag need no lock: they are set during construction and only
    // read by the test's calls afterwards.
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped{false};
    std::map<std::pair<QByteArray, QByteArray>, Route> routes;
    QList<RecordedRequest> recorded;

    // Waits up to `duration`; false when the server is shutting down.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a full wait gives false and the negation
        // makes it true. The mutex is released while waiting, so other requests and requests() go
        // on meanwhile.
        return !stopping.wait_for(lock, duration, [this] { return stopped; });
    }

    void waitForStop() {
        std::unique_lock lock(mutex);
        stopping.wait(lock, [this] { return stopped; });
    }

    // Recording and choosing share one lock, so concurrent requests to a route receive its queued
    // answers in the order they are recorded. The request is recorded before any scripted wait, so
    // a test can see it arrive while its answer is still held back, and unscripted requests are
    // recorded too.
    ScriptedResponse take(const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        recorded.append(request);
        auto found = routes.find({request.method, request.path});
        if (found == routes.end()) {
            return ScriptedResponse::withContentType(599, "text/plain", "unscripted");
        }
        Route& route = found->second;
        if (!route.queued.empty()) {
            ScriptedResponse next = std::move(route.queued.front());
            route.queued.pop_front();
            return next;
        }
        if (route.standing) {
            // Returns a copy, so the standing answer stays for the next request.
            return *route.standing;
        }
        return ScriptedResponse::withContentType(599, "text/plain", "unscripted");
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest record;
        // Read before any scripted delay, so the delays of this request's own answer do not shift
        // it.
        record.arrivedAt = std::chrono::steady_clock::now();
        record.method = QByteArray::fromStdString(request.method);
        record.path = QByteArray::fromStdString(request.path);
        // The query comes from the raw target and keeps its percent-encoding: "/a?x=1&y=2" records
        // "x=1&y=2". Routes are looked up by path alone, so one script serves every query.
        const auto queryStart = request.target.find('?');
        if (queryStart != std::string::npos) {
            record.query = QByteArray::fromStdString(request.target.substr(queryStart + 1));
        }
        for (const auto& [name, value] : request.headers) {
            record.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
        record.body = QByteArray::fromStdString(request.body);

        const ScriptedResponse script = take(record);
        // The flags have an order: neverAnswer overrides everything else, and
        // dropConnectionAfterHead ignores delayBeforeBody.
        if (script.neverAnswer) {
            waitForStop();
            return;
        }
        if (script.delayBeforeHead.count() > 0 && !pause(script.delayBeforeHead)) {
            return;
        }
        response.status = script.status;
        for (const auto& [name, value] : script.headers) {
            response.set_header(name.toStdString(), value.toStdString());
        }
        const std::string body = script.body.toStdString();
        const std::string contentType = script.contentType.toStdString();
        if (script.dropConnectionAfterHead) {
            // Returning false from the provider makes the server close the connection mid-body.
            response.set_content_provider(body.size() + 1, contentType,
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (script.delayBeforeBody.count() == 0) {
            response.set_content(body, contentType);
            return;
        }
        const auto delay = script.delayBeforeBody;
        // The provider runs after handle() has returned, while the library writes the response, so
        // it holds its own copies of the body and delay. Capturing `this` is sound because ~State
        // joins the server thread before the members go. Only the call at offset 0 waits; a later
        // call would carry on from its offset without a second delay.
        response.set_content_provider(body.size(), contentType,
                                      [this, body, delay](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0 && !pause(delay)) {
                                              return false;
                                          }
                                          sink.write(body.data() + offset, body.size() - offset);
                                          return true;
                                      });
    }

    void start() {
        // An SSLServer reports bad certificate files through is_valid() instead of throwing, so
        // they are caught here, before the bind.
        if (!server->is_valid()) {
            throw std::runtime_error("scripted server: the TLS certificate or key could not be loaded");
        }
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            handle(request, response);
        };
        // The pattern matches every path, which leaves the choice of answer, and the 599 for an
        // unknown route, to take().
        server->Get(".*", handler);
        server->Post(".*", handler);
        server->Put(".*", handler);
        server->Patch(".*", handler);
        server->Delete(".*", handler);
        server->Options(".*", handler);
        // One request per connection: an idle kept-alive connection would hold the shutdown.
        server->set_keep_alive_max_count(1);
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("scripted server: no free port on 127.0.0.1");
        }
        // The socket listens from the bind on; early connections wait in its backlog.
        thread = std::thread([this] { server->listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so a server stopped at once would never end.
        while (!server->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The order matters: handlers blocked in pause() or waitForStop() must wake first, because the
    // accept loop ends only after its workers finish and join() would otherwise wait for ever.
    // This also runs when start() throws, and then there may be no thread to join.
    ~State() {
        {
            // Setting the flag under the mutex keeps a handler from missing the wake-up between
            // testing `stopped` and going to sleep.
            std::lock_guard lock(mutex);
            stopped = true;
        }
        stopping.notify_all();
        if (server) {
            server->stop();
        }
        if (thread.joinable()) {
            thread.join();
        }
    }
};

ScriptedHttpServer::ScriptedHttpServer() : m_state(std::make_unique<State>()) {
    m_state->server = std::make_unique<httplib::Server>();
    m_state->start();
}

ScriptedHttpServer::ScriptedHttpServer(const QString& certificateChainPath, const QString& privateKeyPath)
    : m_state(std::make_unique<State>()) {
    // Named locals keep the path bytes alive while the SSLServer constructor reads them through
    // raw pointers.
    const QByteArray cert = certificateChainPath.toLocal8Bit();
    const QByteArray key = privateKeyPath.toLocal8Bit();
    m_state->server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
    m_state->tls = true;
    m_state->start();
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::port() const {
    // The cast loses nothing: start() throws unless the bind gave a positive port.
    return static_cast<quint16>(m_state->port);
}

QUrl ScriptedHttpServer::url(const QString& path) const {
    const QString scheme = m_state->tls ? QStringLiteral("https") : QStringLiteral("http");
    // `path` must bring its own leading slash. It is substituted last, so a percent sequence in
    // it, such as "%20", is not taken for a placeholder.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_state->port).arg(path));
}

void ScriptedHttpServer::enqueue(const QByteArray& method, const QByteArray& path,
                                 ScriptedResponse response) {
    std::lock_guard lock(m_state->mutex);
    // The first answer for a method and path creates the route.
    m_state->routes[{method, path}].queued.push_back(std::move(response));
}

void ScriptedHttpServer::respondAlways(const QByteArray& method, const QByteArray& path,
                                       ScriptedResponse response) {
    std::lock_guard lock(m_state->mutex);
    // Replaces an earlier standing answer and leaves queued ones in place, to be given out first.
    m_state->routes[{method, path}].standing = std::move(response);
}

QList<RecordedRequest> ScriptedHttpServer::requests() const {
    std::lock_guard lock(m_state->mutex);
    // A copy made under the lock, so the caller can walk it while further requests arrive.
    return m_state->recorded;
}

// Keeps the recorded order. Method and path must match exactly, including case, and the query is
// not compared.
QList<RecordedRequest> ScriptedHttpServer::requests(const QByteArray& method, const QByteArray& path) const {
    std::lock_guard lock(m_state->mutex);
    QList<RecordedRequest> matching;
    for (const auto& request : m_state->recorded) {
        if (request.method == method && request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

}  // namespace veltora::test
