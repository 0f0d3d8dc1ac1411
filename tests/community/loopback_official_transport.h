#pragma once

#include "tests/support/platform_http_transport.h"
#include "tests/support/recording_transport.h"
#include "tests/support/scripted_http_server.h"

#include <memory>

namespace veltora::test {

// Sends what the community client addresses to the official https origin to a scripted server
// on loopback over plain HTTP, through a transport of its own, and keeps every request as the
// client built it.
class LoopbackOfficialTransport final : public RecordingTransport {
public:
    LoopbackOfficialTransport(const ScriptedHttpServer& server, std::shared_ptr<Log> log)
        : RecordingTransport(platformHttpTransports().createTransport(), std::move(log),
                             [&server](const QUrl& url) {
                                 QUrl target = server.url(url.path(QUrl::FullyEncoded));
                                 target.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
                                 return target;
                             }) {}
};

}  // namespace veltora::test
