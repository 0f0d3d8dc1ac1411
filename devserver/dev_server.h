#pragma once

#include <QString>
#include <memory>

namespace veltora::devserver {

class DevState;
class FaultInjector;

// The HTTPS server with every route family, over the TLS material of the state folder.
class DevServer final {
public:
    struct Options {
        QString stateDir;
        int port{8443};  // 0: any free port
        bool persist{false};
        bool verbose{false};
    };

    explicit DevServer(Options options);
    ~DevServer();

    // Creates the TLS material and the state, binds 127.0.0.1; returns the bound port. Throws with
    // a readable reason on failure.
    int bind();
    // Serves until stop() is called.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace veltora::devserver
