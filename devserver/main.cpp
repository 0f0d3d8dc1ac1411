// veltora-devserver --state-dir DIR [--port N] [--persist] [--verbose] [--exit-on-stdin-eof]
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "devserver/dev_server.h"

namespace {

// Returns the exit code 2 for a bad command line, so main can leave with "return usage()". A
// failed bind exits with 1 instead.
int usage() {
    std::fprintf(
        stderr,
        "usage: veltora-devserver --state-dir DIR [--port N] [--persist] [--verbose] [--exit-on-stdin-eof]\n"
        "  --port N     port on 127.0.0.1 (default 8443; 0 picks a free one)\n"
        "  --persist    keep accounts, devices, sessions and posts in DIR/state.json\n"
        "  --verbose    log method, path and status of every request to stderr\n"
        "  --exit-on-stdin-eof  stop when standard input closes (the parent is gone)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    veltora::devserver::DevServer::Options options;
    bool exitOnStdinEof = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails this test and falls through to
        // usage().
        if (arg == "--state-dir" && i + 1 < argc) {
            options.stateDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--port" && i + 1 < argc) {
            try {
                std::size_t used = 0;
                // stoi stops at the first character that is not a digit, so "84x" gives 84 with
                // two characters used; comparing that with the length of three rejects it. Text
                // without a number, or one too large for int, throws and is caught below.
                options.port = std::stoi(argv[++i], &used);
                if (used != std::strlen(argv[i]) || options.port < 0 || options.port > 65535) {
                    return usage();
                }
            } catch (const std::exception&) {
                return usage();
            }
        } else if (arg == "--persist") {
            options.persist = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--exit-on-stdin-eof") {
            exitOnStdinEof = true;
        } else {
            return usage();
        }
    }
    if (options.stateDir.isEmpty()) {
        return usage();
    }

    // Signals go to one waiting thread, which stops the server outside any signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread starts, because new threads inherit the mask. A thread without
    // it could take the signal, whose default action ends the process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    veltora::devserver::DevServer server(options);
    int port = 0;
    try {
        port = server.bind();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltora-devserver: %s\n", error.what());
        return 1;
    }
    // The signal set is copied, while the server is held by reference and lives until main
    // returns. stop() may be called from here, from the watcher and at the end of main, so it has
    // to bear repeated calls.
    std::thread waiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    // Detached because sigwait may never return, for example when standard input ends the run;
    // joining it would hang the exit.
    waiter.detach();
    if (exitOnStdinEof) {
        // A test that crashes must not leave its server behind: its end of the pipe closes.
        std::thread watcher([&server] {
            char buffer[256];
            // The input itself is thrown away. fread blocks until data arrives and returns 0 at
            // end of file or on an error.
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
            server.stop();
        });
        watcher.detach();
    }
    // Printed only after bind() has succeeded, so a parent process can wait for this line and read
    // the real port from it. The flush is needed because output to a pipe is buffered in blocks.
    std::printf("LISTENING %d\n", port);
    std::fflush(stdout);
    server.run();
    server.stop();
    return 0;
}
