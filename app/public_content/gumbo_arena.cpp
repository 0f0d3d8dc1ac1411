/*
 * Backs gumbo's allocator hooks with private anonymous mappings, so one parse can be bounded and
 * dropped whole. parse() sets the jump target; allocate() then leads to take(), which checks the
 * limits and reuses a freed block, cuts one from the class's slab, or maps a large block by
 * itself. Slabs are cut from 4 MiB chunks and recorded by start address in m_slabs, which is how
 * give() finds the class of a block that carries no header. A failure on the way ends in giveUp(),
 * which jumps back into parse() and makes it return null.
 */
#include "app/public_content/gumbo_arena.h"

#include <gumbo.h>

#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <new>

namespace veltora {

namespace {

constexpr std::size_t kChunkSize = std::size_t(4) << 20;
constexpr std::size_t kSlabSize = std::size_t(64) << 10;
constexpr std::size_t kStep = 16;
constexpr std::size_t kSteppedClasses = 16;
// Beyond this a block is a mapping of its own, given back as soon as gumbo frees it.
constexpr std::size_t kLargestClass = std::size_t(256) << 10;
// One past the last index of m_classes: it marks a slab entry as a mapping of its own and must be
// tested before the class is used as an index.
constexpr std::uint32_t kLargeClass = std::uint32_t(GumboArena::kClasses);
// Reading the clock on every allocation would cost more than the allocation.
constexpr unsigned kCheckEvery = 512;

// Blocks of 16 bytes and more keep malloc's alignment; gumbo's smallest (short strings, a child
// list of one) need no more than a pointer's.
std::uint32_t classOf(std::size_t size) {
    if (size <= 8) {
        return 0;
    }
    if (size <= kSteppedClasses * kStep) {
        return std::uint32_t(1 + (size - 1) / kStep);
    }
    // Size 257 stays at class 17, whose blocks hold 512 bytes; size 600 takes one turn of the loop
    // to class 18 with 1024.
    std::uint32_t sizeClass = 1 + kSteppedClasses;
    for (std::size_t bytes = kSteppedClasses * kStep * 2; bytes < size; bytes *= 2) {
        ++sizeClass;
    }
    return sizeClass;
}

constexpr std::size_t bytesOf(std::uint32_t sizeClass) {
    if (sizeClass == 0) {
        return 8;
    }
    if (sizeClass <= kSteppedClasses) {
        return sizeClass * kStep;
    }
    return (kSteppedClasses * kStep) << (sizeClass - kSteppedClasses);
}

static_assert(bytesOf(GumboArena::kClasses - 1) == kLargestClass);

}  // namespace

GumboArena::GumboArena(MuseumParseLimits limits) : m_limits(std::move(limits)) {}

GumboArena::~GumboArena() {
    for (const auto& [address, size] : m_chunks) {
        ::munmap(address, size);
    }
    for (const auto& [address, slab] : m_slabs) {
        // Slabs cut from chunks went with the chunks above; only large blocks still have a mapping
        // to undo.
        if (slab.sizeClass == kLargeClass) {
            ::munmap(reinterpret_cast<void*>(address), slab.size);
        }
    }
}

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

// Valid only while parse() is on the stack, because take() may jump to m_abort.
void* GumboArena::allocate(void* arena, std::size_t size) {
    return static_cast<GumboArena*>(arena)->take(size);
}

void GumboArena::release(void* arena, void* pointer) {
    if (pointer) {
        static_cast<GumboArena*>(arena)->give(pointer);
    }
}

void GumboArena::giveUp() {
    // No exception may cross gumbo's frames: a parse that cannot go on is given up.
    std::longjmp(m_abort, 1);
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

void* GumboArena::map(std::size_t size) {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        return nullptr;
    }
    m_total += size;
    return address;
}

void* GumboArena::take(std::size_t size) {
    if (overLimits()) {
        giveUp();
    }
    if (size > kLargestClass) {
        return takeLarge(size);
    }
    const std::uint32_t sizeClass = classOf(size);
    ClassState& state = m_classes[sizeClass];
    // A free block keeps the address of the next one in its own first bytes, so the list needs no
    // memory.
    if (void* reused = state.free) {
        state.free = *static_cast<void**>(reused);
        return reused;
    }
    const std::size_t bytes = bytesOf(sizeClass);
    // A class without a slab has both pointers null and so no room either. Blocks of 48 bytes fit
    // 1365 times into a 64 KiB slab, and the last 16 bytes stay unused.
    if (std::size_t(state.end - state.next) < bytes && !addSlab(sizeClass)) {
        giveUp();
    }
    void* block = state.next;
    state.next += bytes;
    return block;
}

bool GumboArena::addSlab(std::uint32_t sizeClass) {
    const std::size_t size = std::max(kSlabSize, bytesOf(sizeClass));
    if (std::size_t(m_chunkEnd - m_chunkNext) < size) {
        void* chunk = map(kChunkSize);
        if (!chunk) {
            return false;
        }
        bool kept = true;
        try {
            m_chunks.emplace_back(chunk, kChunkSize);
        } catch (const std::bad_alloc&) {
            kept = false;
        }
        if (!kept) {
            ::munmap(chunk, kChunkSize);
            m_total -= kChunkSize;
            return false;
        }
        m_chunkNext = static_cast<std::byte*>(chunk);
        m_chunkEnd = m_chunkNext + kChunkSize;
    }
    // If this fails, the chunk is already in m_chunks and m_chunkNext has not moved, so nothing is
    // lost.
    try {
        m_slabs.emplace(reinterpret_cast<std::uintptr_t>(m_chunkNext), Slab{sizeClass, size});
    } catch (const std::bad_alloc&) {
        return false;
    }
    ClassState& state = m_classes[sizeClass];
    state.next = m_chunkNext;
    state.end = m_chunkNext + size;
    m_chunkNext += size;
    return true;
}

void* GumboArena::takeLarge(std::size_t size) {
    void* block = map(size);
    if (!block) {
        giveUp();
    }
    // The flag lets the handler end before giveUp() jumps; a jump out of it would skip the
    // exception's cleanup.
    bool kept = true;
    try {
        m_slabs.emplace(reinterpret_cast<std::uintptr_t>(block), Slab{kLargeClass, size});
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    if (!kept) {
        ::munmap(block, size);
        m_total -= size;
        giveUp();
    }
    return block;
}

void GumboArena::give(void* pointer) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    // The first slab past the address, then one step back: with slabs at 0x10000 and 0x20000, a
    // block at 0x10030 belongs to the first.
    auto slab = m_slabs.upper_bound(address);
    if (slab == m_slabs.begin()) {
        return;
    }
    --slab;
    if (slab->second.sizeClass == kLargeClass) {
        ::munmap(pointer, slab->second.size);
        m_total -= slab->second.size;
        m_slabs.erase(slab);
        return;
    }
    ClassState& state = m_classes[slab->second.sizeClass];
    *static_cast<void**>(pointer) = state.free;
    state.free = pointer;
}

}  // namespace veltora
