/*
 * Classifies frames by their first byte and converts the row-frame header to and from its eight
 * bytes. Reading goes through the classification first, so the fields are taken only from a frame
 * whose quality byte lies in the row range.
 */
#include "codec/vantrel/frame/frame_header.h"

namespace vantrel {

frame_kind kind_of_frame(std::uint8_t byte0)
{
    if (byte0 < 50) return frame_kind::difference_slices;
    if (byte0 > 50 && byte0 < 100) return frame_kind::slices;
    if (byte0 >= 151 && byte0 <= 199) return frame_kind::rows;
    return frame_kind::undecodable;
}

std::optional<std::uint32_t> read_u24(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Testing the position first keeps the unsigned subtraction from wrapping. With 10 bytes, 7 is
    // the last position that passes.
    if (at > bytes.size() || bytes.size() - at < 3) return std::nullopt;
    return load_u24(bytes.data() + at);
}

void write_row_frame_header(std::uint8_t* out, const row_frame_header& h)
{
    out[0] = std::uint8_t(h.quality + 100);
    out[1] = std::uint8_t(h.width);
    out[2] = std::uint8_t(h.width >> 8);
    out[3] = std::uint8_t(h.height);
    out[4] = std::uint8_t(h.height >> 8);
    // Mode 5 with large set gives 0x51.
    out[5] = std::uint8_t((h.mode & 0x0f) << 4 | (h.large ? 1 : 0));
    out[6] = h.short_dc ? 3 : 0;
    out[7] = 0;
}

std::optional<row_frame_header> read_row_frame_header(std::span<const std::uint8_t> frame)
{
    if (frame.size() < row_frame_header_bytes || kind_of_frame(frame[0]) != frame_kind::rows) return std::nullopt;
    row_frame_header h;
    h.quality = frame[0] - 100;
    h.width = std::uint16_t(frame[1] | frame[2] << 8);
    h.height = std::uint16_t(frame[3] | frame[4] << 8);
    h.mode = frame[5] >> 4;
    h.large = frame[5] & 1;
    h.short_dc = (frame[6] & 3) != 0;
    return h;
}

}  // namespace vantrel
