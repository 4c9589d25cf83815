/*
 * Turns the coded macroblocks of one row into MPEG-2 intra macroblocks without reconstructing
 * coefficients. The input has its first bit lowest and the output its first bit highest, so code
 * words are looked up in tables and mirrored, while plain numbers are read and written as values.
 * mpeg2_transcoder runs a row_translator over the job, which takes the ordinary or the skip syntax
 * and sends the blocks through dc and block; alpha data is parsed only to get past it. The job
 * carries the state between calls: bit positions and the count of macroblocks still to do.
 */
#include "codec/vantrel/mpeg2/mpeg2_transcoder.h"

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/mpeg2/msb_bit_writer.h"

#include <array>
#include <memory>
#include <span>

namespace vantrel {

namespace {

using result = e_translate_result;

// Run/level words with their sign bit: at most 17 stream bits.
constexpr unsigned ac_peek_bits = 17;

// copy words exist in MPEG-2 with the same bits and are only mirrored; recode words are taken
// apart into run and level and written as an escape.
enum class e_ac_kind : std::uint8_t { invalid, end_of_block, escape, copy, recode };

struct ac_entry {
    e_ac_kind kind = e_ac_kind::invalid;
    std::uint8_t length = 0;  // stream bits, sign included
    std::uint8_t run = 0;
    std::int16_t level = 0;
};

// The ten pairs MPEG-2's table has no word for; the codec gives them words
// that table leaves free, so they leave as escapes.
bool mpeg2_lacks(unsigned run, unsigned level)
{
    return (run == 1 && (level == 19 || level == 20)) || (run == 2 && level >= 6 && level <= 11) ||
           (run == 3 && level == 5) || (run == 4 && level == 4);
}

struct translate_tables {
    // By the next 17 stream bits (first bit in bit 0).
    std::array<ac_entry, 1u << ac_peek_bits> ac{};
    // DC size by the next 10 stream bits, and the size code's length.
    std::array<std::uint8_t, 1024> luma_size{}, luma_length{}, chroma_size{}, chroma_length{};

    translate_tables()
    {
        // A word of some length sits in the low bits of the index and the bits above it belong to
        // whatever follows, so the entry is repeated for all their values. A 5-bit word fills 2^12
        // = 4096 entries.
        auto fill = [this](std::uint32_t bits, unsigned length, const ac_entry& e) {
            for (std::uint32_t high = 0; high < (1u << (ac_peek_bits - length)); ++high)
                ac[bits | (high << length)] = e;
        };
        fill(end_of_block_code.bits, end_of_block_code.length, {e_ac_kind::end_of_block, end_of_block_code.length, 0, 0});
        fill(escape_code.bits, escape_code.length, {e_ac_kind::escape, std::uint8_t(escape_length), 0, 0});
        for (const ac_code_pair& p : ac_code_pairs()) {
            const auto kind = mpeg2_lacks(p.run, p.level) ? e_ac_kind::recode : e_ac_kind::copy;
            // The sign is the stream bit right after the word, 0 for positive and 1 for negative,
            // hence the extra bit of length and the two fills. Word and sign together must fit in
            // ac_peek_bits.
            const std::uint8_t length = std::uint8_t(p.word.length + 1);
            fill(p.word.bits, length, {kind, length, p.run, std::int16_t(p.level)});
            fill(p.word.bits | (1u << p.word.length), length, {kind, length, p.run, std::int16_t(-p.level)});
        }
        for (unsigned size = 0; size < 12; ++size) {
            for (const bool chroma : {false, true}) {
                const code_word w = chroma ? dc_size_code_chroma(size) : dc_size_code_luma(size);
                // Same repetition as in fill, over a 10-bit window; a size code longer than 10
                // bits would break the shift.
                for (std::uint32_t high = 0; high < (1u << (10 - w.length)); ++high) {
                    const std::uint32_t index = w.bits | (high << w.length);
                    (chroma ? chroma_size : luma_size)[index] = std::uint8_t(size);
                    (chroma ? chroma_length : luma_length)[index] = w.length;
                }
            }
        }
    }
};

const translate_tables& tables()
{
    // Built at the first call and shared by all translators afterwards, which only read it. The
    // initialisation of a local static is thread-safe.
    static const std::unique_ptr<translate_tables> t = std::make_unique<translate_tables>();
    return *t;
}

// Mirrors the low n bits: 0b011 with n = 3, stream order 1, 1, 0, becomes 0b110 for a writer that
// puts the top bit first.
std::uint32_t reversed(std::uint32_t v, unsigned n)
{
    std::uint32_t r = 0;
    for (unsigned i = 0; i < n; ++i) r |= ((v >> i) & 1u) << (n - 1 - i);
    return r;
}

// The block counts of a macroblock by mode digit.
struct block_layout {
    int chroma_blocks;
    bool run_alpha;    // two run-coded alpha halves
    bool block_alpha;  // four alpha blocks
};
block_layout layout_of(unsigned mode)
{
    switch (mode) {
    case 0: return {2, false, false};
    case 1: return {2, true, false};
    case 2: return {4, false, false};
    case 3: return {4, true, false};
    case 5: return {8, true, false};
    case 7: return {4, false, true};
    // Modes 4, 6, 8 and 9 arrive here, and so would a digit above 9. Mode 4 walks 4 + 8 = 12
    // blocks per macroblock, where mode 0 walks 6.
    default: return mode % 2 == 0 ? block_layout{8, false, false} : block_layout{8, false, true};
    }
}

class row_translator {
public:
    explicit row_translator(mpeg2_row_job& job)
        : job_(job), t_(tables()),
          in_(std::span<const std::uint8_t>(job.input, job.input_size), job.input_bit_position),
          out_(job.output, job.output_capacity, job.output_bit_position), layout_(layout_of(job.mode))
    {
    }

    result run()
    {
        result r = job_.skip_syntax ? skip_row() : ordinary_row();
        // Catches a failed last write or read when the row itself ended with ok.
        if (r == result::ok && !out_.ok()) r = result::output_full;
        if (r == result::ok && !in_.ok()) r = result::input_ended;
        // The positions are stored after a failure as well and may then point into the middle of a
        // macroblock. Callers continue from them only after ok.
        job_.input_bit_position = in_.bit_position;
        job_.output_bit_position = out_.bit_position;
        return r;
    }

private:
    // Stops the row as soon as anything failed.
    result status() const
    {
        if (!in_.ok()) return result::input_ended;
        if (!out_.ok()) return result::output_full;
        return result::ok;
    }

    result ordinary_row()
    {
        while (job_.count > 0) {
            // With header_length 0 nothing goes out here: first_macroblock_at has already written
            // the address increment and type of an edge macroblock.
            out_.put(job_.header_code, job_.header_length);
            for (int b = 0; b < 4 + layout_.chroma_blocks; ++b)
                if (const result r = block(b >= 4, true); r != result::ok) return r;
            if (const result r = alpha(true); r != result::ok) return r;
            if (const result r = status(); r != result::ok) return r;
            --job_.count;
        }
        return result::ok;
    }

    result skip_row()
    {
        while (job_.count > 0) {
            // k zero bits, a one, k value bits: 2^k - 1 + value; five zeros
            // are 31 and another skip code.
            std::uint32_t skip = 0;
            // Examples: bits 0, 0, 1 and the value 2 mean 3 + 2 = 5 flat macroblocks; five zeros
            // in front of the same code make it 31 + 5 = 36.
            for (;;) {
                unsigned k = 0;
                // The bits_left test ends the zero count with the input, so that the skip below
                // reports input_ended.
                while (k < 5 && in_.peek(1) == 0 && in_.bits_left() > 0) {
                    in_.skip(1);
                    ++k;
                }
                if (k == 5) {
                    skip = 31;
                } else {
                    if (!in_.skip(1)) return result::input_ended;
                    skip = (1u << k) - 1 + in_.read(k);
                    if (!in_.ok()) return result::input_ended;
                }
                // Tested before anything is written: a longer skip would emit macroblocks beyond
                // the row and wrap the unsigned count at the subtraction.
                if (skip > job_.count) return result::skip_overrun;
                for (std::uint32_t i = 0; i < skip; ++i) flat_macroblock();
                if (const result r = status(); r != result::ok) return r;
                job_.count -= skip;
                if (k != 5) break;
                // A row that is full after a 31 has no further skip code, so reading one would eat
                // into the data behind it.
                if (job_.count == 0) return result::ok;
            }
            // A row may end in flat macroblocks with no coded one after them.
            if (job_.count == 0) return result::ok;

            out_.put(job_.header_code, job_.header_length);
            const bool all_full = in_.read(1) == 1;
            for (int b = 0; b < 4 + layout_.chroma_blocks; ++b)
                if (const result r = coded_block(b >= 4, all_full, true); r != result::ok) return r;
            // The alpha bit is present in odd modes only, and the order of the two tests keeps it
            // from being read in even ones. A 1 means that no alpha data follows.
            if (job_.mode % 2 == 1 && in_.read(1) == 0) {
                if (layout_.run_alpha) {
                    if (const result r = alpha(false); r != result::ok) return r;
                } else {
                    // Alpha blocks have no place in an MPEG-2 macroblock: read and dropped.
                    for (int b = 0; b < 4; ++b)
                        if (const result r = coded_block(false, all_full, false); r != result::ok) return r;
                }
            }
            if (const result r = status(); r != result::ok) return r;
            --job_.count;
        }
        return result::ok;
    }

    // Intra pictures cannot skip macroblocks, so a flat one is written out in full: every DC
    // difference is zero and the blocks repeat their predictors. In 4:2:0 with a 2-bit header this
    // takes 2 + 4 * 7 + 2 * 6 = 42 bits.
    void flat_macroblock()
    {
        out_.put(job_.header_code, job_.header_length);
        for (int b = 0; b < 4; ++b) out_.put(0b1000110, 7);  // DC size 0, end of block
        for (int b = 0; b < layout_.chroma_blocks; ++b) out_.put(0b000110, 6);
    }

    // A block of the skip syntax: its block code unless the kind bit said all
    // are full.
    result coded_block(bool chroma, bool all_full, bool write)
    {
        // Block codes: 0 is a full block, 1 then 0 an empty one, 1 then 1 DC only. With all_full
        // set no code is in the stream and none may be read.
        if (!all_full && in_.read(1) == 1) {
            if (in_.read(1) == 0) {  // empty
                if (write) out_.put(chroma ? 0b000110u : 0b1000110u, chroma ? 6 : 7);
                return status();
            }
            if (const result r = dc(chroma, write); r != result::ok) return r;  // DC only
            // The skip syntax has no end-of-block word after a lone DC, but the MPEG-2 block needs
            // one.
            if (write) out_.put(0b0110, 4);
            return status();
        }
        return block(chroma, write);
    }

    // The alpha data after the colour blocks in the ordinary syntax, or the
    // run-coded halves in either.
    result alpha(bool ordinary)
    {
        if (layout_.run_alpha) {
            for (int half = 0; half < 2; ++half)
                if (const result r = alpha_half(); r != result::ok) return r;
        } else if (ordinary && layout_.block_alpha) {
            for (int b = 0; b < 4; ++b)
                if (const result r = block(false, false); r != result::ok) return r;
        }
        return status();
    }

    result alpha_half()
    {
        // (skip code, difference code) pairs up to the end code 110. Every
        // pair takes at least three bits, so the reader's end bounds the walk.
        for (;;) {
            if (in_.peek(1) == 0) {
                in_.skip(1);
            } else {
                // The first stream bit lands in bit 0, so 0b011 is the sequence 1, 1, 0. The skip
                // code takes 1 bit when it starts with 0, 4 bits for 1, 0 and 10 bits for 1, 1, 1;
                // only these lengths matter, as the values are dropped.
                const std::uint32_t three = in_.read(3);  // stream bits 1, x, y
                if (!in_.ok()) return result::input_ended;
                if (three == 0b011) return status();  // 110: the end code
                in_.skip(three == 0b111 ? 7 : 1);
            }
            // The difference code takes 2 bits when it starts with 1, 5 bits for 0, 1 and 10 bits
            // for 0, 0.
            if (in_.peek(1) == 1) {
                in_.skip(2);
            } else if (in_.peek(2) == 0b10) {
                in_.skip(5);
            } else {
                in_.skip(10);
            }
            if (!in_.ok()) return result::input_ended;
        }
    }

    // Carries a DC difference over with its sign turned. The size code stays the same; the value
    // is complemented within its size, which negates it in MPEG-2's notation. Size 3 with value 5
    // (+5) becomes 7 - 5 = 2, which stands for -5. With write false the bits are only consumed.
    result dc(bool chroma, bool write)
    {
        const std::uint32_t window = in_.peek(10);
        const unsigned size = (chroma ? t_.chroma_size : t_.luma_size)[window];
        const unsigned length = (chroma ? t_.chroma_length : t_.luma_length)[window];
        const std::uint32_t code = in_.read(length);
        const std::uint32_t v = in_.read(size);
        if (!in_.ok()) return result::input_ended;
        if (write) {
            out_.put(reversed(code, length), length);
            // Predictor minus value becomes value minus predictor.
            if (size > 0) out_.put(((1u << size) - 1) - v, size);
        }
        return status();
    }

    result block(bool chroma, bool write)
    {
        if (const result r = dc(chroma, write); r != result::ok) return r;
        // Index of the last coefficient in scan order; 0 is the DC. A pair advances it by its run
        // plus one, and past 63 the block is refused before that pair is written.
        int position = 0;
        for (;;) {
            const std::uint32_t window = in_.peek(ac_peek_bits);
            const ac_entry& e = t_.ac[window];
            switch (e.kind) {
            case e_ac_kind::invalid:
                // Near the end of the input the window is not filled by real bits, so an unknown
                // word there is reported as missing input, not as a bad code.
                return in_.bits_left() < 12 ? result::input_ended : result::invalid_code;
            case e_ac_kind::end_of_block:
                if (!in_.skip(e.length)) return result::input_ended;
                if (write) out_.put(0b0110, 4);
                return status();
            case e_ac_kind::copy:
                if (!in_.skip(e.length)) return result::input_ended;
                position += e.run + 1;
                if (position > 63) return result::coefficient_overrun;
                // The window also holds bits of later words, so it is masked to this word and its
                // sign before mirroring.
                if (write) out_.put(reversed(window & ((1u << e.length) - 1), e.length), e.length);
                break;
            case e_ac_kind::recode:
                if (!in_.skip(e.length)) return result::input_ended;
                position += e.run + 1;
                if (position > 63) return result::coefficient_overrun;
                // The mask leaves a 12-bit two's complement level: -5 becomes 0xFFB.
                if (write) escape(e.run, std::uint32_t(e.level) & 0xFFF);
                break;
            case e_ac_kind::escape: {
                if (!in_.skip(escape_code.length)) return result::input_ended;
                const std::uint32_t run = in_.read(6);
                // The field is the level plus 2048, so flipping the top bit is enough: -5 arrives
                // as 0x7FB and leaves as 0xFFB, +5 arrives as 0x805 and leaves as 0x005.
                const std::uint32_t field = in_.read(12);
                if (!in_.ok()) return result::input_ended;
                position += int(run) + 1;
                if (position > 63) return result::coefficient_overrun;
                // Level + 2048 becomes the level in two's complement.
                if (write) escape(run, field ^ 0x800);
                break;
            }
            }
            if (!out_.ok()) return result::output_full;
        }
    }

    // Writes MPEG-2's fixed 24-bit escape: 6 bits of prefix, 6 of run, 12 of level. level_field
    // must already be reduced to 12 bits.
    void escape(std::uint32_t run, std::uint32_t level_field)
    {
        out_.put(0b000001, 6);
        out_.put(run, 6);
        out_.put(level_field, 12);
    }

    mpeg2_row_job& job_;
    const translate_tables& t_;
    bit_reader in_;
    msb_bit_writer out_;
    block_layout layout_;
};

}  // namespace

e_translate_result mpeg2_transcoder(mpeg2_row_job& job)
{
    // Comes before the input test so that an empty job succeeds and keeps its positions.
    // skip_macroblocks asks for 0 macroblocks when a picture is narrower than 16.
    if (job.count == 0) return result::ok;
    if (!job.input) return result::input_ended;
    return row_translator(job).run();
}

address_increment_code mpeg2_address_increment(std::uint32_t increment)
{
    // Table B.1 for 1 to 33, most significant bit first.
    static constexpr std::uint16_t codes[33][2] = {
        {0b1, 1},          {0b011, 3},        {0b010, 3},        {0b0011, 4},       {0b0010, 4},
        {0b00011, 5},      {0b00010, 5},      {0b0000111, 7},    {0b0000110, 7},    {0b00001011, 8},
        {0b00001010, 8},   {0b00001001, 8},   {0b00001000, 8},   {0b00000111, 8},   {0b00000110, 8},
        {0b0000010111, 10}, {0b0000010110, 10}, {0b0000010101, 10}, {0b0000010100, 10}, {0b0000010011, 10},
        {0b0000010010, 10}, {0b00000100011, 11}, {0b00000100010, 11}, {0b00000100001, 11}, {0b00000100000, 11},
        {0b00000011111, 11}, {0b00000011110, 11}, {0b00000011101, 11}, {0b00000011100, 11}, {0b00000011011, 11},
        {0b00000011010, 11}, {0b00000011001, 11}, {0b00000011000, 11}};
    address_increment_code c;
    if (increment == 0) return c;
    // An escape stands for 33. Dividing increment - 1 leaves a last part of 1 to 33, never 0: 33
    // needs no escape, 34 is one escape and 1, and column 45 (increment 46) is one escape and 13,
    // the 8-bit code 0b00001000.
    c.escapes = (increment - 1) / 33;
    const std::uint32_t last = increment - 33 * c.escapes;
    c.bits = codes[last - 1][0];
    c.length = std::uint8_t(codes[last - 1][1]);
    return c;
}

}  // namespace vantrel
