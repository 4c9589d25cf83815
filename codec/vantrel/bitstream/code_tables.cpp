/*
 * Expands the short code lists into lookup tables, so that coding a symbol takes one index instead
 * of a computation. build_tables fills one zeroed vlc_tables object part by part, and codec_tables
 * keeps it for the life of the process. The encoder tables hold complete codes, with sign or extra
 * bits already appended, and the alpha decode tables invert the alpha codes made here. A change to
 * an alpha code must therefore be made in both directions.
 */
#include "codec/vantrel/bitstream/code_tables.h"

#include <bit>
#include <memory>

#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/static_tables.h"

namespace vantrel {

namespace {

void fill_dc(std::array<std::uint32_t, 4096>& codes, std::array<std::uint8_t, 4096>& lengths,
             code_word (*size_code)(unsigned)) {
    for (int d = -2047; d <= 2047; ++d) {
        const unsigned magnitude = static_cast<unsigned>(d < 0 ? -d : d);
        const unsigned size = static_cast<unsigned>(std::bit_width(magnitude));
        // A negative difference is sent as d + 2^size - 1, whose top bit is 0, while a positive
        // one has top bit 1. For -5 the size is 3 and extra is 2; after the luma size word 101 the
        // code is 5 | 2 << 3 = 21, in 6 bits. Zero has size 0 and no extra bits.
        const std::uint32_t extra = static_cast<std::uint32_t>(d >= 0 ? d : d + (1 << size) - 1);
        const code_word word = size_code(size);
        codes[static_cast<std::size_t>(d + 2048)] = word.bits | (extra << word.length);
        lengths[static_cast<std::size_t>(d + 2048)] = static_cast<std::uint8_t>(word.length + size);
    }
    codes[0] = codes[1];
    lengths[0] = lengths[1];
}

std::uint32_t escape_entry(unsigned run, int level) {
    // For run 3 and level -5 the fields are 32, 3 << 6 and 2043 << 12. The 24 bits and the length
    // byte fill the 32-bit entry exactly.
    const std::uint32_t bits =
        escape_code.bits | (run << 6) | (static_cast<std::uint32_t>(level + 2048) << 12);
    return (bits << 8) | escape_length;
}

void fill_ac(vlc_tables& t) {
    // Every slot gets an escape first; the pairs with a code word then overwrite theirs, so this
    // order matters.
    for (unsigned run = 0; run < 64; ++run)
        for (int level = -2048; level <= 2047; ++level)
            t.ac_codes[static_cast<unsigned>(level + 2048) * 64u + run] = escape_entry(run, level);
    for (const ac_code_pair& pair : ac_code_pairs()) {
        for (int sign = 0; sign < 2; ++sign) {
            // The sign follows the word, 1 for negative. Run 0, level -1 has the word 10, giving
            // bits 0b101 and length 3.
            const std::uint32_t bits = pair.word.bits | (static_cast<std::uint32_t>(sign) << pair.word.length);
            const int level = sign != 0 ? -pair.level : pair.level;
            t.ac_codes[static_cast<unsigned>(level + 2048) * 64u + pair.run] = (bits << 8) | (pair.word.length + 1u);
        }
    }
}

// Skip code of k zero differences: 0; 1 0 and k - 1 in 2 bits; 1 1 1 and k in 7 bits.
code_word alpha_skip_code(unsigned k) {
    if (k == 0) return {0, 1};
    if (k <= 4) return {0b01u | ((k - 1) << 2), 4};
    // The third bit must be 1 here, because 1 1 0 is the end code.
    return {0b111u | (k << 3), 10};
}

// Difference code of v (mod 256): 1 0 for 1, 1 1 for 255, 0 1 sign and
// magnitude - 2 for +-2..5, else 0 0 and the 8-bit value.
code_word alpha_difference_code(unsigned v) {
    if (v == 1) return {0b01, 2};
    if (v == 255) return {0b11, 2};
    if (v >= 2 && v <= 5) return {0b10u | ((v - 2) << 3), 5};
    // For 253, which is -3, the magnitude field is 1 and the code is 0b01110.
    if (v >= 251 && v <= 254) return {0b10u | (1u << 2) | ((256 - v - 2) << 3), 5};
    return {v << 2, 10};
}

void fill_alpha(vlc_tables& t) {
    for (unsigned k = 0; k < 128; ++k) {
        const code_word run = alpha_skip_code(k);
        t.alpha_zero_run_codes[k] = (run.bits << 8) | run.length;
    }
    for (unsigned v = 0; v < 256; ++v) {
        const code_word value = alpha_difference_code(v);
        t.alpha_value_codes[v] = (value.bits << 8) | value.length;
    }
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 128; ++k) {
            const code_word skip = alpha_skip_code(k);
            const code_word difference = alpha_difference_code(v);
            t.alpha_codes[v][k] = skip.bits | (difference.bits << skip.length);
            t.alpha_lengths[v][k] = static_cast<std::uint8_t>(skip.length + difference.length);
        }
    // No single skip or difference code is longer than 10 bits, so one lookup settles it. Shorter
    // codes fill every slot that shares their low bits: any j ending in 0b1001 gives skip 3 with 4
    // bits used.
    for (unsigned j = 0; j < 1024; ++j) {
        std::uint16_t run;
        if ((j & 1) == 0) run = 0 | (1 << 8);
        else if ((j & 3) == 1) run = static_cast<std::uint16_t>((((j >> 2) & 3) + 1) | (4 << 8));
        else if ((j & 7) == 7) run = static_cast<std::uint16_t>(((j >> 3) & 127) | (10 << 8));
        else run = alpha_end_entry;
        t.alpha_run_decode[j] = run;

        std::uint16_t value;
        if ((j & 1) != 0) value = static_cast<std::uint16_t>(((j & 2) != 0 ? 255 : 1) | (2 << 8));
        else if ((j & 3) == 2) {
            const unsigned magnitude = ((j >> 3) & 3) + 2;
            value = static_cast<std::uint16_t>(((j & 4) != 0 ? 256 - magnitude : magnitude) | (5 << 8));
        } else value = static_cast<std::uint16_t>(((j >> 2) & 255) | (10 << 8));
        t.alpha_value_decode[j] = value;
    }
}

void fill_skip_runs(vlc_tables& t) {
    for (unsigned c = 0; c < 31; ++c) {
        const unsigned n = c + 1;
        const unsigned k = static_cast<unsigned>(std::bit_width(n)) - 1;
        // For c = 5, n is 6 and k is 2, so the code is 4 | 2 << 3 = 20 in 5 bits, sent as 0 0 1 0
        // 1. The largest c gives k = 4, which leaves five zeros free.
        t.skip_run_codes[c] = static_cast<std::uint16_t>((1u << k) | ((n - (1u << k)) << (k + 1)));
        t.skip_run_lengths[c] = static_cast<std::uint8_t>(2 * k + 1);
    }
}

std::unique_ptr<vlc_tables> build_tables() {
    // The AC table alone takes 1 MiB, so the object is built on the heap.
    auto t = std::make_unique<vlc_tables>();
    fill_dc(t->dc_luma_codes, t->dc_luma_lengths, dc_size_code_luma);
    fill_dc(t->dc_chroma_codes, t->dc_chroma_lengths, dc_size_code_chroma);
    fill_ac(*t);
    fill_alpha(*t);
    fill_skip_runs(*t);
    return t;
}

}  // namespace

const vlc_tables& codec_tables() {
    static const std::unique_ptr<vlc_tables> tables = build_tables();
    return *tables;
}

bool init_codec_tables() {
    codec_tables();
    return init_static_tables();
}

// Bits at n and above are dropped: 0b110 with n = 3 gives 0b011. n is at most 32.
std::uint32_t reverse_bits(std::uint32_t value, unsigned n) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < n && i < 32; ++i) out |= ((value >> i) & 1u) << (n - 1 - i);
    return out;
}

}  // namespace vantrel
