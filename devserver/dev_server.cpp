#include "devserver/dev_server.h"

#include <httplib.h>

#include <sys/socket.h>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "devserver/api_json.h"
#include "devserver/connection_threads.h"
#include "devserver/dev_state.h"
#include "devserver/fault_injector.h"
#include "devserver/html_page.h"
#include "devserver/routes.h"
#include "devserver/tls_material.h"
#include "devserver/turnstile_routes.h"

namespace veltora::devserver {

namespace {

constexpr char kDevPrefix[] = "/__dev/";
constexpr char kFaultHeader[] = "X-Veltora-Dev-Fault";
constexpr const char* kKnownMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};

// What the log may say about a request's method: a known method, or nothing. A request the
// server could not read has whatever bytes came first in its place, a body and its secrets too.
const char* loggableMethod(const std::string& method) {
    for (const char* known : kKnownMethods) {
        if (method == known) {
            return known;
        }
    }
    return nullptr;
}

std::string requestHost(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    if (const auto colon = host.rfind(':');
        colon != std::string::npos && host.find(']') == std::string::npos) {
        host.resize(colon);
    }
    for (char& c : host) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return host;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

struct DevServer::Impl {
    Options options;
    std::unique_ptr<DevState> state;
    FaultInjector faults;
    std::unique_ptr<httplib::SSLServer> server;
};

DevServer::DevServer(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
}

DevServer::~DevServer() = default;

int DevServer::bind() {
    Impl& d = *m_impl;
    TlsMaterial tls(d.options.stateDir);
    tls.ensure();
    d.state = std::make_unique<DevState>(d.options.stateDir,
                                         d.options.persist ? Persistence::StateFile : Persistence::InMemory);
    {
        std::lock_guard lock(d.state->mutex);
        d.state->start();
    }
    d.server = std::make_unique<httplib::SSLServer>(QFile::encodeName(tls.serverCertPath()).constData(),
                                                    QFile::encodeName(tls.serverKeyPath()).constData());
    if (!d.server->is_valid()) {
        throw std::runtime_error("the TLS server could not load its certificate");
    }
    httplib::SSLServer& server = *d.server;
    // Connections are kept alive by browsers and the app, and a client may connect and say
    // nothing: each connection gets its own thread, so none of them holds up another.
    server.new_task_queue = [] { return new ConnectionThreads(); };
    // An idle kept-alive connection gives its thread back after a second: hundreds of clients
    // that keep a connection open and go quiet cannot use up the threads and hold up everyone.
    server.set_keep_alive_timeout(1);
    server.set_payload_max_length(1 << 20);

    DevState& state = *d.state;
    FaultInjector& faults = d.faults;
    server.set_pre_routing_handler([&faults](const httplib::Request& req, httplib::Response& res) {
        const std::string host = requestHost(req);
        const bool providerPath = startsWith(req.path, "/turnstile/");
        // The provider's host serves only its script and tokens; the site never serves them.
        if ((host == kTurnstileProviderHost) != providerPath) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (startsWith(req.path, kDevPrefix)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (faults.apply(req, res) == FaultInjector::Outcome::Answered) {
            res.set_header(kFaultHeader, "1");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty() || res.has_header(kFaultHeader)) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (startsWith(req.path, "/api/") || startsWith(req.path, kDevPrefix)) {
                sendError(res, res.status, res.status == 404 ? "not_found" : "request_failed");
            } else {
                sendHtml(res, res.status,
                         renderPage({"en", "Not found", "/", {}}, QStringLiteral("<h1>Not found</h1>")));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    if (d.options.verbose) {
        // Method, path and status only: queries and bodies may hold codes and tokens.
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            const char* method = loggableMethod(req.method);
            if (!method) {
                std::fprintf(stderr, "devserver: unreadable request -> %d\n", res.status);
                return;
            }
            std::fprintf(stderr, "devserver: %s %s -> %d\n", method, req.path.c_str(), res.status);
        });
    }
    server.set_post_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(state.mutex);
        // The service's own clock, test offset included, as every HTTP server states it.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(state.now(), QTimeZone::utc());
        res.set_header(
            "Date",
            QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toStdString());
        if (req.method == "GET") {
            return;
        }
        try {
            state.save();
        } catch (const StateNotSaved& error) {
            // The change holds in memory but would not survive a restart: say so to both.
            std::fprintf(stderr, "veltora-devserver: %s\n", error.what());
            // The length of the answer being replaced is already among the headers.
            res.headers.erase("Content-Length");
            sendError(res, 500, "state_not_saved", error.what());
        }
    });

    registerDevRoutes(server, state, faults);
    registerAccountRoutes(server, state);
    registerSecurityRoutes(server, state);
    registerRegistrationRoutes(server, state);
    registerCommunityRoutes(server, state);
    registerTurnstileRoutes(server, state);
    registerStaticAssets(server);
    registerGuideRoutes(server);
    registerWebsiteRoutes(server, state);

    // The library listens with a backlog of five; a burst of connections (a browser, the app and
    // a test at once) would wait a second for each SYN retried. The socket is found through the
    // options hook, which runs on it before it is bound, and listened on again with the system's
    // backlog once it is.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        listening = sock;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = d.options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(d.options.port));
    }
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    QFile portFile(d.options.stateDir + "/port");
    if (!portFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        portFile.write(QByteArray::number(port) + "\n") < 0) {
        throw std::runtime_error("cannot write the port file");
    }
    return port;
}

void DevServer::run() {
    m_impl->server->listen_after_bind();
}

void DevServer::stop() {
    if (m_impl->server) {
        m_impl->server->stop();
    }
    if (m_impl->state) {
        try {
            std::lock_guard lock(m_impl->state->mutex);
            m_impl->state->save();
        } catch (const StateNotSaved& error) {
            std::fprintf(stderr, "veltora-devserver: %s\n", error.what());
        }
    }
}

}  // namespace veltora::devserver
