// The re-layout kernels, run thread by thread over the grid the decoder
// launches, on sizes whose last block reaches past the picture.
#include "codec/codecs/nvidia/nvdec_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV::Codecs::details;
using platform::cuda::cu_device_ptr;

namespace {

// Plain host buffers play the part of device memory: their addresses are passed as device
// pointers, and the kernels found by name are called as ordinary functions. Each test fills luma
// and chroma with a byte pattern, runs a kernel over the whole grid and recomputes every visible
// sample from the source. The destinations are allocated with exactly the rows the picture needs,
// so the kernels have to clip their blocks at the bottom edge.
cu_device_ptr address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A grid block is 32 x 32 threads and a thread covers two rows, so small pictures are run with
// many threads that lie wholly outside them. A 13 x 7 picture needs 2 x 4 threads, yet at least 32
// x 32 are called, and the surplus ones must write nothing.
void run(const char* name, std::int32_t w, std::int32_t h, int pixels_per_thread, void** params)
{
    const auto kernel = find_nvdec_kernel(name);
    ASSERT_NE(kernel, nullptr);
    for (std::uint32_t y = 0; y < nvdec_grid_size(h, 2) * 32; ++y)
        for (std::uint32_t x = 0; x < nvdec_grid_size(w, pixels_per_thread) * 32; ++x) kernel(x, y, params);
}

TEST(nvdec_kernels, nv12_becomes_uyvy_by_repeating_chroma_rows)
{
    // The sizes are one that fits whole 8 x 2 blocks, one odd in both directions, and a single
    // row, where the second row of a block does not exist.
    for (const auto& [w, h] : {std::pair{16, 4}, std::pair{13, 7}, std::pair{8, 1}}) {
        const unsigned pitch = 32;  // the surface is wider than its last block
        std::vector<std::uint8_t> luma(pitch * h), chroma(pitch * ((h + 1) / 2));
        for (std::size_t i = 0; i < luma.size(); ++i) luma[i] = std::uint8_t(i * 7 + 1);
        for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = std::uint8_t(i * 5 + 3);
        // The pitch is rounded up to whole 8-pixel blocks: 13 pixels give 2 x 16 = 32 bytes, of
        // which 26 are visible.
        const unsigned out_pitch = unsigned((w + 7) / 8 * 16);
        std::vector<std::uint8_t> out(std::size_t(out_pitch) * h, 0xEE);  // exactly h rows
        cu_device_ptr l = address(luma.data()), c = address(chroma.data()), d = address(out.data());
        std::int32_t width = w, height = h;
        unsigned source_pitch = pitch, destination_pitch = out_pitch;
        // The kernel receives addresses of its arguments, so their order and types have to match
        // what it reads.
        void* params[] = {&l, &c, &source_pitch, &d, &destination_pitch, &width, &height};
        run(uyvy_kernel_name, w, h, 8, params);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* px = &out[std::size_t(y) * out_pitch + 2 * x];
                // Points at the Cb of the pair that x belongs to, and cc[x & 1] then picks Cb or
                // Cr. For x = 5, y = 3 the pair starts at byte 4 of chroma row 1, and Cr is
                // compared.
                const std::uint8_t* cc = &chroma[std::size_t(y / 2) * pitch + (x & ~1)];
                ASSERT_EQ(px[0], cc[x & 1]) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(px[1], luma[std::size_t(y) * pitch + x]);
            }
    }
}

TEST(nvdec_kernels, p016_becomes_p216_samples_unchanged)
{
    for (const auto& [w, h] : {std::pair{8, 4}, std::pair{5, 3}}) {
        const unsigned pitch = 32;
        std::vector<std::uint8_t> luma(pitch * h), chroma(pitch * ((h + 1) / 2));
        for (std::size_t i = 0; i < luma.size(); ++i) luma[i] = std::uint8_t(i * 11 + 2);
        for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = std::uint8_t(i * 3 + 9);
        // Whole two-pixel blocks again: 5 pixels give 3 x 4 = 12 bytes, while the comparisons
        // below look at the 10 visible ones.
        const unsigned out_pitch = unsigned((w + 1) / 2 * 4);
        // Luma directly above chroma, as the decoder lays out deep pictures:
        // an odd height must not let the luma's last block spill into chroma.
        std::vector<std::uint8_t> out(std::size_t(out_pitch) * 2 * h, 0xEE);
        cu_device_ptr l = address(luma.data()), c = address(chroma.data()), d = address(out.data()),
                      dc = address(out.data() + std::size_t(out_pitch) * h);
        std::int32_t width = w, height = h;
        unsigned source_pitch = pitch, destination_pitch = out_pitch;
        void* params[] = {&l, &c, &source_pitch, &d, &dc, &destination_pitch, &width, &height};
        run(p216_kernel_name, w, h, 2, params);
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(0, std::memcmp(&out[std::size_t(y) * out_pitch], &luma[std::size_t(y) * pitch], w * 2)) << y;
            // Chroma row y / 2 serves two output rows, so with a height of 3 the source rows are
            // 0, 0 and 1.
            ASSERT_EQ(0, std::memcmp(&out[std::size_t(h + y) * out_pitch], &chroma[std::size_t(y / 2) * pitch], w * 2))
                << y;
        }
    }
}

TEST(nvdec_kernels, module_image_names_both_kernels)
{
    const std::string image = nvdec_kernel_module_image;
    // The newline after the name makes the search match the full entry name and not merely the
    // beginning of a longer one.
    EXPECT_NE(image.find(std::string(".entry ") + uyvy_kernel_name + "\n"), std::string::npos);
    EXPECT_NE(image.find(std::string(".entry ") + p216_kernel_name + "\n"), std::string::npos);
    EXPECT_EQ(find_nvdec_kernel("nothing"), nullptr);
}

}  // namespace
