#include "runtime/memory/block_pool.h"
#include "runtime/memory/block_pool_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace Zurudezave::ZAV::Plugins::Lib::memory;
using probe = block_pool_probe;

namespace {

struct parcel {
    unsigned char* data;
    std::size_t len;
    std::uint64_t token;
};

// One producer, one consumer: thread i hands its blocks to thread i + 1.
struct mailbox {
    static constexpr std::size_t capacity = 64;
    std::array<parcel, capacity> items{};
    std::atomic<std::size_t> head{0}, tail{0};

    bool push(const parcel& p)
    {
        const std::size_t t = tail.load(std::memory_order_relaxed);
        if (t - head.load(std::memory_order_acquire) == capacity) return false;
        items[t % capacity] = p;
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
    bool pop(parcel& p)
    {
        const std::size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return false;
        p = items[h % capacity];
        head.store(h + 1, std::memory_order_release);
        return true;
    }
};

unsigned char pattern_byte(std::uint64_t token, std::size_t i)
{
    return static_cast<unsigned char>((token * 0x9e3779b97f4a7c15ull) >> 56) ^ static_cast<unsigned char>(i);
}

// The first word of a block holds the token of its current holder. A block
// handed out twice at once gets a second token over the first, and the first
// holder's release below then fails.
void claim(unsigned char* data, std::uint64_t token)
{
    std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(data)).store(token, std::memory_order_relaxed);
}

bool unclaim(unsigned char* data, std::uint64_t token)
{
    std::uint64_t expected = token;
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(data))
        .compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}

// The pattern covers the start and the end of the block, beyond the token.
constexpr std::size_t head_bytes = 256, tail_bytes = 64;

void fill(const parcel& p)
{
    const std::size_t head = std::min(p.len, head_bytes);
    for (std::size_t i = 8; i < head; ++i) p.data[i] = pattern_byte(p.token, i);
    for (std::size_t i = std::max(head, p.len - std::min(p.len, tail_bytes)); i < p.len; ++i)
        p.data[i] = pattern_byte(p.token, i);
}

bool intact(const parcel& p)
{
    const std::size_t head = std::min(p.len, head_bytes);
    for (std::size_t i = 8; i < head; ++i)
        if (p.data[i] != pattern_byte(p.token, i)) return false;
    for (std::size_t i = std::max(head, p.len - std::min(p.len, tail_bytes)); i < p.len; ++i)
        if (p.data[i] != pattern_byte(p.token, i)) return false;
    return true;
}

}  // namespace

TEST(block_pool_stress, threads_trade_blocks_without_sharing_one)
{
    constexpr int threads = 6;
    constexpr int rounds = 15000;
    // Packet, message and private-heap sizes, so that blocks cross the 16 KiB
    // line, miss the reuse window and go back to both heaps while others
    // allocate.
    constexpr std::size_t sizes[] = {24, 1504, 4000, 16357, 20000, 65056};

    block_pool pool;
    std::vector<mailbox> boxes(threads);
    std::atomic<int> faults{0};
    std::atomic<int> ready{0};

    auto check_and_free = [&](const parcel& p) {
        if (!unclaim(p.data, p.token) || !intact(p)) faults.fetch_add(1, std::memory_order_relaxed);
        pool.free(p.data);
    };

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            pool.add_user();
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            std::uint64_t random = 0x243f6a8885a308d3ull ^ std::uint64_t(t) << 32;
            mailbox& outbox = boxes[(t + 1) % threads];
            mailbox& inbox = boxes[t];
            for (int r = 0; r < rounds; ++r) {
                random ^= random << 13;
                random ^= random >> 7;
                random ^= random << 17;
                const std::size_t len = sizes[random % std::size(sizes)];
                const std::size_t align = (random >> 8) & 1 ? 16 : 8;
                auto* data = static_cast<unsigned char*>(pool.alloc(len, align));
                if (!data || reinterpret_cast<std::uintptr_t>(data) % align != 0 ||
                    probe::block_size(data) < len + 16) {
                    faults.fetch_add(1);
                    continue;
                }
                const parcel p{data, len, (std::uint64_t(t + 1) << 32) | std::uint64_t(r + 1)};
                claim(p.data, p.token);
                fill(p);
                if ((random >> 16) % 4 == 0 || !outbox.push(p)) check_and_free(p);  // some stay at home
                parcel in;
                if (inbox.pop(in)) check_and_free(in);
            }
            pool.remove_user();
        });
    for (auto& w : workers) w.join();

    for (mailbox& box : boxes) {
        parcel in;
        while (box.pop(in)) check_and_free(in);
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(probe::free_count(pool), threads * rounds);
    EXPECT_LE(probe::ring_occupancy(pool), block_pool::ring_size);
    pool.drain();
    EXPECT_EQ(probe::ring_occupancy(pool), 0u);
    EXPECT_EQ(probe::private_heap_blocks_in_use(pool), 0u);
}
