#pragma once
// Re-codes one macroblock row of the intra codec from the skip syntax of row
// frames into the ordinary syntax of slice-set frames, at bitstream level:
// skipped macroblocks become flat ones, empty and DC-only blocks become
// blocks with a zero DC difference or with their DC and end of block, and the
// kind bits, block codes and alpha flags are dropped. Every DC, AC and alpha
// code kept is copied bit for bit, so the output keeps the input's DC
// precision and decodes to the same pixels; no coefficient is decoded.
//
// Bits are in stream order: stream bit n is bit n mod 8 of byte n / 8.
//
// Every read is bounded by input_bytes and every write by output_bytes: a
// malformed row ends with an error and nothing read or written outside them.
#include <array>
#include <cstdint>

namespace vantrel {

enum class e_rewrite_error : std::uint8_t {
    none,
    input_ended,   // a code runs past the row's bytes
    invalid_code,  // twelve zero bits where an AC code starts
    output_full,   // the output's room is used up
};

struct rewrite_row_job {
    const std::uint8_t* input = nullptr;
    std::uint32_t input_bytes = 0;  // the row's byte length: no bit at or past it is read
    std::uint32_t input_bit = 0;    // the row's first bit; on return, after the last bit consumed
    std::uint32_t mb_count = 0;     // macroblocks to re-code; counted down to 0
    std::uint8_t* output = nullptr;
    std::uint32_t output_bytes = 0;  // bytes at output that may be written
    std::uint32_t output_bit = 0;    // where the output begins; on return, after the last bit written
    std::uint8_t mode = 0;           // the mode digit of the FourCC, 0..5, 7 or 9
    std::uint8_t run_overrun = 0;    // set: a skip run reached past the row's last macroblock
    e_rewrite_error error = e_rewrite_error::none;
};

// Re-codes job.mb_count macroblocks. The bits below output_bit in its byte
// are kept; no byte after the final output position is touched. A mode
// without a layout (6, 8, above 9) converts nothing and leaves the job as it
// was. A skip run past the row's end writes flat macroblocks up to the count,
// drops the rest of the run and sets run_overrun; that is not an error.
// After an error the input position stands where the re-writer stopped, and
// the output position where it started when the room ran out.
void bitstream_rewriter(rewrite_row_job& job);

// The re-writer's constant tables, built from the codec's code list on first
// use; an index is made of the next input bits, the first bit as index bit 0.
// Skip codes: n in the high byte, the code's length in the low byte (five 0
// bits, 31 and another code, are tested before the lookup).
const std::array<std::uint16_t, 512>& rewrite_skip_table();
// DC codes (size code and differential bits): the total length L in the low
// byte and L one-bits above it.
const std::array<std::uint32_t, 512>& rewrite_luma_dc_table();
const std::array<std::uint32_t, 1024>& rewrite_chroma_dc_table();
// The bits of the whole AC codes a 12-bit window starts with (up to four,
// an escape counted as 24 bits), negative when they end with end of block;
// 0 where no code starts.
const std::array<std::int8_t, 4096>& rewrite_ac_step_table();

}  // namespace vantrel
