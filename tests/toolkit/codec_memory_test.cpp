// The decoder's memory must follow what a message holds, not what its counts claim. This suite
// has its own executable because it counts every allocation through the global operator new.
#include "toolkit/standard_message_codec.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* countedAllocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) {
        throw std::bad_alloc();
    }
    const std::size_t live = g_live += malloc_usable_size(block);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void countedRelease(void* block) {
    if (block) {
        g_live -= malloc_usable_size(block);
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void operator delete(void* block) noexcept {
    countedRelease(block);
}
void operator delete[](void* block) noexcept {
    countedRelease(block);
}
void operator delete(void* block, std::size_t) noexcept {
    countedRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    countedRelease(block);
}

namespace {

using namespace veltora::toolkit;

// The most a decode may hold at once, over the live memory before it started.
std::size_t peakWhileDecoding(const QByteArray& message) {
    g_peak = g_live.load();
    const std::size_t before = g_live.load();
    try {
        (void)StandardMessageCodec::decode(message);
    } catch (const CodecError&) {
        // Most shapes here are refused in the end; the peak before the refusal is what counts.
    }
    return g_peak.load() - before;
}

void appendListHeader(QByteArray& message, quint32 count) {
    message.append('\x0c');
    message.append('\xff');
    message.append(reinterpret_cast<const char*>(&count), sizeof count);
}

// Lists nested `depth` deep, each claiming as many values as bytes remain, around `fill` nulls.
QByteArray nestedClaims(int depth, int fill) {
    const int total = depth * 6 + fill;
    QByteArray message;
    for (int level = 0; level < depth; ++level) {
        appendListHeader(message, static_cast<quint32>(total - message.size() - 6));
    }
    message.append(QByteArray(fill, '\0'));
    return message;
}

TEST(CodecMemory, FollowsTheMessageSizeWhateverItsCountsClaim) {
    struct Case {
        const char* name;
        QByteArray message;
    };
    QByteArray flatNulls;
    appendListHeader(flatNulls, 1 << 16);
    flatNulls.append(QByteArray(1 << 16, '\0'));
    QByteArray listsOfEmptyLists;
    appendListHeader(listsOfEmptyLists, 1 << 15);
    for (int i = 0; i < (1 << 15); ++i) {
        listsOfEmptyLists.append("\x0c\x00", 2);
    }
    const Case cases[] = {
        {"nested claims", nestedClaims(200, 1 << 16)},
        {"one list of nulls", flatNulls},
        {"lists of empty lists", listsOfEmptyLists},
    };
    for (const Case& c : cases) {
        // A decoded value takes some tens of bytes, and a growing vector briefly holds two copies.
        const std::size_t bound = 256 * static_cast<std::size_t>(c.message.size());
        EXPECT_LT(peakWhileDecoding(c.message), bound) << c.name;
    }
}

}  // namespace
