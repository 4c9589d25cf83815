#include "codec/vantrel/fast_encoder/vlc_writers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/fast_encoder/row_bit_writer.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

constexpr std::uint32_t end_of_block = 6;  // 0110
constexpr unsigned end_of_block_length = 4;

inline void write_dc(kernel_context& k, const std::int16_t* block, bool chroma, row_bit_writer& w)
{
    int d = block[0];
    if (d < dc_difference_min || d > dc_difference_max) [[unlikely]] {
        d = std::clamp(d, dc_difference_min, dc_difference_max);
        k.coder_status |= e_status_dc_clamped;
    }
    const vlc_tables& t = codec_tables();
    const auto i = static_cast<std::size_t>(d + 2048);
    if (chroma) w.put(t.dc_chroma_codes[i], t.dc_chroma_lengths[i]);
    else w.put(t.dc_luma_codes[i], t.dc_luma_lengths[i]);
}

// The AC codes of one block on a writer held in locals. Whole bytes go out
// after every code, so fewer than 8 bits stay pending and a code of up to
// 32 bits always fits the accumulator. Unchecked: the caller has made sure
// that every store of the block lands inside the output.

template <bool Checked>
bool write_levels(const vlc_tables& t, const std::int16_t* block, std::uint64_t mask, row_bit_writer& w)
{
    std::uint64_t accumulator = w.accumulator;
    unsigned count = w.count;
    std::uint32_t offset = w.offset;
    std::uint8_t* const base = w.base;
    const std::uint32_t limit = w.limit;
    // Bit i of the map is scan position i + 1. Clearing the lowest bit keeps
    // the loop's own chain to one instruction per code; the run is the gap
    // to the previous coded position.
    unsigned next = 0;  // bit of the position after the previous code
    bool clamped = false;
    while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(std::countr_zero(mask));
        mask &= mask - 1;
        const unsigned run = bit - next;
        next = bit + 1;
        int level = block[bit + 1];
        if (static_cast<unsigned>(level - level_min) > static_cast<unsigned>(level_max - level_min)) [[unlikely]] {
            level = std::clamp(level, level_min, level_max);
            clamped = true;
        }
        const std::uint32_t e = ac_code_entry(t, run, level);
        if constexpr (Checked) {
            if (count >= 8) [[unlikely]] {
                w.accumulator = accumulator;
                w.count = count;
                w.offset = offset;
                w.flush_bytes();
                accumulator = w.accumulator;
                count = w.count;
                offset = w.offset;
            }
        }
        accumulator |= std::uint64_t(e >> 8) << count;
        count += e & 0xFF;
        if (!Checked || std::uint64_t(offset) + 8 <= limit) [[likely]] {
            std::memcpy(base + offset, &accumulator, 8);
            offset += count / 8;
            accumulator >>= count & ~7u;
            count %= 8;
        }
    }
    w.accumulator = accumulator;
    w.count = count;
    w.offset = offset;
    return clamped;
}

inline void write_ac(kernel_context& k, const std::int16_t* block, std::uint64_t mask, row_bit_writer& w)
{
    const vlc_tables& t = codec_tables();
    mask &= ~(std::uint64_t{1} << 63);
    w.flush_bytes();
    // Room for 63 codes of up to 32 bits past an 8-byte store: no code of
    // the block needs a test of its own.
    constexpr std::uint32_t longest_block = 63 * 4 + 8;
    const bool roomy = w.count < 8 && std::uint64_t(w.offset) + longest_block <= w.limit;
    const bool clamped = roomy ? write_levels<false>(t, block, mask, w) : write_levels<true>(t, block, mask, w);
    if (clamped) [[unlikely]] k.coder_status |= e_status_ac_clamped;
    w.flush_bytes();
    w.put(end_of_block, end_of_block_length);
}

template <bool Flagged, bool Chroma, unsigned... Blocks>
void write_group(kernel_context& k, row_bit_writer& w)
{
    for (unsigned b : {Blocks...}) {
        const std::int16_t* block = kernel_block(k, b);
        if constexpr (Flagged) {
            const std::uint8_t flag = k.block_flags[b];
            w.flush_bytes();
            if (flag == 2) {
                w.put(3, 2);
                write_dc(k, block, Chroma, w);
                continue;
            }
            if (flag == 0) {
                w.put(1, 2);
                continue;
            }
            w.put(0, 1);
        }
        write_dc(k, block, Chroma, w);
        write_ac(k, block, k.ac_nonzero_mask[b], w);
    }
}

template <bool Chroma, unsigned... Blocks>
constexpr block_group_writers group = {write_group<false, Chroma, Blocks...>, write_group<true, Chroma, Blocks...>};

}  // namespace

void vlc_write_dc(kernel_context& k, const std::int16_t* block, bool chroma, row_bit_writer& w) { write_dc(k, block, chroma, w); }

void vlc_write_ac(kernel_context& k, const std::int16_t* block, std::uint64_t mask, row_bit_writer& w)
{
    write_ac(k, block, mask, w);
}

const block_group_writers vlc_write_luma_blocks = group<false, 0, 2, 1, 3>;
const block_group_writers vlc_write_chroma420_blocks = group<true, 4, 6>;
const block_group_writers vlc_write_chroma422_blocks = group<true, 4, 6, 5, 7>;
const block_group_writers vlc_write_chroma444_blocks = group<true, 4, 6, 5, 7, 8, 10, 9, 11>;
const block_group_writers vlc_write_alpha_blocks = group<false, 12, 14, 13, 15>;

}  // namespace vantrel
