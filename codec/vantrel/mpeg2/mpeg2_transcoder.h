#pragma once
// Translates the coded data of one macroblock row of the intra codec into the
// macroblocks of one MPEG-2 intra slice, code by code: the intra codec uses
// MPEG-2's intra code tables but sends its bits least significant first,
// negates the DC difference, lays out its escapes its own way, has a few
// run/level words MPEG-2 lacks and, in row frames, skips flat macroblocks.
// Coefficients are never reconstructed.
//
// Every read is bounded by the input's size and every write by the output's
// room: a malformed row fails the translation with nothing written past the
// room.
#include <cstdint>

namespace vantrel {

struct mpeg2_row_job {
    const std::uint8_t* input = nullptr;
    std::uint32_t input_size = 0;        // bytes at input that may be read
    std::uint32_t input_bit_position = 0;  // read and advanced
    std::uint8_t mode = 0;               // the intra codec's mode digit
    std::uint8_t skip_syntax = 0;        // 1: the skip syntax of row frames
    std::uint8_t* output = nullptr;      // null: nothing is written, the walk only reads
    std::uint32_t output_capacity = 0;   // bytes at output that may be written
    std::uint32_t output_bit_position = 0;  // read and advanced; the bits before it are kept
    // The bits every macroblock starts with, most significant first: 11 is
    // address increment 1 and type Intra. Length 0 writes none.
    std::uint32_t header_code = 3;
    std::uint8_t header_length = 2;
    std::uint32_t count = 0;             // macroblocks to translate; counted down
};

enum class e_translate_result : std::uint8_t {
    ok,
    input_ended,      // a code runs past the input
    invalid_code,     // twelve zero bits where an AC code starts
    coefficient_overrun,  // a block's codes pass position 63
    skip_overrun,     // a skip run longer than the macroblocks left
    output_full,      // the output's room is used up
};

// Translates job.count macroblocks. On success the count is 0 and both
// positions stand after the row (the output not padded); on failure the
// positions are where it stopped and nothing was written past the room.
e_translate_result mpeg2_transcoder(mpeg2_row_job& job);

// MPEG-2's macroblock_address_increment code for increment (1 or more),
// escapes included, appended to an MSB-first writer by the caller: returns the
// code bits (most significant first) of the last part and its length, and
// the number of 11-bit escapes 0000 0001 000 that go before it.
struct address_increment_code {
    std::uint32_t escapes = 0;
    std::uint32_t bits = 0;
    std::uint8_t length = 0;
};
address_increment_code mpeg2_address_increment(std::uint32_t increment);

}  // namespace vantrel
