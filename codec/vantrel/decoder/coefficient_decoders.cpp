/*
 * Reads the coefficients of whole macroblocks for the AYUV path. Each public decoder passes its
 * block order to one shared loop, which clears a slot, stores the DC difference, and then either
 * marks the block as having no AC codes or runs the shared AC loop on it. The bit position carries
 * over from block to block, so the first fault ends the macroblock, and blocks already decoded
 * stay in their slots.
 */
#include "codec/vantrel/decoder/coefficient_decoders.h"

#include <cstring>

#include "codec/vantrel/decoder/ac_code_loop.h"
#include "codec/vantrel/decoder/dc_decoders.h"

namespace vantrel {

namespace {

// Passes on the result of each skip, so the AC loop stops at the first code that runs past the
// data, not only at the end of block.
struct slice_reader {
    bit_reader& in;
    std::uint32_t peek32() const { return in.peek(32); }
    bool consume(unsigned n) { return in.skip(n); }
    bool consume_end(unsigned n) { return in.skip(n); }
};

// `chroma` picks the DC size codes; the alpha slots 12..15 have it false and so read the luma
// ones.
struct slot_order {
    std::uint8_t slot;
    bool chroma;
};

// Stream order of the blocks: luma 0, 2, 1, 3; then Cb/Cr pairs; then alpha.
constexpr slot_order order_420[] = {{0, false}, {2, false}, {1, false}, {3, false}, {4, true}, {6, true}};
constexpr slot_order order_422[] = {{0, false}, {2, false}, {1, false}, {3, false}, {4, true}, {6, true},
                                    {5, true},  {7, true}};
constexpr slot_order order_422_alpha[] = {{0, false}, {2, false},  {1, false},  {3, false},
                                          {4, true},  {6, true},   {5, true},   {7, true},
                                          {12, false}, {14, false}, {13, false}, {15, false}};
constexpr slot_order order_444[] = {{0, false}, {2, false}, {1, false}, {3, false}, {4, true},  {6, true},
                                    {5, true},  {7, true},  {8, true},  {10, true}, {9, true}, {11, true}};
constexpr slot_order order_444_alpha[] = {{0, false}, {2, false},  {1, false},  {3, false},  {4, true},
                                          {6, true},  {5, true},   {7, true},   {8, true},   {10, true},
                                          {9, true},  {11, true},  {12, false}, {14, false}, {13, false},
                                          {15, false}};

template <std::size_t n>
bool decode_blocks(bit_reader& in, macroblock_blocks& blocks, const slot_order (&order)[n])
{
    if (in.error) return false;
    slice_reader reader{in};
    for (const slot_order& o : order) {
        std::int16_t* block = blocks[o.slot].data();
        // The AC loop stores only the positions that codes name, so old values in a reused slot
        // would otherwise remain.
        std::memset(block, 0, 64 * sizeof(std::int16_t));
        unsigned total = 0;
        block[0] = decode_dc_difference(o.chroma ? dc_chroma_code_table() : dc_luma_code_table(), in.peek(32), total);
        if (!in.skip(total)) return false;
        // The first code alone tells a block without AC coefficients.
        if ((ac_decode_table().first[in.peek(12)].length) == ac_kind_end) {
            // An escape level lies in -2048..2047, so it cannot be mistaken for the marker.
            block[1] = no_ac_marker;
            if (!in.skip(end_of_block_code.length)) return false;
            continue;
        }
        unsigned pos = 1;
        if (decode_ac_codes(reader, block, pos)) {
            // A bad code or a scan overrun is found by the loop, not the reader, so the error is
            // set here; a later call with the same reader then returns at once.
            in.error = true;
            return false;
        }
    }
    return true;
}

}  // namespace

bool macroblock_coefficient_decoder_1(bit_reader& in, macroblock_blocks& blocks)
{
    return decode_blocks(in, blocks, order_420);
}

bool macroblock_coefficient_decoder_2(bit_reader& in, macroblock_blocks& blocks)
{
    return decode_blocks(in, blocks, order_422);
}

bool macroblock_coefficient_decoder_3(bit_reader& in, macroblock_blocks& blocks)
{
    return decode_blocks(in, blocks, order_422_alpha);
}

bool macroblock_coefficient_decoder_4(bit_reader& in, macroblock_blocks& blocks)
{
    return decode_blocks(in, blocks, order_444);
}

bool macroblock_coefficient_decoder_5(bit_reader& in, macroblock_blocks& blocks)
{
    return decode_blocks(in, blocks, order_444_alpha);
}

}  // namespace vantrel
