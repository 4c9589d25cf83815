#include "codec/vantrel/encoder/alpha_run_coder.h"

#include <cstring>

#include "codec/vantrel/bitstream/code_tables.h"

namespace vantrel {

bool vlc_write_alpha_buffer(bit_writer& out, const std::uint8_t* alpha, std::ptrdiff_t stride,
                            std::uint8_t* alpha_row) {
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
                out.put(t.alpha_codes[v][zeros], t.alpha_lengths[v][zeros]);
                zeros = 0;
            }
            above = row;
        }
        out.put(alpha_end_code, alpha_end_length);
        std::memcpy(alpha_row, above, 16);
    }
    return out.ok();
}

}  // namespace vantrel
