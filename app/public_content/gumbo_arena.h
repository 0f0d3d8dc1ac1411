#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct GumboInternalOutput;

namespace veltora {

// What a parse may spend before it is given up.
struct MuseumParseLimits {
    std::chrono::steady_clock::time_point deadline{std::chrono::steady_clock::time_point::max()};
    // Set by the page when nobody waits for the result any more.
    std::shared_ptr<const std::atomic_bool> cancelled;
    // Past this the page is taken as hostile: a 6 MB page of any shape a site writes parses in
    // far less, and the app stays small whatever the page.
    std::size_t maxMemory{std::size_t(160) << 20};
};

// Holds every allocation of one gumbo parse. The tree is freed all at once with the arena, so a
// deeply nested document is never torn down by gumbo's own recursive destructor, and a parse
// that passes its deadline, its memory bound or is cancelled stops at its next allocation.
// Blocks of one size lie together without a header each (most of gumbo's blocks are a few
// bytes), what gumbo frees during the parse is used again, and the arena's memory goes back to
// the system when it ends, not to the thread's malloc arena, which would keep it.
class GumboArena final {
public:
    explicit GumboArena(MuseumParseLimits limits);
    ~GumboArena();
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // The document tree, valid while the arena and `html` live; null when the parse was given up.
    GumboInternalOutput* parse(const char* html, std::size_t size);
    // Bytes taken from the system and not yet given back.
    std::size_t bytesInUse() const { return m_total; }

    // 8 bytes, 16 to 256 in steps of 16, then powers of two up to 256 KiB.
    static constexpr std::size_t kClasses = 1 + 16 + 10;

private:
    // A run of blocks of one size class, or one large block of its own mapping.
    struct Slab {
        std::uint32_t sizeClass;
        std::size_t size;
    };
    struct ClassState {
        void* free{nullptr};
        std::byte* next{nullptr};
        std::byte* end{nullptr};
    };

    static void* allocate(void* arena, std::size_t size);
    static void release(void* arena, void* pointer);
    void* take(std::size_t size);
    void give(void* pointer);
    bool overLimits();
    bool addSlab(std::uint32_t sizeClass);
    void* takeLarge(std::size_t size);
    void* map(std::size_t size);
    [[noreturn]] void giveUp();

    MuseumParseLimits m_limits;
    // Mappings the slabs are cut from, and every slab and large block by its address.
    std::vector<std::pair<void*, std::size_t>> m_chunks;
    std::map<std::uintptr_t, Slab> m_slabs;
    std::array<ClassState, kClasses> m_classes{};
    std::byte* m_chunkNext{nullptr};
    std::byte* m_chunkEnd{nullptr};
    std::size_t m_total{0};
    unsigned m_calls{0};
    std::jmp_buf m_abort;
};

}  // namespace veltora
