/*
 * Gives tests a handle on the running service: they can read the mail it would have sent, return
 * it to its seed data, flip its switches, plan faults and move its clock. Handlers that touch
 * DevState hold its mutex from the first access until the answer is built, because DevState does
 * not lock itself. The fault routes use only the injector and leave that mutex alone. The server
 * saves the state after a POST and takes the same mutex to do so, so a handler must have let go of
 * it by the time it returns.
 */
#include <httplib.h>

#include <mutex>

#include "devserver/api_json.h"
#include "devserver/dev_state.h"
#include "devserver/fault_injector.h"
#include "devserver/routes.h"

namespace veltora::devserver {

namespace {

// Lets a POST come without a body: the caller then sees missing fields and answers about those,
// not about unreadable JSON.
QJsonObject bodyOrEmpty(const httplib::Request& req) {
    return req.body.empty() ? QJsonObject() : jsonBody(req);
}

}  // namespace

// Endpoints for tests and demos only, all under one prefix the app never uses. They hand out the
// e-mailed codes (that is their purpose) but never a device secret or a token code.
void registerDevRoutes(httplib::Server& server, DevState& state, FaultInjector& faults) {
    const auto open = ApiVersionCheck::NotRequired;
    server.Get("/__dev/outbox", apiRoute(
                                    [&state](const httplib::Request& req, httplib::Response& res) {
                                        // Without `to` every message is listed; with it the
                                        // address is compared without regard to case, as
                                        // accountByEmail does.
                                        const auto to = optionalParam(req, "to");
                                        std::lock_guard lock(state.mutex);
                                        QJsonArray messages;
                                        for (const auto& m : state.outbox) {
                                            if (to && m.to.compare(*to, Qt::CaseInsensitive) != 0) {
                                                continue;
                                            }
                                            messages.append(QJsonObject{{"id", m.id},
                                                                        {"to", m.to},
                                                                        {"username", m.username},
                                                                        {"purpose", m.purpose},
                                                                        {"code", m.code},
                                                                        {"created_at", m.createdAt}});
                                        }
                                        sendOk(res, {{"messages", messages}});
                                    },
                                    open));
    server.Post("/__dev/reset", apiRoute(
                                    [&state, &faults](const httplib::Request&, httplib::Response& res) {
                                        // The faults go first and outside the lock, since the
                                        // injector is not part of what state.mutex guards here.
                                        faults.clear();
                                        std::lock_guard lock(state.mutex);
                                        // Also sets the switches to their defaults and the clock
                                        // offset to 0, so one call undoes what the other routes
                                        // here changed in the state.
                                        state.reset();
                                        sendOk(res);
                                    },
                                    open));
    server.Get("/__dev/switches", apiRoute(
                                      [&state](const httplib::Request&, httplib::Response& res) {
                                          std::lock_guard lock(state.mutex);
                                          sendOk(res, {{"switches", state.switches.toJson()}});
                                      },
                                      open));
    server.Post("/__dev/switches", apiRoute(
                                       [&state](const httplib::Request& req, httplib::Response& res) {
                                           // Parsed before the lock is taken, so the mutex is held
                                           // only for the change itself.
                                           const QJsonObject changes = jsonBody(req);
                                           std::lock_guard lock(state.mutex);
                                           // Takes all the changes or none: one bad entry throws
                                           // before any switch is altered. The answer then shows
                                           // the full set, not only what was sent.
                                           state.switches.apply(changes);
                                           sendOk(res, {{"switches", state.switches.toJson()}});
                                       },
                                       open));
    server.Get("/__dev/faults", apiRoute(
                                    [&faults](const httplib::Request&, httplib::Response& res) {
                                        sendOk(res, {{"faults", faults.list()}});
                                    },
                                    open));
    server.Post("/__dev/faults", apiRoute(
                                     [&faults](const httplib::Request& req, httplib::Response& res) {
                                         faults.add(jsonBody(req));
                                         sendOk(res, {{"faults", faults.list()}});
                                     },
                                     open));
    // Stays reachable whatever faults are set, because the server lets paths under this prefix
    // pass before it asks the injector.
    server.Post("/__dev/faults/clear", apiRoute(
                                           [&faults](const httplib::Request&, httplib::Response& res) {
                                               faults.clear();
                                               sendOk(res);
                                           },
                                           open));
    server.Get("/__dev/clock",
               apiRoute(
                   [&state](const httplib::Request&, httplib::Response& res) {
                       std::lock_guard lock(state.mutex);
                       sendOk(res, {{"now", state.now()}, {"offset_seconds", state.clockOffsetSeconds}});
                   },
                   open));
    // Moves the service's clock forward, so expiry rules run without waiting for them.
    server.Post("/__dev/clock",
                apiRoute(
                    [&state](const httplib::Request& req, httplib::Response& res) {
                        // A century ahead in all is far beyond any expiry rule, and keeps the
                        // clock's milliseconds well inside 64 bits.
                        constexpr qint64 kMaxOffsetSeconds = qint64(100) * 366 * 24 * 60 * 60;
                        const QJsonObject body = bodyOrEmpty(req);
                        const QJsonValue advance = body.value("advance_seconds");
                        // A missing or non-numeric value becomes -1, which the range test below
                        // refuses.
                        const double seconds = advance.toDouble(-1);
                        // Written as a negated range so that a NaN would fail too. A fraction is
                        // caught by the last test: for 1.5 toInteger() gives its default 0, and
                        // 1.5 differs from 0. Zero is accepted and leaves the clock where it is;
                        // going back is possible only through a reset.
                        if (!advance.isDouble() || !(seconds >= 0 && seconds <= double(kMaxOffsetSeconds)) ||
                            seconds != double(advance.toInteger())) {
                            throw ApiError(
                                400, "invalid_request",
                                "advance_seconds must be a whole number of seconds, at most 100 years");
                        }
                        std::lock_guard lock(state.mutex);
                        // The limit holds for the sum of all moves. It is 3,162,240,000 seconds,
                        // so with an offset of 3,162,239,000 a move of 1,000 passes and 1,001 is
                        // refused. Subtracting from the limit keeps the test itself from
                        // overflowing.
                        if (state.clockOffsetSeconds > kMaxOffsetSeconds - advance.toInteger()) {
                            throw ApiError(400, "invalid_request",
                                           "the clock may run at most 100 years ahead; reset it first");
                        }
                        state.clockOffsetSeconds += advance.toInteger();
                        // now() already includes the new offset, so the caller gets the time that
                        // the expiry rules will use from here on.
                        sendOk(res, {{"now", state.now()}, {"offset_seconds", state.clockOffsetSeconds}});
                    },
                    open));
}

}  // namespace veltora::devserver
