// Every RGB loader of every instruction-set form against the reference form,
// on random pixels, matrices, quantisers, widths, line counts, strides (also
// negative) and alignments: the whole kernel context comes out byte for byte
// the same, and the source holds exactly the pixels the macroblock may read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/fast_encoder/rgb_loaders.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "platform/cpu/cpu_features.h"

namespace vantrel {
namespace {

// One loader to compare. The pointer to member names a slot rather than a function, so the same
// row picks the matching loader from the reference, sse41 and avx2 tables.
struct entry {
    const char* name;
    int bytes;
    block_loader_forms rgb_loader_table::*forms;
};

// `bytes` sizes the source buffer below, so it must agree with the loader's pixel size.
const entry entries[] = {
    {"rgb32_420", 4, &rgb_loader_table::rgb32_420},
    {"rgb32_420a", 4, &rgb_loader_table::rgb32_420a},
    {"rgb32_420_opaque", 4, &rgb_loader_table::rgb32_420_opaque},
    {"rgb32_420_alphadct", 4, &rgb_loader_table::rgb32_420_alphadct},
    {"rgb24_420", 3, &rgb_loader_table::rgb24_420},
    {"rgb24_420_opaque", 3, &rgb_loader_table::rgb24_420_opaque},
    {"rgb32_422", 4, &rgb_loader_table::rgb32_422},
    {"rgb32_422a", 4, &rgb_loader_table::rgb32_422a},
    {"rgb32_422_alphadct", 4, &rgb_loader_table::rgb32_422_alphadct},
    {"rgb24_422", 3, &rgb_loader_table::rgb24_422},
    {"rgb24_422_opaquedct", 3, &rgb_loader_table::rgb24_422_opaquedct},
    {"rgb24_422_opaque", 3, &rgb_loader_table::rgb24_422_opaque},
    {"rgb32_444", 4, &rgb_loader_table::rgb32_444},
    {"rgb32_444a", 4, &rgb_loader_table::rgb32_444a},
    {"rgb32_444_alphadct", 4, &rgb_loader_table::rgb32_444_alphadct},
    {"rgb24_444", 3, &rgb_loader_table::rgb24_444},
    {"rgb24_444_opaquedct", 3, &rgb_loader_table::rgb24_444_opaquedct},
    {"rgb24_444_opaque", 3, &rgb_loader_table::rgb24_444_opaque},
};

TEST(rgb_loader_forms, every_loader_of_every_form_matches_the_reference)
{
    const auto& cpu = platform::host_cpu_features();
    const struct {
        const char* name;
        const rgb_loader_table* table;
        bool runs;
    } forms[] = {{"sse41", &rgb_loaders_sse41, cpu.sse41}, {"avx2", &rgb_loaders_avx2, cpu.avx2}};
    // The fixed seed makes a failure repeat on the same host. A skipped form draws nothing, so the
    // avx2 trials see other numbers where sse41 does not run.
    std::mt19937 rng(29);
    for (const auto& f : forms) {
        // Calling a form the host lacks could stop the process on an illegal instruction.
        if (!f.runs) continue;
        for (const entry& e : entries)
            for (int member = 0; member < 4; ++member)
                for (int trial = 0; trial < 12; ++trial) {
                    SCOPED_TRACE(std::string(f.name) + " " + e.name + " member " + std::to_string(member) + " trial " +
                                 std::to_string(trial));
                    // Members count as full, right, bottom, corner, the order of the loader arrays
                    // below. Edge members get 1 to 15 columns or lines, the others 16.
                    const bool right = member == 1 || member == 3, bottom = member >= 2;
                    const int w = right ? int(rng() % 15) + 1 : 16, h = bottom ? int(rng() % 15) + 1 : 16;
                    // Exactly the bytes of the lines the macroblock may read,
                    // at a random alignment, top-down or bottom-up.
                    const int line = e.bytes * w;
                    const int gap = int(rng() % 9);
                    const int stride = (line + gap) * (trial % 3 == 2 ? -1 : 1);
                    const std::size_t align = rng() % 16;
                    // No gap follows the last line: 5 pixels of 4 bytes, 3 lines and a gap of 3
                    // give 2 x 23 + 20 = 66 bytes after the alignment, so a memory checker can see
                    // a read past the end.
                    std::vector<std::uint8_t> source(align + std::size_t(h - 1) * std::size_t(line + gap) + std::size_t(line));
                    for (auto& b : source) b = std::uint8_t(rng());
                    // A bottom-up picture starts at its last stored line; h - 1 steps of the
                    // negative stride then end exactly on the alignment offset.
                    std::uint8_t* top = source.data() + align + (stride < 0 ? std::size_t(h - 1) * std::size_t(line + gap) : 0);

                    auto k = std::make_unique<kernel_context>();
                    // A known pattern in all bytes, padding included, lets memcmp compare whole
                    // contexts and can show a stray write to a field the reference leaves alone.
                    std::memset(static_cast<void*>(k.get()), 0x5C, sizeof *k);
                    for (auto& q : k->quant) q = std::int16_t(rng() % 4096 + 256);
                    // Random weights up to the extremes, the two copies of a row apart.
                    for (auto& row : k->rgb_to_ycbcr_matrix) {
                        const int spread = trial % 4 == 0 ? 32768 : 256;
                        // Trials 0, 4 and 8 draw from -32768 to 32767, the rest from -256 to 255.
                        for (auto& w : row) w = std::int16_t(int(rng() % (2 * spread)) - spread);
                    }
                    for (auto& p : k->dc_predictors) p = std::uint16_t(rng());
                    k->plane0 = top;
                    k->stride0 = stride;
                    k->mb_width_left = std::int16_t(w);
                    k->mb_rows = std::int16_t(h);
                    k->coef_ref = nullptr;
                    // Both contexts get the reference transform, so a mismatch points at the
                    // loader and not at a DCT form.
                    k->transform_kernel = fdct_kernels_reference.plain;
                    auto expected = std::make_unique<kernel_context>();
                    // Copied once the inputs are set and before either loader runs, so both start
                    // from the same bytes and share one source.
                    std::memcpy(static_cast<void*>(expected.get()), k.get(), sizeof *k);

                    const block_loader_forms& reference = rgb_loaders_reference.*(e.forms);
                    const block_loader_forms& tested = f.table->*(e.forms);
                    const block_loader ref_loader[] = {reference.full, reference.right, reference.bottom, reference.corner};
                    const block_loader loader[] = {tested.full, tested.right, tested.bottom, tested.corner};
                    ref_loader[member](*expected);
                    loader[member](*k);
                    ASSERT_EQ(std::memcmp(k.get(), expected.get(), sizeof *k), 0);
                }
    }
}

// The row entry takes the form its permissions allow.
TEST(rgb_loader_forms, the_context_chooses_the_form)
{
    // These checks compare addresses and call no loader, so they need no AVX2 on the host.
    auto k = std::make_unique<kernel_context>();
    EXPECT_EQ(&rgb_loaders_for(*k), &rgb_loaders_sse41);
    k->use_avx2 = 1;
    EXPECT_EQ(&rgb_loaders_for(*k), &rgb_loaders_avx2);
    EXPECT_EQ(rgb_loaders_for(rgb_loaders_reference, 3, 0, 2), nullptr);
    EXPECT_EQ(rgb_loaders_for(rgb_loaders_reference, 4, 1, 2), &rgb_loaders_reference.rgb32_422_alphadct);
}

}  // namespace
}  // namespace vantrel
