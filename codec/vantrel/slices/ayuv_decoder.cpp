/*
 * Turns the variable-length codes of one slice into coefficient blocks, the blocks into samples,
 * and hands each macroblock to a pixel store picked by mode. decode_slice_ayuv drives the work and
 * passes one bit reader from helper to helper, so the calls must keep to stream order. One block
 * array holds first the coefficients, then the packed samples, and the alpha rows lie in it as
 * well. DC predictors, the last alpha row and the reference cursor carry over between macroblocks.
 */
#include "codec/vantrel/slices/ayuv_decoder.h"

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/macroblock_coder.h"
#include "codec/vantrel/loaders/ayuv_stores.h"
#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/slices/block_reconstruction.h"
#include "codec/vantrel/slices/slice_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

// The decode side of the code lists: the DC size words, and the run/level
// words by the next `ac_window` stream bits.
struct decode_tables {
    std::array<code_word, 12> dc_luma{};
    std::array<code_word, 12> dc_chroma{};
    struct ac_entry {
        std::uint8_t run = 0;
        std::uint8_t level = 0;  // 0: no word starts with these bits
        std::uint8_t length = 0;
    };
    // Length of the longest AC word, so one peek of this many bits covers any of them.
    unsigned ac_window = 0;
    std::vector<ac_entry> ac;

    decode_tables()
    {
        for (unsigned s = 0; s < 12; ++s) {
            dc_luma[s] = dc_size_code_luma(s);
            dc_chroma[s] = dc_size_code_chroma(s);
        }
        for (const ac_code_pair& p : ac_code_pairs()) ac_window = std::max<unsigned>(ac_window, p.word.length);
        ac.resize(std::size_t(1) << ac_window);
        // Words are matched from the lowest bit up, so each fills all entries whose low bits equal
        // it: were the window 10 bits, a 3-bit word would fill 128 entries.
        for (const ac_code_pair& p : ac_code_pairs())
            for (std::uint32_t high = 0; high < (1u << (ac_window - p.word.length)); ++high)
                ac[p.word.bits | (high << p.word.length)] = {p.run, p.level, p.word.length};
    }
};

const decode_tables& tables()
{
    static const decode_tables t;
    return t;
}

// One block's levels in natural order, value 0 the coded DC difference; the
// DC-only marker when its first AC code ends it.
bool decode_block(bit_reader& r, std::int16_t* block, bool chroma, const decode_tables& t)
{
    // The block still holds the previous macroblock's packed samples, and only coded positions are
    // written below.
    std::fill(block, block + 64, std::int16_t(0));
    const auto& sizes = chroma ? t.dc_chroma : t.dc_luma;
    int size = -1;
    // An entry of length 0 has no word and is passed over.
    for (unsigned s = 0; s < sizes.size(); ++s)
        if (sizes[s].length != 0 && r.peek(sizes[s].length) == sizes[s].bits) {
            size = int(s);
            r.skip(sizes[s].length);
            break;
        }
    if (size < 0) return false;
    if (size > 0) {
        const std::int32_t extra = std::int32_t(r.read(unsigned(size)));
        // The upper half of the range is positive, the lower half negative: for size 3, 4 to 7
        // stand for themselves and 0 to 3 become -7 to -4.
        block[0] = std::int16_t(extra >= (1 << (size - 1)) ? extra : extra - ((1 << size) - 1));
    }
    bool first = true;
    int position = 1;
    for (;;) {
        if (!r.ok()) return false;
        if (r.peek(end_of_block_code.length) == end_of_block_code.bits) {
            r.skip(end_of_block_code.length);
            // The marker sits in the first AC place, which is free here because no coefficient was
            // read.
            if (first) block[1] = dc_only_marker;
            return r.ok();
        }
        int run, level;
        if (r.peek(escape_code.length) == escape_code.bits) {
            // The escape code was only peeked at, so this read includes it; the level field is
            // offset by 2048, 2053 meaning 5.
            const std::uint32_t bits = r.read(escape_length);
            run = int((bits >> 6) & 63);
            level = int((bits >> 12) & 4095) - 2048;
        } else {
            const decode_tables::ac_entry e = t.ac[r.peek(t.ac_window)];
            if (e.level == 0) return false;
            r.skip(e.length);
            run = e.run;
            level = r.read(1) ? -int(e.level) : int(e.level);
        }
        // The run counts zeros to skip: at position 1, run 2 writes scan place 3 and the next code
        // starts from 4. The range test must come before the table lookup.
        position += run;
        if (position > 63 || !r.ok()) return false;
        block[zigzag_order[std::size_t(position)]] = std::int16_t(level);
        ++position;
        first = false;
    }
}

// One half of run-coded alpha: eight rows, each the row above less its
// difference row.
bool decode_alpha_half(bit_reader& r, std::uint8_t* rows, const std::uint8_t* above, const vlc_tables& t)
{
    // Differences the stream doesn't code stay 0, which repeats the sample above.
    std::uint8_t differences[128] = {};
    int position = 0;
    for (;;) {
        const std::uint16_t run = t.alpha_run_decode[r.peek(10)];
        if (run == alpha_end_entry) {
            r.skip(alpha_end_length);
            break;
        }
        // Table entries hold the code length in the high byte and the decoded number in the low
        // byte.
        r.skip(run >> 8);
        position += run & 0xFF;
        if (position > 127) return false;
        const std::uint16_t value = t.alpha_value_decode[r.peek(10)];
        r.skip(value >> 8);
        // Each pass moves the position on by at least one, so the loop ends after at most 128
        // values even on bad data.
        differences[position++] = std::uint8_t(value & 0xFF);
        if (!r.ok()) return false;
    }
    if (!r.ok()) return false;
    const std::uint8_t* previous = above;
    for (int y = 0; y < 8; ++y) {
        // The subtraction wraps at 8 bits: 3 above less a difference of 5 gives 254.
        for (int x = 0; x < 16; ++x) rows[16 * y + x] = std::uint8_t(previous[x] - differences[16 * y + x]);
        previous = rows + 16 * y;
    }
    return true;
}

using ayuv_store = void (*)(const std::int16_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t);

// Modes 4 and 5 reach the default, but so would an unknown number, so the caller must reject those
// first.
ayuv_store store_for(int mode)
{
    switch (mode) {
    case 0: case 1: return store_mb_part_ayuv_420;
    case 2: case 3: return store_mb_part_ayuv_422;
    case 7: return store_mb_part_ayuv_422_alphaalt;
    case 9: return store_mb_part_ayuv_444_alphaalt;
    default: return store_mb_part_ayuv_444;
    }
}

}  // namespace

bool decode_slice_ayuv(codec_context& context, const decode_planes& out, slice_input in, int, int slice,
                       std::span<std::uint8_t> reference)
{
    if (!out.plane0 || (!in.data && in.size != 0) || context.type < 0 || context.type > 5) return false;
    const int mode = context.mode();
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 5 && mode != 7 && mode != 9)
        return false;
    const bool runs = mode == 1 || mode == 3 || mode == 5;
    const bool alpha_blocks = mode == 7 || mode == 9;
    const std::span<const macroblock_block> set = macroblock_blocks(std::uint8_t(mode));
    const ayuv_store store = store_for(mode);
    const decode_tables& t = tables();
    const vlc_tables& codes = codec_tables();

    const bool keep = context.keep_reference && reference.size() >= 128;
    // Deltas are added to coefficients kept earlier, so they need the reference buffer.
    const bool delta = keep && context.code_delta;
    auto* cursor = keep ? reinterpret_cast<std::int16_t*>(reference.data()) : nullptr;
    // Rounds down to whole records of 64 values: 300 bytes give two records, or 128 values.
    const std::int16_t* const end = keep ? cursor + reference.size() / 128 * 64 : nullptr;
    const std::int16_t* dequant = context.quant.decode_quant.data();

    bit_reader r({in.data, in.data ? std::min<std::size_t>(in.size, bit_reader::max_size) : 0});
    alignas(16) std::int16_t blocks[16][64] = {};
    std::uint8_t* alpha = alpha_rows(&blocks[0][0]);
    std::array<std::int16_t, 4> predictors{};
    std::array<std::uint8_t, 16> alpha_above{};
    const slice_layout layout = context.layout();

    return walk_slice(layout.width, 2 * layout.lines, slice, [&](const slice_macroblock& mb) {
        // Prediction restarts here, so nothing carries over from the macroblock before.
        if (mb.starts_run) {
            predictors = {};
            alpha_above.fill(opaque_alpha);
        }
        for (const macroblock_block& b : set)
            if (!decode_block(r, blocks[b.slot], uses_chroma_dc(b.kind), t)) return false;
        if (runs) {
            // The second half predicts from row 7 of the first, at byte 112, so the first must be
            // decoded before it.
            if (!decode_alpha_half(r, alpha, alpha_above.data(), codes) ||
                !decode_alpha_half(r, alpha + 128, alpha + 112, codes))
                return false;
            // Row 15 becomes the row above for the next macroblock.
            std::memcpy(alpha_above.data(), alpha + 240, 16);
        } else if (!alpha_blocks) {
            std::memset(alpha, opaque_alpha, std::size_t(alpha_row_count) * alpha_row_bytes);
        }
        // The coded difference is subtracted from the last DC of the same kind: from 0,
        // differences 5 and -3 give -5 and -2. This must precede reconstruction, which overwrites
        // the coefficients with samples.
        for (const macroblock_block& b : set) {
            std::int16_t& p = predictors[static_cast<std::size_t>(b.kind)];
            blocks[b.slot][0] = std::int16_t(std::uint16_t(p - blocks[b.slot][0]));
            p = blocks[b.slot][0];
        }
        // Checks room for the whole macroblock before any record is touched; six blocks would need
        // 384 values.
        if (keep && end - cursor < std::ptrdiff_t(64 * set.size())) return false;
        for (const macroblock_block& b : set) {
            if (!keep) reconstruct_block(blocks[b.slot], dequant);
            else if (delta) reconstruct_block_delta(blocks[b.slot], dequant, cursor);
            else reconstruct_block_store(blocks[b.slot], dequant, cursor);
        }
        // A strip is 16 rows and a column 16 pixels of 4 bytes; 64-bit arithmetic keeps the offset
        // from overflowing.
        std::uint8_t* at = out.plane0 + (std::int64_t(mb.strip) * 16 * out.stride0 + std::int64_t(mb.column) * 64);
        store(&blocks[0][0], at, out.stride0, mb.columns, mb.rows);
        return true;
    });
}

void register_ayuv_decoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Builds the code tables at registration, so the first slice doesn't have to.
        tables();
        slice_coder_table& table = slice_coders();
        for (int d = 0; d < dispatcher_count; ++d)
            for (int a = 0; a < 2; ++a) table.decoders[d][csAYUV][a] = decode_slice_ayuv;
    });
}

}  // namespace vantrel
