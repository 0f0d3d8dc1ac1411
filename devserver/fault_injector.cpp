#include "devserver/fault_injector.h"

#include <httplib.h>
#include <openssl/ssl.h>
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
    if (fault.close) {
        // Ending the socket under the TLS layer makes the reply's write fail: the client sees the
        // connection close without any response.
        if (req.ssl) {
            ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        }
        res.status = 500;
        return Outcome::Answered;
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
