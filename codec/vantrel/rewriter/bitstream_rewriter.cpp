/*
 * Moves whole codes from a bounded bit reader to a writer that gathers 64 bits at a time, turning
 * one row of macroblocks into another bit syntax without decoding a coefficient. Lookup tables,
 * built on first use from the shared code list, supply the code lengths. The entry function picks
 * a row routine compiled for the mode; it alternates between skip runs, which emit flat
 * macroblocks, and coded macroblocks, whose blocks and alpha are copied or filled in. The steps
 * share one rewrite_state, whose ok() records the first overrun. The reader and writer must be
 * opened before the row runs, and saved and flushed after it.
 */
#include "codec/vantrel/rewriter/bitstream_rewriter.h"

#include "codec/vantrel/bitstream/code_list.h"

#include <cstring>
#include <vector>
#include <stdexcept>

namespace vantrel {

namespace {

// ---- the tables, derived from the codec's one code list ----

std::array<std::uint16_t, 512> build_skip_table()
{
    std::array<std::uint16_t, 512> t{};
    for (unsigned index = 0; index < 512; ++index) {
        unsigned k = 0;
        while (k < 5 && ((index >> k) & 1u) == 0) ++k;
        if (k == 5) {
            t[index] = std::uint16_t(31u << 8 | 5u);
            continue;
        }
        // k zero bits, a one, k value bits with the first bit least significant.
        const unsigned v = (index >> (k + 1)) & ((1u << k) - 1u);
        // With k at most 4 a code has at most 9 bits, so the index covers it and any bits behind a
        // shorter code just repeat its entry. The digits 0001010 give k = 3 and v = 2, so n = 7 +
        // 2 = 9 with length 7, stored as 0x0907.
        t[index] = std::uint16_t(((1u << k) - 1u + v) << 8 | (2 * k + 1));
    }
    return t;
}

// n must be two to the length of the longest size code: 9 bits for luma, 10 for chroma.
template <std::size_t n>
std::array<std::uint32_t, n> build_dc_table(code_word (*size_code)(unsigned))
{
    std::array<std::uint32_t, n> t{};
    for (unsigned size = 0; size < 12; ++size) {
        const code_word w = size_code(size);
        const unsigned total = w.length + size;
        // The size is also the number of differential bits, so both lengths add up to the bits to
        // copy. Luma size 3, code 101, gives 3 + 3 = 6 and the entry 0x3F06.
        const std::uint32_t entry = total | ((1u << total) - 1u) << 8;
        for (unsigned index = 0; index < n; ++index)
            if ((index & ((1u << w.length) - 1u)) == w.bits) t[index] = entry;
    }
    // A filled entry has a nonzero length, so 0 means that no code claimed the window. With such
    // an entry copy_block would copy no DC bits and read them as AC codes.
    for (std::uint32_t e : t)
        if (e == 0) throw std::logic_error("DC size codes leave a window without a code");
    return t;
}

// A run/level word with its sign bit, end of block, or the escape prefix.
struct ac_word {
    std::uint32_t bits;
    unsigned length;  // the whole code: sign included, 24 for the escape
    // Same as length except for the escape, where only the prefix is fixed and the run and level
    // behind it vary.
    unsigned match;   // the bits that identify it
    bool end_of_block;
};

std::vector<ac_word> ac_words()
{
    std::vector<ac_word> words;
    for (const ac_code_pair& p : ac_code_pairs())
        for (std::uint32_t sign = 0; sign < 2; ++sign) {
            // The sign follows the word, so each listed pair yields two words one bit longer than
            // its code.
            const unsigned length = p.word.length + 1u;
            words.push_back({p.word.bits | sign << p.word.length, length, length, false});
        }
    words.push_back({end_of_block_code.bits, end_of_block_code.length, end_of_block_code.length, true});
    words.push_back({escape_code.bits, escape_length, escape_code.length, false});
    return words;
}

std::array<std::int8_t, 4096> build_ac_step_table()
{
    const std::vector<ac_word> words = ac_words();
    std::array<std::int8_t, 4096> t{};
    // Index 0 keeps the value 0, which copy_block takes as "no code starts here".
    for (unsigned window = 1; window < 4096; ++window) {
        unsigned at = 0;
        int total = 0;
        // Walks the codes from the window's first bit: at is where the next one starts, total the
        // bits to copy. Total can exceed 12, because an escape counts in full once its prefix is
        // visible: 100100000001 gives 3 + 3 + 24 = 30, still within the 32 bits peek returns.
        for (int codes = 0; codes < 4 && at < 12; ++codes) {
            const unsigned visible = 12 - at;
            const std::uint32_t bits = window >> at;
            const ac_word* found = nullptr;
            unsigned longer_length = 0;
            bool ambiguous = false;
            for (const ac_word& w : words) {
                // A code reaching past the window is compared by its visible bits only, so it
                // stays a candidate without being identified.
                const unsigned seen = w.match < visible ? w.match : visible;
                if (((bits ^ w.bits) & ((1u << seen) - 1u)) != 0) continue;
                if (w.match <= visible) {
                    found = &w;  // the code is wholly identified (prefix-free: only one)
                    break;
                }
                // Identified only by its visible bits: the window fixes its
                // length when every code it may be has the same one.
                if (longer_length && longer_length != w.length) ambiguous = true;
                longer_length = w.length;
            }
            if (found) {
                const bool escape = found->length == escape_length && !found->end_of_block &&
                                    found->bits == escape_code.bits;
                if (!escape && at + found->length > 12) break;
                total += int(found->length);
                if (found->end_of_block) {
                    // The digits 1000110 hold a 3-bit code and end of block, giving -7. The bits
                    // behind belong to the next block and must not be counted.
                    total = -total;
                    break;
                }
                // The bits after the prefix are run and level, not codes, so the walk cannot go on
                // through them.
                if (escape) break;
                at += found->length;
                continue;
            }
            // A first code longer than the window counts its full length.
            if (at == 0 && longer_length && !ambiguous) total = int(longer_length);
            break;
        }
        t[window] = std::int8_t(total);
    }
    return t;
}

// ---- reader and writer ----

struct rewrite_reader {
    const std::uint8_t* data;
    std::uint32_t bytes;
    std::uint64_t position;  // bit position; may pass the end, which the caller then sees
    std::uint64_t limit;     // bytes * 8
};

// Bytes before the index byte are final; the bits in acc reach memory only with a full word or in
// rewrite_flush_writer.
struct rewrite_writer {
    std::uint8_t* data;
    std::uint32_t bytes;
    std::uint32_t byte;    // where the accumulator goes
    std::uint64_t acc;     // pending bits, first at bit 0
    unsigned pending;      // bits in acc, below 64
    bool full;
};

// The next 32 bits from the reader's position, zeros past the row's end.
std::uint32_t peek(const rewrite_reader& r)
{
    const std::uint64_t byte = r.position >> 3;
    std::uint64_t word = 0;
    // The 8-byte load is used only where the row still has 8 bytes; nearer the end they are
    // gathered singly. Both ways put the first byte lowest, which for memcpy relies on a
    // little-endian host.
    if (byte + 8 <= r.bytes) {
        std::memcpy(&word, r.data + byte, 8);
    } else {
        for (std::uint64_t i = 0; i < 8 && byte + i < r.bytes; ++i) word |= std::uint64_t(r.data[byte + i]) << (8 * i);
    }
    // At most 7 bits are shifted out of 64, so the 32 returned are complete.
    return std::uint32_t(word >> (r.position & 7));
}

// Bits go out in whole 64-bit words; a word that would pass the room marks
// the output full, and nothing more is written.
void put(rewrite_writer& w, std::uint64_t bits, unsigned n)
{
    if (n == 0 || w.full) return;
    // copy passes a whole 32-bit window whatever n is; bits above n would otherwise be ORed into
    // later output.
    bits &= (std::uint64_t(1) << n) - 1;
    w.acc |= bits << w.pending;
    const unsigned total = w.pending + n;
    if (total < 64) {
        w.pending = total;
        return;
    }
    // All 64 bits are real output, so a word without room means that the row itself does not fit.
    if (std::uint64_t(w.byte) + 8 > w.bytes) {
        w.full = true;
        return;
    }
    std::memcpy(w.data + w.byte, &w.acc, 8);
    w.byte += 8;
    const unsigned spill = total - 64;
    // Keeps the bits that did not fit the stored word. With 60 pending and n = 7, four bits
    // complete the word, spill is 3 and bits >> 4 starts the next one.
    w.acc = spill ? bits >> (n - spill) : 0;
    w.pending = spill;
}

// One row's working state; in and out have to be opened before any step uses them.
struct rewrite_state {
    // The tables, looked up once a row.
    const std::uint16_t* skip_table = rewrite_skip_table().data();
    const std::uint32_t* luma_dc = rewrite_luma_dc_table().data();
    const std::uint32_t* chroma_dc = rewrite_chroma_dc_table().data();
    const std::int8_t* ac_step = rewrite_ac_step_table().data();
    rewrite_reader in;
    rewrite_writer out;
    e_rewrite_error error = e_rewrite_error::none;

    // Called between steps, not for each bit: a read past the end yields zeros and a full writer
    // ignores further bits, so a step can finish before the error is noticed. The first error
    // stays, and input_ended wins when both conditions hold.
    bool ok()
    {
        if (error != e_rewrite_error::none) return false;
        if (in.position > in.limit) error = e_rewrite_error::input_ended;
        else if (out.full) error = e_rewrite_error::output_full;
        return error == e_rewrite_error::none;
    }
    // n may be at most 32, the width of peek's result.
    void copy(unsigned n)
    {
        put(out, peek(in), n);
        in.position += n;
    }
    void skip(unsigned n) { in.position += n; }
    void write(code_word w) { put(out, w.bits, w.length); }
};

// DC size 0, which has no differential bits, then end of block 0110.
const code_word flat_luma = code_word_from_digits("1000110");
const code_word flat_chroma = code_word_from_digits("000110");
const code_word flat_alpha_runs = code_word_from_digits("110110");
const code_word alpha_end = code_word_from_digits("110");

void rewrite_open_reader(rewrite_state& s, const rewrite_row_job& job)
{
    s.in = {job.input, job.input_bytes, job.input_bit, std::uint64_t(job.input_bytes) * 8};
}

// Keeps the bits below output_bit in its byte.
void rewrite_open_writer(rewrite_state& s, const rewrite_row_job& job)
{
    // Starts at the byte that holds output_bit, with the bits below it loaded as already pending,
    // so the first store writes them back unchanged.
    const std::uint32_t byte = job.output_bit >> 3;
    const unsigned kept = job.output_bit & 7;
    s.out = {job.output, job.output_bytes, byte, 0, kept, false};
    if (kept) {
        // The byte may be read only if it lies within the room.
        if (byte >= job.output_bytes) s.out.full = true;
        else s.out.acc = job.output[byte] & ((1u << kept) - 1u);
    }
}

void rewrite_save_reader(const rewrite_state& s, rewrite_row_job& job)
{
    // The position can stand past the end after a cut code, so it is clamped to the row's last
    // bit.
    job.input_bit = std::uint32_t(s.in.position < s.in.limit ? s.in.position : s.in.limit);
}

// Writes the pending bits' bytes, no byte past the final position.
void rewrite_flush_writer(rewrite_state& s, rewrite_row_job& job)
{
    rewrite_writer& w = s.out;
    const unsigned bytes = (w.pending + 7) / 8;
    // The remainder needs its own room check, since put tests whole words only. A 40-bit row with
    // 4 bytes of room never fills a word and fails here, needing 5 bytes.
    if (!w.full && std::uint64_t(w.byte) + bytes > w.bytes) w.full = true;
    if (w.full) {
        if (s.error == e_rewrite_error::none) s.error = e_rewrite_error::output_full;
    } else {
        for (unsigned i = 0; i < bytes; ++i) w.data[w.byte + i] = std::uint8_t(w.acc >> (8 * i));
    }
    // Without room the position stays at its start, even if whole words were stored before; after
    // another error it covers the bits written so far.
    job.output_bit = w.full ? job.output_bit : w.byte * 8 + w.pending;
}

// The DC code (size code and differential bits), then AC codes through end
// of block, copied unchanged.
template <bool chroma>
void copy_block(rewrite_state& s)
{
    // The masks match the table sizes, 9 bits for luma and 10 for chroma.
    const std::uint32_t window = peek(s.in);
    const std::uint32_t dc = chroma ? s.chroma_dc[window & 1023] : s.luma_dc[window & 511];
    s.copy(dc & 0xff);
    while (s.ok()) {
        // One lookup can cover several codes. For the luma block 00 1 100 0110 the DC entry copies
        // 3 bits, then the window starts with 1000110 and the step -7 copies the rest and ends the
        // block.
        const int step = s.ac_step[peek(s.in) & 4095];
        if (step == 0) {
            // Past the row's end the window is zeros: the row was cut.
            s.error = s.in.position + 12 > s.in.limit ? e_rewrite_error::input_ended : e_rewrite_error::invalid_code;
            return;
        }
        s.copy(unsigned(step < 0 ? -step : step));
        if (step < 0) return;
    }
}

void rewrite_copy_luma_block(rewrite_state& s) { copy_block<false>(s); }
void rewrite_copy_chroma_block(rewrite_state& s) { copy_block<true>(s); }
void rewrite_copy_luma_block_flagged(rewrite_state& s)
{
    // Drops the block code, here the single bit 0, which the output syntax does not have.
    s.skip(1);
    copy_block<false>(s);
}
void rewrite_copy_chroma_block_flagged(rewrite_state& s)
{
    s.skip(1);
    copy_block<true>(s);
}

// One block of a kind-0 macroblock, by its block code.
template <bool chroma>
void rewrite_coded_block(rewrite_state& s)
{
    // The first stream bit is bit 0, so the digits 10 read as 1 and 11 as 3.
    const std::uint32_t code = peek(s.in) & 3u;
    if ((code & 1u) == 0) {
        chroma ? rewrite_copy_chroma_block_flagged(s) : rewrite_copy_luma_block_flagged(s);
    } else if (code == 1u) {  // 10: empty
        s.skip(2);
        s.write(chroma ? flat_chroma : flat_luma);
    } else {  // 11: DC only
        s.skip(2);
        const std::uint32_t window = peek(s.in);
        s.copy((chroma ? s.chroma_dc[window & 1023] : s.luma_dc[window & 511]) & 0xff);
        // The input has no AC part for this block, so its end must be supplied: chroma 11 010
        // becomes 010 0110.
        s.write(end_of_block_code);
    }
}

enum class e_alpha : std::uint8_t { none, runs, blocks };

struct mb_layout {
    unsigned chroma_blocks;
    e_alpha alpha;
};

// Being constexpr, it lets each mode's routines fix their block counts and alpha branch at compile
// time.
constexpr mb_layout layout_of_mode(unsigned mode)
{
    switch (mode) {
    case 0: return {2, e_alpha::none};
    case 1: return {2, e_alpha::runs};
    case 2: return {4, e_alpha::none};
    case 3: return {4, e_alpha::runs};
    case 4: return {8, e_alpha::none};
    case 5: return {8, e_alpha::runs};
    case 7: return {4, e_alpha::blocks};
    case 9: return {8, e_alpha::blocks};
    default: return {0, e_alpha::none};
    }
}

// Two halves of (alpha skip, difference) pairs, each closed by 110.
void copy_alpha_runs(rewrite_state& s)
{
    for (int half = 0; half < 2; ++half)
        while (s.ok()) {
            const std::uint32_t w = peek(s.in);
            // The end code has to be tested before the skip lengths: it shares its first two bits
            // with the 10-bit skip code, and only the third tells them apart.
            if ((w & 7u) == alpha_end.bits) {
                s.copy(3);
                break;
            }
            // The pair 0 10 copies 1 bit here and 2 bits below.
            s.copy((w & 1u) == 0 ? 1 : (w & 3u) == 1u ? 4 : 10);  // 0, 10 and 2 bits, 111 and 7 bits
            const std::uint32_t d = peek(s.in);
            s.copy((d & 1u) ? 2 : (d & 3u) == 2u ? 5 : 10);  // 1 and 1 bit, 01 and 3 bits, 00 and 8 bits
        }
}

// Runs after the colour blocks. The flag bit is read only in modes with alpha and is not written;
// a 1 means no alpha data follows, so a flat substitute is written. Alpha blocks use the luma
// codes, and carry block codes of their own only in a flagged macroblock.
template <unsigned mode, bool flagged>
void rewrite_alpha(rewrite_state& s)
{
    constexpr mb_layout l = layout_of_mode(mode);
    if constexpr (l.alpha != e_alpha::none) {
        const bool absent = (peek(s.in) & 1u) != 0;
        s.skip(1);
        if constexpr (l.alpha == e_alpha::runs) {
            if (absent) s.write(flat_alpha_runs);
            else copy_alpha_runs(s);
        } else {
            for (int b = 0; b < 4 && s.ok(); ++b) {
                if (absent) s.write(flat_luma);
                else if (flagged) rewrite_coded_block<false>(s);
                else rewrite_copy_luma_block(s);
            }
        }
    }
}

template <unsigned mode>
void rewrite_mb_full_kvq(rewrite_state& s)
{
    constexpr mb_layout l = layout_of_mode(mode);
    // Blocks have no block codes here, so each is copied as it stands: luma, chroma, then alpha.
    for (int b = 0; b < 4 && s.ok(); ++b) rewrite_copy_luma_block(s);
    for (unsigned b = 0; b < l.chroma_blocks && s.ok(); ++b) rewrite_copy_chroma_block(s);
    if (s.ok()) rewrite_alpha<mode, false>(s);
}

template <unsigned mode>
void rewrite_mb_flagged_kvq(rewrite_state& s)
{
    constexpr mb_layout l = layout_of_mode(mode);
    for (int b = 0; b < 4 && s.ok(); ++b) rewrite_coded_block<false>(s);
    for (unsigned b = 0; b < l.chroma_blocks && s.ok(); ++b) rewrite_coded_block<true>(s);
    if (s.ok()) rewrite_alpha<mode, true>(s);
}

// Reads no input. Mode 0 gives 4 * 7 + 2 * 6 = 40 bits, mode 1 adds 6 for the two alpha end codes,
// and mode 9 gives 28 + 48 + 28 = 104.
template <unsigned mode>
void write_flat_mb(rewrite_state& s)
{
    constexpr mb_layout l = layout_of_mode(mode);
    for (int b = 0; b < 4; ++b) s.write(flat_luma);
    for (unsigned b = 0; b < l.chroma_blocks; ++b) s.write(flat_chroma);
    if constexpr (l.alpha == e_alpha::runs) s.write(flat_alpha_runs);
    if constexpr (l.alpha == e_alpha::blocks)
        for (int b = 0; b < 4; ++b) s.write(flat_luma);
}

template <unsigned mode>
void rewrite_row(rewrite_state& s, rewrite_row_job& job)
{
    while (job.mb_count > 0 && s.ok()) {
        // The skip run before the next coded macroblock; five 0 bits are 31
        // and another code follows at once, even with the count reached.
        bool more = true;
        while (more && s.ok()) {
            const std::uint32_t w = peek(s.in);
            unsigned n;
            // Tested before the lookup because this code does not end the run: 00000 0001010 skips
            // 31 + 9 = 40.
            if ((w & 31u) == 0) {
                s.skip(5);
                n = 31;
            } else {
                const std::uint16_t e = s.skip_table[w & 511];
                s.skip(e & 0xff);
                n = e >> 8;
                more = false;
            }
            // A run code that passes the row's end must not produce macroblocks.
            if (!s.ok()) break;
            for (; n > 0 && job.mb_count > 0; --n, --job.mb_count) write_flat_mb<mode>(s);
            // Macroblocks left in the run when the count hits 0 are dropped, not written: a run of
            // 5 with 3 to go writes 3 and sets the mark.
            if (n > 0) job.run_overrun = 1;
        }
        // A run that completes the row has no kind bit behind it, so none may be read.
        if (job.mb_count == 0 || !s.ok()) break;
        const bool full = (peek(s.in) & 1u) != 0;
        s.skip(1);
        if (full) rewrite_mb_full_kvq<mode>(s);
        else rewrite_mb_flagged_kvq<mode>(s);
        --job.mb_count;
    }
}

}  // namespace

const std::array<std::uint16_t, 512>& rewrite_skip_table()
{
    // The function-local static is built once, even with concurrent first calls.
    static const std::array<std::uint16_t, 512> table = build_skip_table();
    return table;
}

const std::array<std::uint32_t, 512>& rewrite_luma_dc_table()
{
    // Building may throw std::logic_error, which then leaves bitstream_rewriter on its first use
    // of the table.
    static const std::array<std::uint32_t, 512> table = build_dc_table<512>(dc_size_code_luma);
    return table;
}

const std::array<std::uint32_t, 1024>& rewrite_chroma_dc_table()
{
    static const std::array<std::uint32_t, 1024> table = build_dc_table<1024>(dc_size_code_chroma);
    return table;
}

const std::array<std::int8_t, 4096>& rewrite_ac_step_table()
{
    static const std::array<std::int8_t, 4096> table = build_ac_step_table();
    return table;
}

void bitstream_rewriter(rewrite_row_job& job)
{
    // Cleared before the early returns, so results of an earlier call do not linger in a reused
    // job.
    job.run_overrun = 0;
    job.error = e_rewrite_error::none;
    using row_routine = void (*)(rewrite_state&, rewrite_row_job&);
    row_routine row = nullptr;
    switch (job.mode) {
    case 0: row = rewrite_row<0>; break;
    case 1: row = rewrite_row<1>; break;
    case 2: row = rewrite_row<2>; break;
    case 3: row = rewrite_row<3>; break;
    case 4: row = rewrite_row<4>; break;
    case 5: row = rewrite_row<5>; break;
    case 7: row = rewrite_row<7>; break;
    case 9: row = rewrite_row<9>; break;
    default: return;
    }
    // Returns before the writer is opened, so a row without macroblocks leaves the buffers and
    // positions alone.
    if (job.mb_count == 0) return;
    rewrite_state s;
    rewrite_open_reader(s, job);
    rewrite_open_writer(s, job);
    row(s, job);
    // The row loop stops at count 0 without another check, so an overrun in the last macroblock is
    // recorded here.
    s.ok();
    rewrite_save_reader(s, job);
    rewrite_flush_writer(s, job);
    // Taken after the flush, which can still report output_full.
    job.error = s.error;
}

}  // namespace vantrel
