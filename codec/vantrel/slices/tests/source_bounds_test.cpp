// The encoder reads only the source's own samples: every line of every plane
// ends where an inaccessible page begins, and the page after the last line
// is inaccessible too, so a read past a line's end or below the picture
// faults the test.
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// `lines` lines of `bytes` bytes, each ending at the end of its own page
// with an inaccessible page after it.
class guarded_plane {
public:
    guarded_plane(std::int32_t lines, std::int32_t bytes, std::uint32_t seed)
        : page_(std::size_t(sysconf(_SC_PAGESIZE))), size_(page_ * (2 * std::size_t(lines) + 1))
    {
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<std::uint8_t*>(p);
        std::mt19937 rng(seed);
        for (std::int32_t y = 0; y < lines; ++y) {
            std::uint8_t* page = base_ + 2 * page_ * std::size_t(y);
            mprotect(page, page_, PROT_READ | PROT_WRITE);
            for (std::size_t i = page_ - std::size_t(bytes); i < page_; ++i) page[i] = std::uint8_t(rng());
        }
        first_ = base_ + page_ - std::size_t(bytes);
    }
    ~guarded_plane()
    {
        if (base_) munmap(base_, size_);
    }
    guarded_plane(const guarded_plane&) = delete;
    guarded_plane& operator=(const guarded_plane&) = delete;

    std::uint8_t* first() const { return first_; }
    std::int32_t stride() const { return std::int32_t(2 * page_); }

private:
    std::size_t page_;
    std::size_t size_;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* first_ = nullptr;
};

TEST(source_bounds, the_byte_after_a_line_faults)
{
    guarded_plane plane(2, 30, 1);
    ASSERT_NE(plane.first(), nullptr);
    const volatile std::uint8_t* p = plane.first();
    EXPECT_EQ(p[29], p[29]);
    EXPECT_DEATH((void)p[30], "");
    EXPECT_DEATH((void)p[plane.stride() + 30], "");
}

TEST(source_bounds, odd_sizes_read_nothing_past_a_line_or_below_the_picture)
{
    register_slice_encoders();
    const color_space inputs[] = {csUYVY, csYUY2, csUYVA, csP216, csP216A};
    const char* fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 33}};
    for (const color_space space : inputs)
        for (const auto size : sizes) {
            const std::int32_t w = size.w, h = size.h;
            const bool packed = space == csUYVY || space == csYUY2 || space == csUYVA;
            // Packed lines hold whole pixel pairs; 16-bit lines one word a
            // pixel, an odd width's last chroma pair holding its Cb alone.
            const std::int32_t line0 = packed ? 4 * ((w + 1) / 2) : 2 * w;
            guarded_plane plane0(h, line0, 1);
            guarded_plane plane1(space == csP216A ? 2 * h : space == csP216 ? h : 0, 2 * w, 2);
            guarded_plane alpha(space == csUYVA ? h : 0, w, 3);
            ASSERT_NE(plane0.first(), nullptr);
            // P216's chroma plane shares the luma plane's stride.
            const encode_planes planes{plane0.first(), packed ? nullptr : plane1.first(),
                                       space == csUYVA ? alpha.first() : nullptr, plane0.stride(), alpha.stride()};
            const auto& format = *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                                               [&](const testing::input_format& f) { return f.space == space; });
            for (const char* fourcc : fourccs) {
                if (!testing::takes_input(fourcc[3] % 2 == 1, space)) continue;
                SCOPED_TRACE(std::string(fourcc) + " from " + format.name + " at " + std::to_string(w) + "x" +
                             std::to_string(h));
                std::vector<std::uint8_t> out(std::size_t(w + 16) * (h + 16) * 16 + 4096);
                // Slice-set frames progressive and interlaced, a row frame, and a
                // field pair of row frames, every other line from the field's first.
                for (const int form : {0, 1, 2, 3}) {
                    codec_context c;
                    c.set_fourcc(make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
                    c.set_quality(90);
                    ASSERT_EQ(c.setup_encoder(testing::header_of(format, w, h), form == 0 || form == 2, 0), 0);
                    c.parallel_encode = false;
                    if (form == 3) {
                        for (const int f : {0, 1}) {
                            const encode_planes field{planes.plane0 + f * planes.stride0,
                                                      planes.plane1 ? planes.plane1 + f * planes.stride0 : nullptr,
                                                      planes.alpha ? planes.alpha + f * planes.alpha_stride : nullptr,
                                                      2 * planes.stride0, 2 * planes.alpha_stride};
                            EXPECT_GT(c.encode_row_frame(out, field, f == 1), 0) << "row field " << f;
                        }
                        continue;
                    }
                    const std::int64_t n = form == 0   ? c.encode_progressive_frame(out, planes)
                                           : form == 1 ? c.encode_interlaced_frame(out, planes)
                                                       : c.encode_row_frame(out, planes, false);
                    EXPECT_GT(n, 0) << "form " << form;
                }
            }
        }
}

}  // namespace
}  // namespace vantrel
