#pragma once
// A queue of byte copies between pairs of ranges (GPU pools or CPU memory),
// carried out a little at a time: each call copies at most a budget of bytes and
// remembers how far it got, so a large transfer spreads over many calls.
// Each pair copies only as much as both of its ranges hold. The queue holds
// where the ranges are, not their memory, which must outlive its work.
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/memory_pool.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace Kelvo::OpenGL {

class array_all;

namespace memory {

class KELVO_OPENGL_API upload {
public:
    using copy = std::pair<pool_subrect, pool_subrect>;  // source, destination

    upload() = default;
    explicit upload(const copy& pair);
    explicit upload(const std::vector<copy>& pairs);
    // Every level of the source into the same level of the destination, as
    // far as the destination has levels and each level holds.
    upload(const array_all& source, array_all& destination);

    // Copies at most `budget` bytes; returns what is left of the budget
    // when the queue runs empty, else 0.
    std::uint64_t operator()(std::uint64_t budget);
    // True when every copy is done.
    explicit operator bool() const { return m_queue.empty(); }
    std::size_t pending() const { return m_queue.size(); }

private:
    // Where a range is; kept apart from pool_subrect, whose assignment copies bytes.
    struct place {
        pool* parent = nullptr;
        std::uint64_t offset = 0;
    };
    struct job {
        place source, destination;
        std::uint64_t size = 0;
    };
    void add(const pool_subrect& source, const pool_subrect& destination);

    std::deque<job> m_queue;
    std::uint64_t m_progress = 0;
};

}  // namespace memory
}  // namespace Kelvo::OpenGL
