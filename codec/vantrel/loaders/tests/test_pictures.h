#pragma once
// Pictures for the loader tests: every plane in memory of its own whose last
// row ends where an inaccessible page begins, so that a loader reading past
// the picture (right of its last column or below its last row) faults.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/vantrel/loaders/loader_formats.h"

namespace vantrel::test {

class guarded_plane {
public:
    guarded_plane() = default;
    // rows rows of row_bytes bytes, pitch bytes apart (pitch >= row_bytes).
    guarded_plane(std::int32_t rows, std::int32_t row_bytes, std::int32_t pitch, std::mt19937& rng) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        size_ = rows > 0 ? std::size_t(rows - 1) * std::size_t(pitch) + std::size_t(row_bytes) : 0;
        map_size_ = (size_ + page - 1) / page * page + page;
        map_ = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        auto* base = static_cast<std::uint8_t*>(map_);
        mprotect(base + map_size_ - page, page, PROT_NONE);
        data_ = base + map_size_ - page - size_;
        for (std::size_t i = 0; i < size_; ++i) data_[i] = std::uint8_t(rng());
    }
    guarded_plane(const guarded_plane&) = delete;
    guarded_plane& operator=(const guarded_plane&) = delete;
    guarded_plane(guarded_plane&& o) noexcept { *this = std::move(o); }
    guarded_plane& operator=(guarded_plane&& o) noexcept {
        std::swap(map_, o.map_);
        std::swap(map_size_, o.map_size_);
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    ~guarded_plane() {
        if (map_) munmap(map_, map_size_);
    }
    std::uint8_t* data() const { return data_; }

private:
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A picture of one loader format: its planes, strides and plain accessors of
// the samples each pixel sees at the format's own sampling.
struct test_picture {
    loader_format format{};
    std::int32_t width = 0, height = 0;
    std::int32_t stride = 0, alpha_stride = 0;
    guarded_plane plane1, plane2, alpha;

    test_picture(loader_format f, std::int32_t w, std::int32_t h, std::int32_t pad, std::mt19937& rng)
        : format(f), width(w), height(h) {
        const std::int32_t pairs = (w + 1) / 2;
        std::int32_t row1 = 0;
        switch (f) {
        case loader_format::nv12: case loader_format::nv16: row1 = w; stride = 2 * pairs + pad; break;
        case loader_format::nv24: row1 = w; stride = w + pad; break;
        case loader_format::ya20: case loader_format::ya22: row1 = 2 * w; stride = 4 * pairs + pad; break;
        case loader_format::ya44: row1 = 2 * w; stride = 2 * w + pad; break;
        case loader_format::yuy2: case loader_format::uyvy: case loader_format::uyva:
            row1 = 4 * pairs; stride = row1 + pad; break;
        case loader_format::rgb24: case loader_format::bgr24: row1 = 3 * w; stride = row1 + pad; break;
        case loader_format::p216: case loader_format::p216a: row1 = 2 * w; stride = row1 + pad; break;
        default: row1 = 4 * w; stride = row1 + pad; break;
        }
        // The half-height and half-pitch chroma formats need strides that keep
        // their chroma rows apart.
        if (f == loader_format::ya20) stride = (stride + 3) & ~3;
        if (f == loader_format::ya22 || f == loader_format::nv12) stride = (stride + 1) & ~1;
        plane1 = guarded_plane(h, row1, stride, rng);
        if (has_chroma_plane(f)) {
            const bool full = f == loader_format::nv24 || f == loader_format::ya44;
            // A 16-bit chroma row holds one word per pixel: an odd width's
            // last pair has its Cb word only.
            const bool wide = f == loader_format::p216 || f == loader_format::p216a;
            const std::int32_t crow = full || wide ? 2 * w : 2 * pairs;
            const std::int32_t crows = chroma_half_height(f) ? (h + 1) / 2 : h;
            plane2 = guarded_plane(crows, crow, chroma_pitch(f, stride), rng);
        }
        if (alpha_bytes_per_column(f) != 0) {
            const std::int32_t bytes = alpha_bytes_per_column(f) / 16;
            alpha_stride = bytes * w + pad;
            alpha = guarded_plane(h, bytes * w, alpha_stride, rng);
        }
    }

    std::int64_t cp() const { return chroma_pitch(format, stride); }
    const std::uint8_t* p1(std::int32_t r) const { return plane1.data() + std::int64_t(r) * stride; }
    const std::uint8_t* p2(std::int32_t r) const { return plane2.data() + std::int64_t(r) * cp(); }
};

}  // namespace vantrel::test
