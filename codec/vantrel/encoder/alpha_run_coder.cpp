/*
 * Hands each alpha run code to the bit writer as it is produced, and checks the writer's state
 * once, after the last code.
 */
#include "codec/vantrel/encoder/alpha_run_coder.h"

#include "codec/vantrel/bitstream/alpha_run_codes.h"

namespace vantrel {

bool vlc_write_alpha_buffer(bit_writer& out, const std::uint8_t* alpha, std::ptrdiff_t stride,
                            std::uint8_t* alpha_row) {
    put_alpha_run_codes(alpha, stride, alpha_row, [&](std::uint32_t code, unsigned length) { out.put(code, length); });
    return out.ok();
}

}  // namespace vantrel
