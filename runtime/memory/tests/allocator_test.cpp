/*
 * Checks that containers and shared pointers draw their memory from a block pool through the
 * allocator, and who owns that pool after a copy, a rebind or a move. The probe shows the pool's
 * side: how many frees it saw and which blocks wait in its ring.
 */
#include "runtime/memory/allocator.h"
#include "runtime/memory/block_pool_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

using namespace Zurudezave::ZAV::Plugins::Lib::memory;
using probe = block_pool_probe;

namespace {

struct packet_record {
    std::uint64_t header;
    unsigned char payload[65000];
};

}  // namespace

TEST(memory_allocator, shared_pointer_puts_control_block_and_object_in_one_block)
{
    block_pool pool;
    const allocator<packet_record> alloc(pool);
    auto record = std::allocate_shared<packet_record>(alloc);
    record->payload[64999] = 7;
    const auto object = reinterpret_cast<std::uintptr_t>(record.get());
    record.reset();

    // A single free shows that object and control block shared one allocation; separate ones would
    // count 2.
    EXPECT_EQ(probe::free_count(pool), 1);
    const std::vector<void*> ring = probe::ring_blocks(pool);
    ASSERT_EQ(ring.size(), 1u);
    const auto start = reinterpret_cast<std::uintptr_t>(ring[0]);
    // The block waits in the ring and is still allocated, so its size header can be read.
    const std::uint64_t size = *static_cast<const std::uint64_t*>(ring[0]);
    EXPECT_GT(object, start);
    EXPECT_LE(object + sizeof(packet_record), start + size);
    EXPECT_GT(size, sizeof(packet_record) + 16);  // the control block is in there too
}

TEST(memory_allocator, owner_keeps_its_pool_and_copies_only_use_it)
{
    allocator<int> owner;
    ASSERT_TRUE(owner.owns_pool());
    const allocator<int> copy(owner);
    const allocator<double> rebound(owner);
    EXPECT_FALSE(copy.owns_pool());
    EXPECT_FALSE(rebound.owns_pool());
    EXPECT_EQ(copy.pool(), owner.pool());
    EXPECT_TRUE(rebound == owner);
    // The temporary makes a pool of its own, and equality compares pools.
    EXPECT_FALSE(allocator<int>() == owner);

    {
        std::vector<int, allocator<int>> values(copy);
        // Each time the vector outgrows its buffer, the old one is freed into the pool.
        for (int i = 0; i < 1000; ++i) values.push_back(i);
    }
    EXPECT_GT(probe::free_count(*owner.pool()), 0);

    allocator<int> taker(std::move(owner));
    EXPECT_TRUE(taker.owns_pool());
    EXPECT_FALSE(owner.owns_pool());
}

TEST(memory_allocator, moving_a_container_carries_its_pool_along)
{
    // The vector's default allocator owns a pool; a move must hand that pool
    // on, or the moved-to vector would live in a destroyed pool.
    auto source = std::make_unique<std::vector<int, allocator<int>>>();
    for (int i = 0; i < 1000; ++i) source->push_back(i);
    std::vector<int, allocator<int>> moved(std::move(*source));
    source.reset();
    // Grows past the moved buffer's capacity, so the vector allocates from the pool and frees into
    // it after the source is gone.
    for (int i = 1000; i < 5000; ++i) moved.push_back(i);
    EXPECT_EQ(moved[999], 999);
    EXPECT_EQ(moved.back(), 4999);
}

TEST(memory_allocator, throws_when_the_pool_refuses)
{
    block_pool pool;
    allocator<std::uint64_t> alloc(pool);
    // This many 8-byte elements make 2^64 bytes, one more than SIZE_MAX, so the allocator throws
    // before it asks the pool.
    EXPECT_THROW((void)alloc.allocate(SIZE_MAX / 8 + 1), std::bad_array_new_length);
    // The product fits here, at 2^64 - 8 bytes, but the pool's extra 27 do not, so alloc returns
    // null.
    EXPECT_THROW((void)alloc.allocate(SIZE_MAX / 8), std::bad_alloc);  // the block size would wrap
}
