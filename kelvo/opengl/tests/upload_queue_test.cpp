// The upload queue: budgets spread copies over calls, and no pair copies
// more than both of its ranges hold.
#include "kelvo/opengl/upload_queue.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/memory_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Kelvo::OpenGL::memory {
namespace {

std::vector<unsigned char> counting(std::size_t n, int seed) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + std::size_t(seed));
    return v;
}

TEST(UploadQueue, BudgetsSpreadTheCopiesOverCalls) {
    const std::vector<unsigned char> a = counting(1000, 1), b = counting(500, 2);
    std::vector<unsigned char> da(1000, 0), db(500, 0);
    upload q(std::vector<upload::copy>{{pool_subrect(a.data(), 1000), pool_subrect(da.data(), 1000)},
                                       {pool_subrect(b.data(), 500), pool_subrect(db.data(), 500)}});
    EXPECT_FALSE(q);
    EXPECT_EQ(q(0), 0u);  // nothing moves
    EXPECT_EQ(da[1], 0);
    EXPECT_EQ(q(1200), 0u);
    EXPECT_EQ(da, a);
    EXPECT_EQ(std::memcmp(db.data(), b.data(), 200), 0);
    EXPECT_EQ(db[200], 0);
    EXPECT_EQ(q.pending(), 1u);
    EXPECT_EQ(q(1000), 700u);
    EXPECT_EQ(db, b);
    EXPECT_TRUE(q);
    EXPECT_EQ(q(5), 5u);

    // An empty source is dropped by the next call without a copy.
    upload empty(upload::copy{pool_subrect(a.data(), 0), pool_subrect(da.data(), 10)});
    EXPECT_EQ(empty(3), 3u);
    EXPECT_TRUE(empty);
}

// A destination shorter than its source takes only what it holds.
TEST(UploadQueue, ShortDestinationsAreNotOverrun) {
    const std::vector<unsigned char> a = counting(100, 3);
    std::vector<unsigned char> d(48, 0xA5);
    upload q(upload::copy{pool_subrect(a.data(), 100), pool_subrect(d.data(), 40)});
    EXPECT_EQ(q(1000), 960u);
    EXPECT_EQ(std::memcmp(d.data(), a.data(), 40), 0);
    for (int i = 40; i < 48; ++i) EXPECT_EQ(d[std::size_t(i)], 0xA5);
}

// Every level of one image into another, level 0 first; a destination with
// fewer or smaller levels gets only those, with the bytes after them kept.
TEST(UploadQueue, ImagesLevelByLevel) {
    array_all source(69, 13, 7, 1, 3, 0);
    for (int l = 0; l < 3; ++l)
        for (std::uint64_t i = 0; i < source.size_in_bytes(l); ++i) source(0, 0, 0, l)[i] = static_cast<unsigned char>(i + 1 + l);
    array_all same(69, 13, 7, 1, 3, 0);
    upload q(source, same);
    EXPECT_EQ(q.pending(), 3u);
    while (!q) q(50);
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(std::memcmp(same(0, 0, 0, l), source(0, 0, 0, l), std::size_t(source.size_in_bytes(l))), 0);

    array_all small(69, 5, 3, 1, 2, 16);
    for (int l = 0; l < 2; ++l) std::memset(small(0, 0, 0, l), 0xA5, std::size_t(small.size_in_bytes(l) + 16));
    upload to_small(source, small);
    EXPECT_EQ(to_small.pending(), 2u);
    EXPECT_EQ(to_small(1u << 20), (1u << 20) - std::uint64_t(small.size_in_bytes(0) + small.size_in_bytes(1)));
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(std::memcmp(small(0, 0, 0, l), source(0, 0, 0, l), std::size_t(small.size_in_bytes(l))), 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(small(0, 0, 0, l)[small.size_in_bytes(l) + std::uint64_t(i)], 0xA5);
    }
    array_all none;
    EXPECT_TRUE(upload(none, small));

    // Into GPU memory and back out of it.
    pixel::upload up;
    array_all pooled(up, 69, 13, 7, 1, 3, 0), back(69, 13, 7, 1, 3, 0);
    upload in(source, pooled);
    while (!in) in(64);
    upload out(pooled, back);
    while (!out) out(100);
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(std::memcmp(back(0, 0, 0, l), source(0, 0, 0, l), std::size_t(source.size_in_bytes(l))), 0);
}

}  // namespace
}  // namespace Kelvo::OpenGL::memory
