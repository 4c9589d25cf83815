#include "codec/vantrel/decoder/ac_decoder.h"

#include "codec/vantrel/bitstream/code_list.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/decoder/ac_code_loop.h"

namespace vantrel {

namespace {

constexpr unsigned long_prefix_bits = 7;  // every code longer than 12 bits starts with seven 0 bits

ac_code_table build_ac_table()
{
    ac_code_table t{};  // unfilled entries: ac_kind_invalid (only twelve zero bits stay so)
    for (const ac_code_pair& p : ac_code_pairs()) {
        const unsigned length = p.word.length + 1u;  // with the sign bit
        for (unsigned sign = 0; sign < 2; ++sign) {
            const std::uint32_t bits = p.word.bits | (sign << p.word.length);
            if (length <= 12) {
                const ac_table_entry e{std::int16_t(sign ? -p.level : p.level), p.run, std::uint8_t(length)};
                for (unsigned rest = 0; rest < (1u << (12 - length)); ++rest) t.first[bits | (rest << length)] = e;
            } else {
                const ac_table_entry e{std::int16_t(p.level), p.run, std::uint8_t(length)};
                const std::uint32_t tail = bits >> long_prefix_bits;
                const unsigned tail_length = length - 1 - long_prefix_bits;  // the sign is read apart
                if (sign == 0) {
                    for (unsigned rest = 0; rest < (1u << (10 - tail_length)); ++rest)
                        t.long_codes[(tail & ((1u << tail_length) - 1)) | (rest << tail_length)] = e;
                }
                t.first[bits & 4095] = ac_table_entry{0, 0, ac_kind_long};
            }
        }
    }
    for (unsigned rest = 0; rest < (1u << (12 - escape_code.length)); ++rest)
        t.first[escape_code.bits | (rest << escape_code.length)] = ac_table_entry{0, 0, ac_kind_escape};
    for (unsigned rest = 0; rest < (1u << (12 - end_of_block_code.length)); ++rest)
        t.first[end_of_block_code.bits | (rest << end_of_block_code.length)] = ac_table_entry{0, 0, ac_kind_end};
    for (unsigned i = 0; i < 4096; ++i) {
        const ac_table_entry& e = t.first[i];
        if (e.length == ac_kind_invalid || e.length > 12) continue;
        // The bits after the first code, with zeros in place of the bits
        // beyond the 12: a code that fits in what is known does not depend on them.
        const unsigned known = 12 - e.length;
        const ac_table_entry& n = t.first[i >> e.length];
        if (n.length != ac_kind_invalid && n.length <= known)
            t.second[i] = ac_table_entry{n.level, n.run, std::uint8_t(e.length + n.length)};
        else if (n.length == ac_kind_end && end_of_block_code.length <= known)
            t.second[i] = ac_table_entry{0, ac_second_end, std::uint8_t(e.length + end_of_block_code.length)};
    }
    // The 10-bit entries from the 12-bit ones: an index whose codes (up to
    // two, or one and the end of block) end within the 10 bits decodes the
    // same whatever the two bits after them.
    for (unsigned i = 0; i < (1u << ac_pair_bits); ++i) {
        const ac_table_entry& e = t.first[i];
        const ac_table_entry& n = t.second[i];
        ac_pair_entry& p = t.pairs[i];
        p = ac_pair_entry{0, ac_pair_other, 0, 0, 0, 0};
        if (e.length == ac_kind_end) {
            p = ac_pair_entry{end_of_block_code.length, ac_pair_eob, 0, 0, 0, 0};
        } else if (e.length != ac_kind_invalid && e.length <= ac_pair_bits) {
            if (n.length == 0 || n.length > ac_pair_bits)
                p = ac_pair_entry{e.length, ac_pair_codes, e.run, 0, e.level, e.level};
            else if (n.run == ac_second_end)
                p = ac_pair_entry{n.length, ac_pair_end, e.run, 0, e.level, e.level};
            else
                p = ac_pair_entry{n.length, ac_pair_codes, e.run, std::uint8_t(n.run + 1), e.level, n.level};
        }
    }
    return t;
}

}  // namespace

ac_code_table build_ac_decode_table() { return build_ac_table(); }

namespace {

// The row reader does not test the end per code: past the end it reads zero
// bits, so at most one code can reach into them before twelve zero bits fail
// the block; the end-of-block code, which a block needs to succeed, is tested.
struct row_reader {
    row_bit_reader& bits;
    std::uint32_t peek32() const { return bits.peek32(); }
    bool consume(unsigned n) {
        bits.consume(n);
        return true;
    }
    bool consume_end(unsigned n) {
        bits.consume_and_reload(n);
        return !bits.past_end();
    }
};

// The same reading on the block reader, which lives in registers for the
// whole block.
struct block_reader {
    block_bit_reader bits;
    std::uint32_t peek32() const { return bits.peek32(); }
    bool consume(unsigned n) {
        bits.consume(n);
        return true;
    }
    bool consume_end(unsigned n) {
        bits.consume(n);
        return !bits.past_end();
    }
};

// The short codes through the 10-bit pairs; anything else (a longer code, an
// escape, a fault, a run that reaches past the block) is one step of the loop
// of every reader, which decides it as it would alone.
std::uint8_t decode_block_codes(block_reader& in, std::int16_t* block, unsigned& scan_position)
{
    const ac_code_table& table = ac_decode_table();
    unsigned pos = scan_position;
    for (;;) {
        const std::uint32_t w = in.peek32();
        const ac_pair_entry p = table.pairs[w & ((1u << ac_pair_bits) - 1)];
        const unsigned first = pos + p.run1;
        const unsigned second = first + p.delta2;
        if (p.kind == ac_pair_codes && second <= 63) {
            block[zigzag_order[first]] = p.level1;
            block[zigzag_order[second]] = p.level2;
            pos = second + 1;
            in.consume(p.length);
            continue;
        }
        if (p.kind == ac_pair_eob) {
            scan_position = pos;
            return in.consume_end(p.length) ? std::uint8_t(0) : std::uint8_t(e_decode_stream_end);
        }
        if (p.kind == ac_pair_end && first <= 63) {
            block[zigzag_order[first]] = p.level1;
            scan_position = first + 1;
            return in.consume_end(p.length) ? std::uint8_t(0) : std::uint8_t(e_decode_stream_end);
        }
        const std::uint8_t status = decode_one_code(in, block, pos, table);
        if (status != ac_code_continue) {
            scan_position = pos;
            return status;
        }
    }
}

}  // namespace

bool decode_ac_coefficients(row_context& row, std::int16_t* block)
{
    std::uint8_t status;
    if (!row.bits.error) {
        block_reader in{block_bit_reader(row.bits.data, row.bits.size, row.bits.position() + row.bits.pending)};
        status = decode_block_codes(in, block, row.scan_position);
        row.bits.seek(in.bits.position());
    } else {
        // A reader whose position has left the data stays where it is.
        row_bit_reader bits = row.bits;
        bits.consume(bits.pending);
        bits.pending = 0;
        row_reader in{bits};
        status = decode_ac_codes(in, block, row.scan_position);
        row.bits = bits;
    }
    if (status) row.fail(status);
    return status == 0;
}

}  // namespace vantrel
