/*
 * Steps over coded macroblocks by the lengths of their codes, without rebuilding any coefficient,
 * to find how far the data reaches. slice_scanner reads the skip runs and hands each coded
 * macroblock to walk_macroblock, which uses block_walker for its luma, chroma and alpha parts. The
 * lengths come from tables built once and shared. Progress is kept in the caller's scan_state:
 * mb_count falls as macroblocks are passed, and a count left above 0 means the scan stopped early.
 * Bits are taken lowest first, so the first bit of a code is bit 0 of a peeked value.
 */
#include "codec/vantrel/frame/slice_scanner.h"

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_list.h"

#include <array>
#include <bit>
#include <memory>

namespace vantrel {

namespace {

// Length tables built from the one code list. The AC table is indexed by the
// next 16 bits, the longest run/level code, so every entry is one exact code.
struct scan_tables {
    // invalid is 0 so that table entries no code fills are rejected by the walker.
    enum ac_kind : std::uint8_t { invalid = 0, pair, end_of_block, escape };
    struct ac_entry {
        std::uint8_t kind = invalid;
        std::uint8_t length = 0;  // code bits, the sign bit not counted
        std::uint8_t run = 0;
    };

    std::array<std::uint8_t, 512> dc_luma{};     // size code + size, by the next 9 bits
    std::array<std::uint8_t, 1024> dc_chroma{};  // by the next 10 bits
    std::array<ac_entry, 1 << 16> ac{};

    scan_tables()
    {
        for (unsigned s = 0; s <= 11; ++s) {
            fill_dc(dc_luma.data(), 9, dc_size_code_luma(s), s);
            fill_dc(dc_chroma.data(), 10, dc_size_code_chroma(s), s);
        }
        for (const auto& p : ac_code_pairs()) fill_ac(p.word, {pair, p.word.length, p.run});
        fill_ac(end_of_block_code, {end_of_block, end_of_block_code.length, 0});
        fill_ac(escape_code, {escape, escape_code.length, 0});
    }

    static void fill_dc(std::uint8_t* table, unsigned bits, code_word w, unsigned size)
    {
        // The index's low bits hold the code and its high bits are whatever follows, so all
        // indices ending in the code get the entry. Storing length plus size lets one skip pass
        // both the code and the difference bits: a 3-bit code for size 4 stores 7.
        for (unsigned j = 0; j < (1u << bits); ++j)
            if ((j & ((1u << w.length) - 1)) == w.bits) table[j] = std::uint8_t(w.length + size);
    }

    void fill_ac(code_word w, ac_entry e)
    {
        // Stepping by 2^length visits exactly the indices whose low bits are the code; a 4-bit
        // code fills 4096 of the 65536 entries.
        const unsigned step = 1u << w.length;
        for (unsigned j = w.bits; j < ac.size(); j += step) ac[j] = e;
    }
};

const scan_tables& tables()
{
    // Built on the first call, with initialisation guarded by the language when several threads
    // arrive together. The AC table alone takes 192 KB, which is kept on the heap.
    static const auto t = std::make_unique<scan_tables>();
    return *t;
}

struct block_walker {
    const scan_tables& t;
    bit_reader& r;

    // DC code, then AC codes up to end of block unless the block is DC only.
    bool block(bool chroma, bool dc_only)
    {
        const unsigned dc = chroma ? t.dc_chroma[r.peek(10)] : t.dc_luma[r.peek(9)];
        if (!r.skip(dc)) return false;
        if (dc_only) return true;
        // Coefficient 0 is the DC, already passed.
        unsigned position = 1;  // the next coefficient in scan order
        for (;;) {
            const auto& e = t.ac[r.peek(16)];
            switch (e.kind) {
            case scan_tables::end_of_block:
                return r.skip(e.length);
            case scan_tables::pair:
                position += e.run;
                // The extra bit is the sign. Position 63 is the last valid one: from 60, a run of
                // 3 is accepted and leaves 64, after which only the end of block can follow.
                if (position > 63 || !r.skip(e.length + 1u)) return false;
                ++position;
                break;
            case scan_tables::escape: {
                // The six run bits come straight after the escape code. The level is not looked
                // at, only passed by the skip below.
                const unsigned run = (r.peek(12) >> e.length) & 63;
                position += run;
                if (position > 63 || !r.skip(escape_length)) return false;
                ++position;
                break;
            }
            default:
                return false;  // twelve zero bits where a code starts
            }
        }
    }

    // One 16 x 8 alpha half: skip and difference parts up to the end code 110.
    bool alpha_half()
    {
        for (;;) {
            // A skip part is 1 bit long if it starts with 0, 4 bits if it starts with 10 and 10
            // bits if it starts with 111. The end code is recognised only here, where a skip part
            // would start, so a difference part always follows a skip part.
            const std::uint32_t b = r.peek(3);
            unsigned skip_bits;
            if ((b & 1) == 0)
                skip_bits = 1;
            else if ((b & 2) == 0)
                skip_bits = 4;
            else if (b & 4)
                skip_bits = 10;
            else
                return r.skip(3);  // the end code
            if (!r.skip(skip_bits)) return false;
            const std::uint32_t d = r.peek(2);
            // The first bits again give the length: 1 means 2 bits, 01 means 5 and 00 means 10.
            const unsigned diff_bits = (d & 1) ? 2 : (d & 2) ? 5 : 10;
            if (!r.skip(diff_bits)) return false;
        }
    }
};

struct mb_layout {
    int chroma_blocks;
    bool alpha_runs;
    bool alpha_blocks;
};

mb_layout layout_of(unsigned mode)
{
    // Only the low four bits count, so 23 acts as 7. Mode 7 breaks the pattern of its neighbours,
    // with 4 chroma blocks where 4, 5, 6 and 8 to 15 have 8, and must be tested before the general
    // cases.
    mode &= 15;
    if (mode <= 1) return {2, mode == 1, false};
    if (mode <= 3) return {4, mode == 3, false};
    if (mode == 7) return {4, false, true};
    if (mode == 5) return {8, true, false};
    if (mode == 4 || mode % 2 == 0) return {8, false, false};
    return {8, false, true};  // 9, 11, 13, 15
}

// A macroblock of the ordinary syntax, or a coded macroblock of the skip syntax.
bool walk_macroblock(block_walker& w, const mb_layout& l, bool skip_syntax)
{
    // The ordinary syntax has no flag bits, so its blocks are all full. In the skip syntax a
    // leading 1 says the same for the whole macroblock, and a 0 puts a prefix before each block: 0
    // full, 10 empty, 11 DC only.
    bool every_block_full = true;
    if (skip_syntax) {
        const std::uint32_t kind = w.r.read(1);
        if (!w.r.ok()) return false;
        every_block_full = kind == 1;
    }
    auto coded_block = [&](bool chroma) {
        if (every_block_full) return w.block(chroma, false);
        const std::uint32_t first = w.r.read(1);
        if (!w.r.ok()) return false;
        if (first == 0) return w.block(chroma, false);
        const std::uint32_t second = w.r.read(1);
        if (!w.r.ok()) return false;
        return second == 0 ? true : w.block(chroma, true);  // 10 empty, 11 DC only
    };
    for (int i = 0; i < 4; ++i)
        if (!coded_block(false)) return false;
    for (int i = 0; i < l.chroma_blocks; ++i)
        if (!coded_block(true)) return false;
    if (!l.alpha_runs && !l.alpha_blocks) return true;
    if (skip_syntax) {
        // This flag is present only in the skip syntax and only in modes with alpha; a 1 means
        // that no alpha data follows.
        const std::uint32_t no_alpha = w.r.read(1);
        if (!w.r.ok()) return false;
        if (no_alpha) return true;
    }
    if (l.alpha_runs) return w.alpha_half() && w.alpha_half();
    // Alpha blocks are coded like luma ones, with the luma DC table and the same block prefixes.
    for (int i = 0; i < 4; ++i)
        if (!coded_block(false)) return false;
    return true;
}

}  // namespace

void slice_scanner(scan_state& state)
{
    if (state.mb_count == 0) return;
    const std::size_t size = state.data_size > 0 ? std::size_t(state.data_size) : 0;
    bit_reader r({state.data, state.data ? size : 0}, state.bit_pos);
    // Returning here or above leaves the caller's state untouched.
    if (!r.ok()) return;
    block_walker w{tables(), r};
    const mb_layout l = layout_of(state.mode);
    const bool skip_syntax = state.skip_syntax != 0;

    while (state.mb_count != 0) {
        if (skip_syntax) {
            const std::uint32_t head = r.peek(5);
            if (head == 0) {
                // Five zeros stand for 31 skipped macroblocks with more of the run to come, so no
                // coded macroblock follows directly.
                if (state.mb_count < 31 || !r.skip(5)) break;
                state.mb_count -= 31;
                continue;
            }
            // The code is k zeros, a 1, then k value bits, for a run of 2^k - 1 + v. The bits
            // 00110 peek as 12: k = 2, v = 1, run = 4. A nonzero head limits k to 4, so runs reach
            // 30 and longer ones need the five-zero form.
            const unsigned k = unsigned(std::countr_zero(head));
            const unsigned length = 2 * k + 1;
            const std::uint32_t v = (r.peek(length) >> (k + 1)) & ((1u << k) - 1);
            const std::uint32_t run = (1u << k) - 1 + v;
            if (run == state.mb_count) {
                state.mb_count = 0;  // the row ends with its skipped macroblocks
                break;
            }
            if (run > state.mb_count || !r.skip(length)) break;
            // The run is smaller than the count here, so the subtraction cannot wrap and at least
            // one macroblock remains to be walked.
            state.mb_count = std::uint16_t(state.mb_count - run);
        }
        if (!walk_macroblock(w, l, skip_syntax)) break;
        --state.mb_count;
    }
    state.bit_pos = r.bit_position;
}

}  // namespace vantrel
