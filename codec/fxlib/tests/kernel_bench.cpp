/*
 * Builds the planes on which one kernel case is timed at one size. Each shape in the case gets a
 * block of its own, sources filled by the case's fill function or with random bytes, destinations
 * cleared to zero. The plane views are bare pointers into blocks owned by the picture's shared
 * pointers, so they stay valid only while the picture or a copy of its storage lives.
 */
#include "codec/fxlib/tests/kernel_bench.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fxlib_test {

namespace {

std::shared_ptr<uint8_t> allocate(size_t size)
{
    // A plane with no bytes still gets a one-byte block and so a real pointer. The deleter must
    // name the same alignment as the allocation.
    return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(::operator new[](std::max<size_t>(size, 1),
                                                                         std::align_val_t(64))),
                                    [](uint8_t* p) { ::operator delete[](p, std::align_val_t(64)); });
}

plane make(const plane_shape& shape, int width, int height, std::vector<std::shared_ptr<uint8_t>>& storage,
           size_t& size)
{
    const int row_bytes = std::max(0, shape.row_bytes(width));
    const int rows = std::max(0, shape.rows(height));
    size = size_t(row_bytes) * size_t(rows);
    storage.push_back(allocate(size));
    return plane{storage.back().get(), row_bytes};
}

}  // namespace

bench_picture make_bench_picture(const kernel_case& c, int width, int height)
{
    bench_picture p;
    for (size_t i = 0; i < c.sources.size(); ++i) {
        size_t size = 0;
        p.sources.push_back(make(c.sources[i], width, height, p.storage, size));
        if (c.fill) c.fill(i, p.sources.back().data, size, uint32_t(i + 1));
        else fill_random(p.sources.back().data, size, uint32_t(i + 1));
    }
    for (const plane_shape& shape : c.destinations) {
        size_t size = 0;
        p.destinations.push_back(make(shape, width, height, p.storage, size));
        std::memset(p.destinations.back().data, 0, size);
        p.destination_bytes += size;
    }
    return p;
}

}  // namespace fxlib_test
