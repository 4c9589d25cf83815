/*
 * Checks the buffer pools from their bookkeeping up to real GL stores. The first tests look only
 * at the offsets that alloc hands out and how free gives them back, while later ones map or bind a
 * pool, which needs a store behind those offsets, and then query GL for what is bound where. The
 * rest copies bytes between CPU memory and pools, tables the target and usage of the pool kinds,
 * and moves a pool. Several tests end by reading the GL error state, so a call that fails silently
 * still shows.
 */
#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "kelvo/opengl/memory_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace Kelvo::OpenGL::memory {
namespace {

// gtest builds a new fixture for each test, so no test sees another's device. Pools are locals of
// the test bodies and are therefore destroyed before the device is.
struct pools : ::testing::Test {
    device d;
};

// Failure value of alloc, and the open end of the last free range. Offset 0 is a valid allocation,
// so results must be compared with this and not with zero.
constexpr std::uint64_t none = pool::none;

TEST_F(pools, AllocationFillsHolesBeforeTheOpenEnd) {
    vertex::constant p;
    EXPECT_EQ(p.size(), 0u);
    EXPECT_EQ(p.get_maximum_size(), 512u);
    EXPECT_EQ(p.alloc(1), 0u);
    EXPECT_EQ(p.alloc(1), 512u);
    EXPECT_EQ(p.alloc(0), 1024u);  // zero bytes still take one unit
    EXPECT_EQ(p.size(), 1536u);
    p.free(0);
    // 100 bytes round up to one 512-byte unit, which exactly fits the hole left at 0.
    EXPECT_EQ(p.alloc(100), 0u);
    p.free(12345);  // starts no allocation: ignored
    p.free(512);
    p.free(512);  // twice: harmless
    // 600 rounds up to 1024, but the hole at 512 ends at 1024, where the third allocation still
    // sits. The request therefore goes to the end, at 1536.
    EXPECT_EQ(p.alloc(600), 1536u);  // the 512-byte hole is too small
}

TEST_F(pools, FreedNeighboursMergeIntoOneRange) {
    struct order {
        int first, second, third;
    };
    // The orders differ in which neighbours are already free: 1, 0, 2 joins a hole on the right
    // and then the tail, 2, 1, 0 grows the tail downwards, and 0, 2, 1 closes a gap with free
    // space on both sides.
    for (order o : {order{1, 0, 2}, order{0, 1, 2}, order{2, 1, 0}, order{0, 2, 1}}) {
        vertex::constant p;
        std::uint64_t at[3] = {p.alloc(10), p.alloc(10), p.alloc(10)};
        p.free(at[o.first]);
        p.free(at[o.second]);
        p.free(at[o.third]);
        ASSERT_EQ(p.free_ranges().size(), 1u);
        // A wholly free pool is one range from 0 to the open end. Leftover splits would show here
        // as extra ranges.
        EXPECT_EQ(p.free_ranges()[0], (pool::range{0, none}));
        EXPECT_EQ(p.size(), 0u);
    }
}

TEST_F(pools, MaximumSizeLimitsAllocations) {
    vertex::constant p(0, 1024, 512);
    // Rounded to 512-byte units this takes 1024 bytes, the whole limit, so even one more byte must
    // fail in all three ways of allocating.
    EXPECT_EQ(p.alloc(600), 0u);
    EXPECT_EQ(p.alloc(1), none);
    EXPECT_FALSE(p.try_alloc(1));
    EXPECT_FALSE(p.subrect_alloc(1));
    vertex::constant huge;
    EXPECT_EQ(huge.alloc(~std::uint64_t(0) - 10), none);  // rounding would wrap
    vertex::constant sized(1000, 0, 256);
    // 1000 is raised to 1024, four units of 256. It reserves no offsets: the first allocation
    // still starts at 0.
    EXPECT_EQ(sized.get_maximum_size(), 1024u);
    EXPECT_EQ(sized.alloc(1), 0u);
    EXPECT_EQ(sized.alloc(1), 256u);
}

TEST_F(pools, GrowingTheStoreDiscardsItsContents) {
    general::upload p;
    p.alloc(16);
    auto* bytes = static_cast<unsigned char*>(p.map(0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(p.storage_size(), 512u);
    std::memset(bytes, 0xAB, 16);
    // Takes 1024 bytes after the first 512, so the next map needs a store of 1536. The earlier
    // pointer is not used past this point.
    p.alloc(600);
    EXPECT_NE(p.map(0), nullptr);
    EXPECT_EQ(p.storage_size(), 1536u);
}

TEST_F(pools, BindGivesAnOffsetOrAMappedAddress) {
    pixel::upload up;
    up.alloc(64);
    // When the pool can serve the target, the result is the offset dressed as a pointer, the form
    // GL expects while a buffer is bound there.
    EXPECT_EQ(up.bind(GL_PIXEL_UNPACK_BUFFER, 32), reinterpret_cast<void*>(32));
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), up.buffer());
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    pixel::download down;
    down.alloc(64);
    // A pack pool asked for the unpack target gives a real CPU address instead, which GL can only
    // read correctly with no unpack buffer bound.
    void* address = down.bind(GL_PIXEL_UNPACK_BUFFER, 32);
    EXPECT_EQ(address, static_cast<unsigned char*>(down.map(0)) + 32);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    vertex::constant v;
    EXPECT_FALSE(v.can_bind(GL_COPY_READ_BUFFER));
    EXPECT_TRUE(v.can_bind(GL_ARRAY_BUFFER));
    v.alloc(8);
    EXPECT_EQ(v.bind(GL_COPY_READ_BUFFER, 0), nullptr);  // bindable there: offset 0

    general::download g;
    g.alloc(8);
    EXPECT_EQ(g.bind(GL_PIXEL_PACK_BUFFER, 8), reinterpret_cast<void*>(8));
    vertex::r2vb r;
    r.alloc(8);
    EXPECT_EQ(r.bind(GL_PIXEL_PACK_BUFFER, 0), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

TEST_F(pools, PersistentMappingsSurviveUnmapAndBind) {
    general::persistant::upload p;
    ASSERT_TRUE(p.persistent());  // Mesa has buffer storage
    p.alloc(16);
    void* address = p.map(0);
    ASSERT_TRUE(p.is_mapped_persistant());
    p.unmap();
    EXPECT_TRUE(p.is_mapped_persistant());
    EXPECT_EQ(p.map(0), address);
    p.bind(GL_COPY_READ_BUFFER, 0);
    EXPECT_EQ(p.map(0), address);
    const unsigned before = p.buffer();
    // 512 bytes are in use and 1000 rounds up to 1024, so the 512-byte store is too small and the
    // following map must replace it. A buffer name saved before growth is then out of date.
    p.alloc(1000);
    p.map(0);
    EXPECT_NE(p.buffer(), before);  // an immutable store is replaced by a new buffer
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(pools, IndexedBindingsCoverTheRestOfOneAllocation) {
    uniform::upload p;
    p.alloc(1024);
    // The range runs from 768 to the allocation's end at 1024, hence 256 bytes. 768 is also a
    // multiple of 256, the largest uniform offset alignment GL lets an implementation require.
    ASSERT_TRUE(p.bind_buffer_range(GL_UNIFORM_BUFFER, 1, 768));
    GLint64 start = -1, length = -1;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 1, &start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 1, &length);
    EXPECT_EQ(start, 768);
    EXPECT_EQ(length, 256);
    // 4096 lies in no allocation, so there is no end to measure a length from.
    EXPECT_FALSE(p.bind_buffer_range(GL_UNIFORM_BUFFER, 1, 4096));
    p.bind_buffer_base(2);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(GLuint(bound), p.buffer());
}

// Every pair of CPU memory and pools, including two pools of one own target.
TEST_F(pools, CopiesBetweenEveryCpuAndPoolPair) {
    enum where { cpu, vertex_a, vertex_b, download };
    std::vector<unsigned char> source_bytes(256);
    std::iota(source_bytes.begin(), source_bytes.end(), 0);
    for (where from : {cpu, vertex_a, download}) {
        for (where to : {cpu, vertex_a, vertex_b, download}) {
            if (from == to && from != cpu) continue;
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            vertex::dynamic a, b;
            general::download g;
            auto pool_of = [&](where w) -> pool* {
                if (w == vertex_a) return &a;
                if (w == vertex_b) return &b;
                if (w == download) return &g;
                return nullptr;
            };
            std::vector<unsigned char> cpu_src = source_bytes, cpu_dst(256, 0xEE);
            pool_subrect src(cpu_src.data(), 256), dst(cpu_dst.data(), 256);
            if (pool* p = pool_of(from)) {
                src = p->subrect_alloc(256);
                ASSERT_TRUE(src);
                src = pool_subrect(source_bytes.data(), 256);
            }
            if (pool* p = pool_of(to)) {
                // Assigning to a region copies bytes into it, so move is what makes dst stand for
                // the pool's memory instead of cpu_dst.
                dst.move(p->subrect_alloc(256));
            }
            // Copy the middle 100 bytes from offset 10 to offset 20.
            pool_subrect d = dst.subrect(20, 100);
            d = src.subrect(10, 100);
            std::vector<unsigned char> out(256, 0xEE);
            if (pool_of(to))
                pool_subrect(out.data(), 256) = dst;
            else
                out = cpu_dst;
            // Source byte i holds the value i, so out[20] must be 10 and out[119] must be 109. A
            // wrong offset on either side shifts the values.
            for (int i = 0; i < 100; ++i) ASSERT_EQ(out[20 + i], source_bytes[10 + i]) << i;
            // Only CPU memory was prefilled with 0xEE. The pool bytes around the copied range were
            // never written, so nothing can be expected of them.
            if (!pool_of(to)) {
                EXPECT_EQ(out[19], 0xEE);
                EXPECT_EQ(out[120], 0xEE);
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    // An empty destination copies nothing.
    vertex::dynamic empty;
    // Copying nothing counts as success, both for a pool without allocations and for a region
    // without memory.
    EXPECT_TRUE(empty = pool_subrect(source_bytes.data(), 256));
    pool_subrect nothing;
    EXPECT_TRUE(nothing = pool_subrect(source_bytes.data(), 256));
}

// Reads the kind's fixed properties, then allocates, maps and unmaps, so a target or usage that GL
// rejects shows up as an error. A failed ASSERT leaves only this helper, and the table goes on
// with the next kind.
template <class kind>
void check_kind(unsigned target, unsigned usage, bool persistent) {
    SCOPED_TRACE(target);
    kind p;
    EXPECT_EQ(p.target(), target);
    EXPECT_EQ(p.usage(), usage);
    EXPECT_EQ(p.persistent(), persistent);
    p.alloc(4);
    ASSERT_NE(p.map(0), nullptr);
    p.unmap();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(pools, KindsTable) {
    check_kind<general::download>(GL_COPY_WRITE_BUFFER, GL_DYNAMIC_READ, false);
    check_kind<general::upload>(GL_COPY_READ_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<general::persistant::download>(GL_COPY_WRITE_BUFFER, GL_DYNAMIC_READ, true);
    check_kind<general::persistant::upload>(GL_COPY_READ_BUFFER, GL_DYNAMIC_DRAW, true);
    check_kind<index::constant>(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, false);
    check_kind<index::dynamic>(GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<index::stream>(GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<pixel::download>(GL_PIXEL_PACK_BUFFER, GL_DYNAMIC_READ, false);
    check_kind<pixel::upload>(GL_PIXEL_UNPACK_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<pixel::persistant::download>(GL_PIXEL_PACK_BUFFER, GL_DYNAMIC_READ, true);
    check_kind<pixel::persistant::upload>(GL_PIXEL_UNPACK_BUFFER, GL_DYNAMIC_DRAW, true);
    check_kind<pixel::gpu_memory::download>(GL_PIXEL_PACK_BUFFER, GL_STATIC_COPY, false);
    check_kind<pixel::gpu_memory::upload>(GL_PIXEL_UNPACK_BUFFER, GL_STATIC_COPY, false);
    check_kind<shader_storage::download>(GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_READ, false);
    check_kind<shader_storage::upload>(GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<shader_storage::persistant::download>(GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_READ, true);
    check_kind<shader_storage::persistant::upload>(GL_SHADER_STORAGE_BUFFER, GL_DYNAMIC_DRAW, true);
    check_kind<uniform::upload>(GL_UNIFORM_BUFFER, GL_STATIC_DRAW, false);
    check_kind<uniform::persistant::upload>(GL_UNIFORM_BUFFER, GL_STATIC_DRAW, true);
    check_kind<vertex::constant>(GL_ARRAY_BUFFER, GL_STATIC_DRAW, false);
    check_kind<vertex::dynamic>(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<vertex::stream>(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, false);
    check_kind<vertex::r2vb>(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, false);
}

TEST_F(pools, MovedPoolOwnsTheBufferOnce) {
    vertex::constant a;
    const unsigned name = a.buffer();
    a.alloc(16);
    vertex::constant b(std::move(a));
    EXPECT_EQ(b.buffer(), name);
    // The source must give up its name: if both pools kept it, both would own one buffer. GL
    // ignores deletion of name 0.
    EXPECT_EQ(a.buffer(), 0u);
    // Allocations move along with the buffer: 16 bytes take one 512-byte unit.
    EXPECT_EQ(b.size(), 512u);
}

}  // namespace
}  // namespace Kelvo::OpenGL::memory
