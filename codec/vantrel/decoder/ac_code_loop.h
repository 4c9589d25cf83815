#pragma once
// The run/level loop of one block, shared by the kernel path's AC decoder and
// the AYUV path's macroblock decoders, which differ only in their readers.
// Reader: peek32() (the next 32 bits, first in bit 0; zero bits past the
// data), consume(n) and consume_end(n) (the end of block), false when the
// reader sees that the codes have passed the end of the data.
#include <cstdint>

#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/decoder/ac_decoder.h"

namespace vantrel {

// What decode_one_code returns when the block goes on.
inline constexpr std::uint8_t ac_code_continue = 0xFF;

// One step of the loop: a code (or two short ones, or one and the end of
// block) at scan position `pos`, at most 24 bits. Returns ac_code_continue
// with the codes consumed, else 0 at the end of the block or the
// e_decode_status of the fault; `pos` is the scan position after what was
// stored.
template <class Reader>
__attribute__((always_inline)) inline std::uint8_t decode_one_code(Reader& in, std::int16_t* block, unsigned& pos,
                                                                   const ac_code_table& table)
{
    constexpr std::uint8_t stream_end = e_decode_stream_end;
    const std::uint32_t w = in.peek32();
    const ac_table_entry& e = table.first[w & 4095];
    if (e.length != ac_kind_invalid && e.length <= 12) {
        // A short code, and often a second one or the end of block behind it.
        pos += e.run;
        if (pos > 63) return e_decode_scan_overrun;
        block[zigzag_order[pos]] = e.level;
        ++pos;
        const ac_table_entry& n = table.second[w & 4095];
        if (n.length == 0) return in.consume(e.length) ? ac_code_continue : stream_end;
        if (n.run == ac_second_end) return in.consume_end(n.length) ? std::uint8_t(0) : stream_end;
        pos += n.run;
        if (pos > 63) return e_decode_scan_overrun;
        block[zigzag_order[pos]] = n.level;
        ++pos;
        return in.consume(n.length) ? ac_code_continue : stream_end;
    }
    unsigned length = e.length;
    unsigned run = e.run;
    int level = e.level;
    if (length > 12) {
        if (length == ac_kind_end) return in.consume_end(end_of_block_code.length) ? std::uint8_t(0) : stream_end;
        if (length == ac_kind_escape) {
            run = (w >> 6) & 63;
            level = int((w >> 12) & 4095) - 2048;
            length = escape_length;
        } else {
            const ac_table_entry& l = table.long_codes[(w >> 7) & 1023];
            if (l.length == 0) return e_decode_bad_code;  // a tail no code has
            length = l.length;
            run = l.run;
            level = ((w >> (length - 1)) & 1) ? -l.level : l.level;
        }
    } else if (length == ac_kind_invalid) {
        return e_decode_bad_code;
    }
    pos += run;
    if (pos > 63) return e_decode_scan_overrun;
    block[zigzag_order[pos]] = std::int16_t(level);
    ++pos;
    return in.consume(length) ? ac_code_continue : stream_end;
}

// Returns 0, or the e_decode_status of the fault; `scan_position` is the
// scan position after the last coefficient stored.
template <class Reader>
std::uint8_t decode_ac_codes(Reader& in, std::int16_t* block, unsigned& scan_position)
{
    unsigned pos = scan_position;  // kept in a register: stores to the block cannot reach it
    const ac_code_table& table = ac_decode_table();
    for (;;) {
        const std::uint8_t status = decode_one_code(in, block, pos, table);
        if (status != ac_code_continue) {
            scan_position = pos;
            return status;
        }
    }
}

}  // namespace vantrel
