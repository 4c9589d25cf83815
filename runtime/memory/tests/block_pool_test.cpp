#include "runtime/memory/block_pool.h"
#include "runtime/memory/block_pool_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Zurudezave::ZAV::Plugins::Lib::memory;
using probe = block_pool_probe;

namespace {

// The length whose request at alignment 8 needs a block of exactly `needed`
// bytes (needed = len + align + 19).
std::size_t len_for(std::size_t needed) { return needed - 8 - 19; }

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

TEST(block_pool, freeing_null_is_not_counted)
{
    block_pool pool;
    pool.free(nullptr);
    EXPECT_EQ(probe::free_count(pool), 0);
    EXPECT_EQ(probe::ring_occupancy(pool), 0u);
}

TEST(block_pool, every_256th_free_and_a_full_ring_send_the_block_to_its_heap)
{
    // Private-heap blocks, so that every block given back to a heap shows.
    block_pool pool;
    std::vector<void*> blocks;
    for (int i = 0; i < 258; ++i) blocks.push_back(pool.alloc(len_for(20000), 8));
    ASSERT_EQ(probe::private_heap_blocks_in_use(pool), 258u);

    struct after {
        int frees;
        std::uint32_t in_ring;
        std::size_t in_heap;
    };
    const after checkpoints[] = {
        {255, 255, 258},  // the 255th goes into the ring
        {256, 255, 257},  // the 256th reaches the heap although the ring has room
        {257, 256, 257},  // the 257th fills the ring
        {258, 256, 256},  // the ring is full: the 258th reaches the heap
    };
    int freed = 0;
    for (const after& c : checkpoints) {
        while (freed < c.frees) pool.free(blocks[freed++]);
        EXPECT_EQ(probe::ring_occupancy(pool), c.in_ring) << "after " << c.frees << " frees";
        EXPECT_EQ(probe::private_heap_blocks_in_use(pool), c.in_heap) << "after " << c.frees << " frees";
    }
    EXPECT_EQ(probe::free_count(pool), 258);

    pool.drain();
    EXPECT_EQ(probe::ring_occupancy(pool), 0u);
    EXPECT_EQ(probe::private_heap_blocks_in_use(pool), 0u);
}

TEST(block_pool, reuses_a_recycled_block_only_within_needed_to_twice_needed)
{
    constexpr std::size_t n = 20000;  // needed by the request; all blocks in the private heap
    struct reuse_case {
        const char* name;
        std::vector<std::size_t> recycled;  // block sizes, oldest first
        int reused;                         // index of the block handed out, -1 for a new one
        std::size_t released;               // blocks given back to the heap on the way
    };
    const reuse_case cases[] = {
        {"exactly needed", {n}, 0, 0},
        {"exactly twice needed", {2 * n}, 0, 0},
        {"twice needed plus one, then a fit", {2 * n + 1, n + 5}, 1, 1},
        {"later blocks stay in the ring", {2 * n + 1, n, n}, 1, 1},
        {"one byte too small", {n - 1}, -1, 1},
        {"nothing fits", {n - 1, 2 * n + 1, 5 * n}, -1, 3},
    };
    for (const reuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        block_pool pool;
        std::vector<void*> starts;
        std::vector<void*> users;
        for (std::size_t size : c.recycled) {
            users.push_back(pool.alloc(len_for(size), 8));
            starts.push_back(probe::block_start(users.back()));
            ASSERT_EQ(probe::block_size(users.back()), size);
        }
        for (void* p : users) pool.free(p);
        const std::size_t held = c.recycled.size();

        void* p = pool.alloc(len_for(n), 8);
        ASSERT_NE(p, nullptr);
        if (c.reused >= 0) {
            EXPECT_EQ(probe::block_start(p), starts[c.reused]);
            // A recycled block keeps the size it was made with.
            EXPECT_EQ(probe::block_size(p), c.recycled[c.reused]);
            EXPECT_EQ(probe::private_heap_blocks_in_use(pool), held - c.released);
            EXPECT_EQ(probe::ring_occupancy(pool), held - c.released - 1);
        } else {
            EXPECT_EQ(probe::block_size(p), n);
            EXPECT_EQ(probe::private_heap_blocks_in_use(pool), held - c.released + 1);
            EXPECT_EQ(probe::ring_occupancy(pool), 0u);
        }
        std::memset(p, 0xa5, len_for(n));
        pool.free(p);
    }
}

TEST(block_pool, makes_the_private_heap_on_the_first_block_of_16_kib)
{
    block_pool pool;
    void* small = pool.alloc(len_for(16383), 8);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(probe::block_size(small), 16383u);
    EXPECT_FALSE(probe::private_heap_created(pool));

    void* large = pool.alloc(len_for(16384), 8);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(probe::private_heap_created(pool));
    EXPECT_EQ(probe::private_heap_blocks_in_use(pool), 1u);

    // Each block goes back to the heap it came from, chosen by its size header.
    pool.free(small);
    pool.free(large);
    pool.drain();
    EXPECT_EQ(probe::private_heap_blocks_in_use(pool), 0u);
}

TEST(block_pool, lays_out_blocks_with_size_header_and_start_pointer)
{
    struct layout_case {
        std::size_t len, align, block_size;
    };
    const layout_case cases[] = {
        {0, 8, 27}, {0, 16, 35}, {1, 1, 21}, {5, 2, 26}, {100, 4, 123}, {1504, 16, 1539}, {3, 64, 86}, {10, 4096, 4125},
    };
    block_pool pool;
    for (const layout_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "len " << c.len << " align " << c.align);
        auto* p = static_cast<unsigned char*>(pool.alloc(c.len, c.align));
        ASSERT_NE(p, nullptr);
        void* start = probe::block_start(p);
        EXPECT_EQ(address(p) % c.align, 0u);
        EXPECT_GE(address(p) - address(start), 16u);
        EXPECT_EQ(probe::block_size(p), c.block_size);
        EXPECT_LE(address(p) + c.len, address(start) + c.block_size);
        std::memset(p, 0x3c, c.len);  // the sanitizer build checks the bounds
        pool.free(p);
        pool.drain();
    }
}

TEST(block_pool, refuses_requests_whose_size_cannot_be_formed)
{
    struct bad_case {
        std::size_t len, align;
    };
    const bad_case cases[] = {
        {SIZE_MAX, 8},       // len + 8 wraps: the block would be tiny
        {SIZE_MAX - 7, 8},   // len + 8 wraps to 0
        {SIZE_MAX - 26, 8},  // the whole sum wraps to 0
        {SIZE_MAX - 19, 1},
        {16, 0},
        {16, 3},
        {16, 24},
    };
    block_pool pool;
    for (const bad_case& c : cases) EXPECT_EQ(pool.alloc(c.len, c.align), nullptr) << c.len << " at " << c.align;
    EXPECT_FALSE(probe::private_heap_created(pool));
}

TEST(block_pool, last_user_leaving_drains_and_the_pool_serves_on)
{
    block_pool pool;
    pool.add_user();
    pool.add_user();
    std::vector<void*> blocks;
    for (std::size_t len : {24, 1504, 8000, 32768, 65056}) blocks.push_back(pool.alloc(len, 8));
    for (void* p : blocks) pool.free(p);
    ASSERT_EQ(probe::ring_occupancy(pool), 5u);
    ASSERT_EQ(probe::private_heap_blocks_in_use(pool), 2u);

    pool.remove_user();
    EXPECT_EQ(probe::ring_occupancy(pool), 5u);
    pool.remove_user();
    EXPECT_EQ(probe::users(pool), 0);
    EXPECT_EQ(probe::ring_occupancy(pool), 0u);
    EXPECT_EQ(probe::private_heap_blocks_in_use(pool), 0u);

    void* again = pool.alloc(32768, 8);
    ASSERT_NE(again, nullptr);
    pool.free(again);
    EXPECT_EQ(probe::ring_occupancy(pool), 1u);
}
