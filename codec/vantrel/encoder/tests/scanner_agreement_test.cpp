/*
 * Codes runs of twelve macroblocks with the fused and the per-mode coders, then has slice_scanner
 * walk the same bytes. The scanner gets only the data, its size, the mode and a macroblock count,
 * and its final bit position must equal the writer's. A single code length on which the two sides
 * differ would normally shift that position.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/encoder/per_mode_coders.h"
#include "codec/vantrel/frame/slice_scanner.h"

namespace vantrel {
namespace {

// The frame layer's scanner is written from the syntax on its own; a run of
// macroblocks from either coder must walk to exactly the bit where it ends.
void fill(macroblock_state& s, std::mt19937& rng, int spread, bool alpha_rows) {
    for (auto& block : s.blocks) {
        const int base = static_cast<int>(rng() % 256);
        for (auto& v : block)
            v = static_cast<std::int16_t>(std::clamp(base + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255));
    }
    if (!alpha_rows) return;
    auto* rows = reinterpret_cast<std::uint8_t*>(s.blocks[12]);
    // Every third byte is random and the rest are 255, which mixes short runs with many different
    // values for the run coder.
    for (int i = 0; i < 256; ++i) rows[i] = static_cast<std::uint8_t>(i % 3 == 0 ? rng() : 255);
}

std::uint32_t walk(const std::vector<std::uint8_t>& out, std::uint32_t bytes, std::uint8_t mode, int count) {
    scan_state scan;
    scan.data = out.data();
    scan.data_size = static_cast<std::int32_t>(bytes);
    scan.mode = mode;
    scan.mb_count = static_cast<std::uint16_t>(count);
    slice_scanner(scan);
    // The scanner counts this down as it goes, so a value above zero means it stopped before the
    // last macroblock.
    EXPECT_EQ(scan.mb_count, 0) << "mode " << int(mode);
    return scan.bit_pos;
}

TEST(ScannerAgreement, FusedMacroblocksOfEveryModeWalkToTheirEnd) {
    std::mt19937 rng(59);
    for (std::uint8_t mode : {0, 2, 4, 7, 9}) {
        // Spread 0 gives flat blocks with hardly anything but DC, 10 gives mild detail, and 120
        // gives strong noise with many large coefficients.
        for (int spread : {0, 10, 120}) {
            // A new state for each run starts the predictors afresh; within the run they carry
            // over its twelve macroblocks.
            macroblock_state s;
            s.mode = mode;
            for (auto& q : s.quant_matrix) q = static_cast<std::int16_t>(2000 + rng() % 30767);
            s.quant_matrix[0] = 32767;
            std::vector<std::uint8_t> out(1 << 16, 0);
            bit_writer w(out);
            s.writer = &w;
            for (int mb = 0; mb < 12; ++mb) {
                fill(s, rng, spread, false);
                encode_macroblock(s);
            }
            EXPECT_EQ(s.coder_status, 0);
            EXPECT_EQ(walk(out, w.byte_length(), mode, 12), w.bit_position) << int(mode) << " spread " << spread;
        }
    }
}

TEST(ScannerAgreement, PerModeMacroblocksWithAlphaWalkToTheirEnd) {
    const struct {
        // The mode is the one the scanner is told. The odd ones cover run-coded alpha, 7 and 9
        // alpha coded as blocks.
        e_chroma_form chroma;
        e_alpha_layout alpha;
        std::uint8_t mode;
    } forms[] = {{e_chroma_form::c420, e_alpha_layout::rows, 1}, {e_chroma_form::c422, e_alpha_layout::rows, 3},
                 {e_chroma_form::c444, e_alpha_layout::rows, 5}, {e_chroma_form::c422, e_alpha_layout::blocks, 7},
                 {e_chroma_form::c444, e_alpha_layout::blocks, 9}};
    std::mt19937 rng(61);
    for (const auto& f : forms) {
        std::vector<std::int16_t> matrix(64);
        for (auto& q : matrix) q = static_cast<std::int16_t>(2000 + rng() % 30767);
        matrix[0] = 32767;
        mb_coder_context context{matrix.data()};
        macroblock_state s;
        // Set once for each run: the coder updates the row itself from one macroblock to the next.
        s.alpha_row.fill(255);
        std::vector<std::uint8_t> out(1 << 16, 0);
        bit_writer w(out);
        std::int16_t* no_reference = nullptr;
        for (int mb = 0; mb < 12; ++mb) {
            fill(s, rng, 40, f.alpha == e_alpha_layout::rows);
            per_mode_coder(f.chroma, f.alpha, e_quantiser_variant::plain)(context, s, w, no_reference);
        }
        EXPECT_EQ(context.status, 0);
        EXPECT_EQ(walk(out, w.byte_length(), f.mode, 12), w.bit_position) << int(f.mode);
    }
}

}  // namespace
}  // namespace vantrel
