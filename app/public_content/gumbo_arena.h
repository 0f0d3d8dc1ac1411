#pragma once

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <memory>
#include <vector>

struct GumboInternalOutput;

namespace veltora {

// What a parse may spend before it is given up.
struct MuseumParseLimits {
    std::chrono::steady_clock::time_point deadline{std::chrono::steady_clock::time_point::max()};
    // Set by the page when nobody waits for the result any more.
    std::shared_ptr<const std::atomic_bool> cancelled;
    std::size_t maxMemory{std::size_t(1) << 30};
};

// Holds every allocation of one gumbo parse. The tree is freed all at once with the arena, so a
// deeply nested document is never torn down by gumbo's own recursive destructor, and a parse
// that passes its deadline, its memory bound or is cancelled stops at its next allocation.
class GumboArena final {
public:
    explicit GumboArena(MuseumParseLimits limits);
    ~GumboArena();
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // The document tree, valid while the arena and `html` live; null when the parse was given up.
    GumboInternalOutput* parse(const char* html, std::size_t size);
    std::size_t bytesInUse() const { return m_total; }

private:
    static void* allocate(void* arena, std::size_t size);
    static void release(void* arena, void* pointer);
    void* take(std::size_t size);
    bool overLimits();
    bool addChunk(std::size_t size);

    MuseumParseLimits m_limits;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::byte* m_next{nullptr};
    std::byte* m_end{nullptr};
    std::size_t m_total{0};
    unsigned m_calls{0};
    std::jmp_buf m_abort;
};

}  // namespace veltora
