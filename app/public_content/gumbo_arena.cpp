#include "app/public_content/gumbo_arena.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <new>

namespace veltora {

namespace {

constexpr std::size_t kChunkSize = std::size_t(1) << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);
// Reading the clock on every allocation would cost more than the allocation.
constexpr unsigned kCheckEvery = 512;

}  // namespace

GumboArena::GumboArena(MuseumParseLimits limits) : m_limits(std::move(limits)) {}

GumboArena::~GumboArena() = default;

GumboOutput* GumboArena::parse(const char* html, std::size_t size) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::release;
    options.userdata = this;
    // Parse errors are of no use here, and a hostile page could make millions of them.
    options.max_errors = 0;
    // Only gumbo's C frames and allocate() lie between here and the jump, none with a destructor.
    if (setjmp(m_abort) != 0) {
        return nullptr;
    }
    return gumbo_parse_with_options(&options, html, size);
}

void* GumboArena::allocate(void* arena, std::size_t size) {
    return static_cast<GumboArena*>(arena)->take(size);
}

void GumboArena::release(void*, void*) {
    // Freed with the arena.
}

bool GumboArena::overLimits() {
    if (m_total > m_limits.maxMemory) {
        return true;
    }
    if (++m_calls % kCheckEvery != 0) {
        return false;
    }
    if (m_limits.cancelled && m_limits.cancelled->load(std::memory_order_relaxed)) {
        return true;
    }
    return std::chrono::steady_clock::now() > m_limits.deadline;
}

void* GumboArena::take(std::size_t size) {
    if (overLimits()) {
        std::longjmp(m_abort, 1);
    }
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + kAlignment - 1) & ~(kAlignment - 1);
    if (std::size_t(m_end - m_next) < rounded && !addChunk(std::max(kChunkSize, rounded))) {
        // No exception may cross gumbo's frames: a failed allocation gives the parse up.
        std::longjmp(m_abort, 1);
    }
    void* block = m_next;
    m_next += rounded;
    return block;
}

bool GumboArena::addChunk(std::size_t size) {
    try {
        m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_next = m_chunks.back().get();
    m_end = m_next + size;
    m_total += size;
    return true;
}

}  // namespace veltora
