#pragma once
// The run codes of 8-bit alpha (modes 1, 3 and 5), for any bit writer: a
// macroblock's alpha as two halves of 16 x 8 samples. A sample's difference
// is the sample above it minus the sample, modulo 256; the first row of a
// half takes the running alpha row as the row above, and the half's last row
// then becomes the running row. Each nonzero difference is coded, in raster
// order, as the skip code of the zero differences before it and its
// difference code; the end code closes each half (alone, when the half
// repeats the running row).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel {

// `alpha`: 16 rows of 16 samples, `stride` bytes apart; `put(code, length)`
// writes one code.
template <class Put>
void put_alpha_run_codes(const std::uint8_t* alpha, std::ptrdiff_t stride, std::uint8_t* alpha_row, Put&& put)
{
    const vlc_tables& t = codec_tables();
    for (int half = 0; half < 2; ++half) {
        const std::uint8_t* above = alpha_row;
        unsigned zeros = 0;  // at most 127: a half has 128 samples
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t* row = alpha + (8 * half + r) * stride;
            for (int c = 0; c < 16; ++c) {
                const unsigned v = static_cast<std::uint8_t>(above[c] - row[c]);
                if (v == 0) {
                    ++zeros;
                    continue;
                }
                put(t.alpha_codes[v][zeros], t.alpha_lengths[v][zeros]);
                zeros = 0;
            }
            above = row;
        }
        put(alpha_end_code, alpha_end_length);
        std::memcpy(alpha_row, above, 16);
    }
}

}  // namespace vantrel
