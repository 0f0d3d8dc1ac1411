#include "devserver/connection_threads.h"

#include <thread>

namespace veltora::devserver {

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    if (m_running >= kMaxThreads) {
        // Beyond the limit a connection waits for a thread rather than being dropped: the
        // task owns its socket and is the only one that closes it.
        m_waiting.push_back(std::move(task));
        return;
    }
    ++m_running;
    std::thread(&ConnectionThreads::run, this, std::move(task)).detach();
}

void ConnectionThreads::run(std::function<void()> task) {
    for (;;) {
        task();
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            --m_running;
            m_idle.notify_all();
            return;
        }
        task = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

}  // namespace veltora::devserver
