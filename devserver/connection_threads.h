#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace veltora::devserver {

// The server's task queue: a thread for each connection, up to a generous limit, instead of a
// fixed pool. Every kept-alive or silent connection holds its thread until it times out, so a
// fixed pool is used up by a handful of idle clients and every other request waits.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    static constexpr int kMaxThreads = 512;

    ~ConnectionThreads() override;

    void enqueue(std::function<void()> task) override;
    // Waits for every connection to finish; run after the listening socket closed.
    void shutdown() override;

private:
    void run(std::function<void()> task);

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_waiting;
    int m_running{0};
};

}  // namespace veltora::devserver
