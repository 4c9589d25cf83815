#pragma once
// Stand-in kernels for the row loops' tests: they read the block and alpha
// codes with the test reader of the bitstream's tests (which shares nothing
// with the decoder's tables) and record every call, with the block's
// coefficients as the loop hands them over, so that a test sees exactly
// what the loop asked for and in which order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/bitstream/tests/block_syntax_reader.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/decoder/kernel_set.h"
#include "codec/vantrel/rows/row_family.h"

namespace vantrel::testing {

struct recorded {
    std::string what;  // idct, fill, half, flat_alpha, mb, alpha, mb_edge, alpha_edge, flat
    int value = 0;     // block position, flat count, or 0
    std::array<std::int16_t, 128> data{};  // coefficients (natural order) or a half's samples
    bool operator==(const recorded&) const = default;
};

inline std::vector<recorded>& calls()
{
    static std::vector<recorded> log;
    return log;
}

inline int position_of(const row_context& row, const std::int16_t* block)
{
    const auto* base = row.k.blocks[0].data();
    if (block >= base && block < base + 12 * 64) return static_cast<int>((block - base) / 64);
    return 12 + static_cast<int>((block - reinterpret_cast<const std::int16_t*>(row.k.alpha_buffer.data())) / 64);
}

// The loop's reader as a bit_reader over the same bytes, and back.
inline bit_reader reader_at(const row_context& row)
{
    return bit_reader({row.bits.data, row.bits.size}, static_cast<std::uint32_t>(row.bits.position()));
}
inline void advance_to(row_context& row, const bit_reader& r)
{
    std::uint64_t n = r.bit_position - row.bits.position();
    while (n > 0) {
        const unsigned step = static_cast<unsigned>(std::min<std::uint64_t>(n, 30));
        row.bits.consume(step);
        n -= step;
    }
}

inline std::int16_t& predictor(row_context& row, int component)
{
    return reinterpret_cast<std::int16_t&>(row.k.dc_predictors[component]);
}

template <int C>
void dc_then_ac(row_context& row, std::int16_t* block)
{
    bit_reader r = reader_at(row);
    const auto codes = read_block(r, C == component_cb || C == component_cr);
    if (!codes) {
        row.fail(e_decode_bad_code);
        return;
    }
    advance_to(row, r);
    std::fill(block, block + 64, std::int16_t{0});
    predictor(row, C) = static_cast<std::int16_t>(predictor(row, C) - (*codes)[0]);
    block[0] = predictor(row, C);
    row.scan_position = 1;
    for (int i = 1; i < 64; ++i) {
        if ((*codes)[i] == 0) continue;
        block[zigzag_order[i]] = static_cast<std::int16_t>((*codes)[i]);
        row.scan_position = static_cast<unsigned>(i + 1);
    }
}

template <int C>
void dc_only(row_context& row, std::int16_t* block)
{
    bit_reader r = reader_at(row);
    const auto& words = (C == component_cb || C == component_cr) ? chroma_size_words : luma_size_words;
    std::string word;
    int size = -1;
    while (size < 0 && word.size() < 10) {
        word += r.read(1) ? '1' : '0';
        for (int s = 0; s < 12; ++s)
            if (words[s] == word) size = s;
    }
    const int v = static_cast<int>(r.read(static_cast<unsigned>(std::max(size, 0))));
    if (size < 0 || !r.ok()) {
        row.fail(e_decode_stream_end);
        return;
    }
    advance_to(row, r);
    const int difference = size == 0 ? 0 : (v >> (size - 1)) ? v : v - (1 << size) + 1;
    predictor(row, C) = static_cast<std::int16_t>(predictor(row, C) - difference);
    block[0] = predictor(row, C);
}

inline void record_block(const char* what, row_context& row, std::int16_t* block)
{
    recorded c{what, position_of(row, block)};
    std::copy(block, block + 64, c.data.begin());
    calls().push_back(c);
}
inline void idct(row_context& row, std::int16_t* block) { record_block("idct", row, block); }
inline void dc_fill(row_context& row, std::int16_t* block) { record_block("fill", row, block); }

inline void flat_mb(kernel_context& k, int count)
{
    calls().push_back({"flat", count});
    k.mb_width_left = static_cast<std::int16_t>(k.mb_width_left - 16 * count);
}
inline void write_mb(kernel_context&) { calls().push_back({"mb"}); }
inline void write_alpha(kernel_context&) { calls().push_back({"alpha"}); }
inline void write_mb_edge(kernel_context&) { calls().push_back({"mb_edge"}); }
inline void write_alpha_edge(kernel_context&) { calls().push_back({"alpha_edge"}); }
inline void flat_alpha(kernel_context&) { calls().push_back({"flat_alpha"}); }

// The loops' direct decoders: the AC codes were read with the DC above; a
// run-coded half is decoded here from the shared code tables and recorded.
struct recording_codes {
    static void ac(row_context&, std::int16_t*) {}
    static void alpha_half(row_context& row, std::uint8_t* half)
    {
        const vlc_tables& t = codec_tables();
        bit_reader r = reader_at(row);
        std::array<std::uint8_t, 128> diff{};
        unsigned at = 0;
        for (;;) {
            const std::uint16_t run = t.alpha_run_decode[r.peek(10)];
            if (run == alpha_end_entry) {
                r.skip(3);
                break;
            }
            r.skip(run >> 8);
            at += run & 0xFF;
            const std::uint16_t value = t.alpha_value_decode[r.peek(10)];
            r.skip(value >> 8);
            if (at > 127 || !r.ok()) {
                row.fail(at > 127 ? e_decode_alpha_overrun : e_decode_stream_end);
                return;
            }
            diff[at++] = static_cast<std::uint8_t>(value & 0xFF);
        }
        advance_to(row, r);
        recorded c{"half"};
        for (int i = 0; i < 128; ++i) {
            const std::uint8_t above = i < 16 ? row.k.alpha_row[i] : half[i - 16];
            half[i] = static_cast<std::uint8_t>(above - diff[i]);
            c.data[i] = half[i];
        }
        std::copy(half + 112, half + 128, row.k.alpha_row.begin());
        calls().push_back(c);
    }
};

inline kernel_set recording_kernels()
{
    kernel_set s;
    s.dc_y = dc_only<0>;
    s.dc_cb = dc_only<1>;
    s.dc_cr = dc_only<2>;
    s.dc_a = dc_only<3>;
    s.dc_ac_y = dc_then_ac<0>;
    s.dc_ac_cb = dc_then_ac<1>;
    s.dc_ac_cr = dc_then_ac<2>;
    s.dc_ac_a = dc_then_ac<3>;
    s.idct = idct;
    s.dc_fill = dc_fill;
    s.flat_mb = flat_mb;
    s.write_mb = write_mb;
    s.write_mb_edge = write_mb_edge;
    s.write_alpha = write_alpha;
    s.write_alpha_edge = write_alpha_edge;
    s.flat_alpha = flat_alpha;
    return s;
}

}  // namespace vantrel::testing
