#include "devserver/fault_injector.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <chrono>
#include <thread>

#include "devserver/api_json.h"

namespace veltora::devserver {

namespace {

const std::map<QString, FaultInjector::Body> kBodies{
    {"envelope", FaultInjector::Body::Envelope}, {"malformed", FaultInjector::Body::Malformed},
    {"non_json", FaultInjector::Body::NonJson},  {"empty", FaultInjector::Body::Empty},
    {"list", FaultInjector::Body::List},
};

QString bodyName(FaultInjector::Body body) {
    for (const auto& [name, value] : kBodies) {
        if (value == body) {
            return name;
        }
    }
    return QStringLiteral("normal");
}

constexpr int kDrainWaitMs = 5000;
constexpr long long kDrainLimit = 1 << 20;

// A fault answers before routing, that is before the server reads the request's body. Left in
// the stream, that body would be read as the next request of a kept-alive connection; so it is
// read here and dropped. The server reads heads byte by byte, so the TLS stream holds exactly
// the body now. False when that cannot be done (chunked, too long, or too slow).
bool drainBody(const httplib::Request& req) {
    if (!req.ssl || req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
        return !req.has_header("Transfer-Encoding");
    }
    const std::string declared = req.get_header_value("Content-Length");
    long long remaining = 0;
    try {
        remaining = declared.empty() ? 0 : std::stoll(declared);
    } catch (const std::exception&) {
        return false;
    }
    if (remaining < 0 || remaining > kDrainLimit) {
        return false;
    }
    // The request is handed over as const; its stream is this connection's alone, in this thread.
    SSL* stream = const_cast<SSL*>(req.ssl);
    char buffer[4096];
    while (remaining > 0) {
        if (SSL_pending(stream) == 0) {
            pollfd readable{SSL_get_fd(stream), POLLIN, 0};
            if (::poll(&readable, 1, kDrainWaitMs) <= 0) {
                return false;
            }
        }
        const int n = SSL_read(stream, buffer, int(std::min<long long>(remaining, sizeof buffer)));
        if (n <= 0) {
            return false;
        }
        remaining -= n;
    }
    return true;
}

// Ending the socket under the TLS layer makes the reply's write fail: the client sees the
// connection close without any response.
FaultInjector::Outcome closeConnection(const httplib::Request& req, httplib::Response& res) {
    if (req.ssl) {
        ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
    }
    res.status = 500;
    return FaultInjector::Outcome::Answered;
}

}  // namespace

void FaultInjector::add(const QJsonObject& request) {
    const QString path = requireString(request, "path");
    if (!path.startsWith('/') || path.startsWith("/__dev/")) {
        throw ApiError(400, "invalid_request", "path must be absolute and outside /__dev/");
    }
    Fault fault;
    fault.method = optionalString(request, "method").value_or(QString()).toUpper().toStdString();
    auto integer = [&](const char* key, long long low, long long high) -> std::optional<long long> {
        const QJsonValue value = request.value(QLatin1String(key));
        if (value.isUndefined()) {
            return std::nullopt;
        }
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()) || value.toInteger() < low ||
            value.toInteger() > high) {
            throw ApiError(400, "invalid_request", std::string(key) + " is out of range");
        }
        return value.toInteger();
    };
    fault.delayMs = integer("delay_ms", 0, 120000).value_or(0);
    fault.status = int(integer("status", 100, 599).value_or(0));
    fault.remaining = int(integer("times", 1, 1000000).value_or(-1));
    if (request.contains("body")) {
        const auto it = kBodies.find(requireString(request, "body"));
        if (it == kBodies.end()) {
            throw ApiError(400, "invalid_request",
                           "body must be envelope, malformed, non_json, empty or list");
        }
        fault.body = it->second;
    }
    if (request.contains("close")) {
        fault.close = requireBool(request, "close");
    }
    if (fault.body != Body::Normal && fault.status == 0) {
        fault.status = 200;
    }
    if (fault.status != 0 && fault.body == Body::Normal) {
        fault.body = Body::Envelope;
    }
    std::lock_guard lock(m_mutex);
    m_faults[path.toStdString()] = fault;
}

void FaultInjector::clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

QJsonArray FaultInjector::list() const {
    std::lock_guard lock(m_mutex);
    QJsonArray out;
    for (const auto& [path, fault] : m_faults) {
        out.append(QJsonObject{
            {"path", QString::fromStdString(path)},
            {"method", QString::fromStdString(fault.method)},
            {"delay_ms", fault.delayMs},
            {"status", fault.status},
            {"body", bodyName(fault.body)},
            {"close", fault.close},
            {"times", fault.remaining},
        });
    }
    return out;
}

FaultInjector::Outcome FaultInjector::apply(const httplib::Request& req, httplib::Response& res) {
    Fault fault;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_faults.find(req.path);
        if (it == m_faults.end() || (!it->second.method.empty() && it->second.method != req.method)) {
            return Outcome::Continue;
        }
        fault = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0) {
            m_faults.erase(it);
        }
    }
    if (fault.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    }
    if (fault.body == Body::Normal && !fault.close) {
        // A pure delay: the request goes on to its route, which reads the body as usual.
        return Outcome::Continue;
    }
    if (fault.close || !drainBody(req)) {
        return closeConnection(req, res);
    }
    switch (fault.body) {
        case Body::Normal:
            return Outcome::Continue;
        case Body::Envelope:
            sendError(res, fault.status, "injected_fault");
            if (fault.status < 300) {
                // A success status with an envelope: the caller gets {"ok": true}.
                sendJson(res, fault.status, QJsonObject{{kOkField, true}});
            }
            break;
        case Body::Malformed:
            res.status = fault.status;
            res.set_content("{\"ok\": tr", kJsonContentType);
            break;
        case Body::NonJson:
            res.status = fault.status;
            res.set_content("<html><body><h1>Bad gateway</h1></body></html>", "text/html; charset=utf-8");
            break;
        case Body::Empty:
            res.status = fault.status;
            res.body.clear();
            break;
        case Body::List:
            res.status = fault.status;
            res.set_content("[]", kJsonContentType);
            break;
    }
    return Outcome::Answered;
}

}  // namespace veltora::devserver
