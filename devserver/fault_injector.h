#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veltora::devserver {

// Faults that tests place on a path: a delay before the response head, a status, a malformed or
// non-JSON body, or a connection closed without an answer.
class FaultInjector final {
public:
    enum class Body { Normal, Envelope, Malformed, NonJson, Empty, List };

    struct Fault {
        std::string method;  // empty: every method
        long long delayMs{0};
        int status{0};
        Body body{Body::Normal};
        bool close{false};
        int remaining{-1};  // -1: until cleared
    };

    // From {"path", "method"?, "delay_ms"?, "status"?, "body"?, "close"?, "times"?}; throws ApiError.
    void add(const QJsonObject& request);
    void clear();
    QJsonArray list() const;

    enum class Outcome { Continue, Answered };
    // Runs in the worker thread before routing, so a delay holds back the response head.
    Outcome apply(const httplib::Request& req, httplib::Response& res);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
};

}  // namespace veltora::devserver
