/*
 * Checks a compressed frame's structure by walking its macroblock codes, with no picture buffer
 * involved. validate_frame picks the layout from byte 0 and the 24-bit field, then hands
 * validate_picture one picture or two fields. That method follows the stored lengths and has walk
 * run the scanner over each stretch. Expected macroblock counts come from the context's width,
 * height and mode, so these must already describe the stream.
 */
#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/slice_scanner.h"

namespace vantrel {

namespace {

// Walks `count` macroblocks, in chunks the scan record can count.
bool walk(scan_state& s, std::int64_t count)
{
    // A count of 70000 goes as 65535 and then 4465, with the bit position carried on in the
    // record. Zero succeeds without scanning.
    while (count > 0) {
        const std::uint16_t chunk = std::uint16_t(count > 0xffff ? 0xffff : count);
        s.mb_count = chunk;
        slice_scanner(s);
        // Macroblocks left over mean the scanner stopped early.
        if (s.mb_count != 0) return false;
        count -= chunk;
    }
    return true;
}

}  // namespace

bool codec_context::validate_picture(const std::uint8_t* frame, std::int32_t size, std::int32_t offset,
                                     bool field) const
{
    if (!frame || size < 1 || offset < 0 || std::uint32_t(size) > bit_reader::max_size) return false;
    const std::uint8_t* picture = frame + offset;
    const std::uint8_t byte0 = frame[0];
    if (byte0 >= 151 && byte0 <= 199) {
        if (size < std::int32_t(row_frame_header_bytes)) return false;
        const auto h = read_row_frame_header({picture, std::size_t(size)});
        if (!h || h->width != width || h->height != height || h->mode != mode()) return false;
        // Every row: its length inside the frame, its skip-syntax data ending inside its length.
        const std::int32_t rows = (height + 15) / 16;
        const std::int32_t mbw = (width + 15) / 16;
        std::int64_t p = row_frame_header_bytes;
        for (std::int32_t r = 0; r < rows; ++r) {
            if (p + 3 > size) return false;
            const std::uint32_t length = load_u24(picture + p);
            if (length < slice_length_bytes || p + length > size) return false;
            // Scanning starts at bit 24, behind the row's length bytes, and the limit is the row's
            // own length, so a row can't borrow data from the next.
            scan_state s{picture + p, 24, 0, std::uint8_t(mode()), 1, std::int32_t(length)};
            if (!walk(s, mbw)) return false;
            p += length;
        }
        return true;
    }
    if (byte0 > 99) return false;

    scan_state s{picture, 0, 0, std::uint8_t(mode()), 0, size};
    // Strips are measured in frame lines: 16 lines of a field span 32 of the frame.
    const std::int32_t strip = 16 << (field ? 1 : 0);
    const std::int32_t m = width / 16;
    // Only the picture at offset 0 has the 4-byte header in front; field 1 begins directly with
    // its first slice length.
    std::int64_t p = offset == 0 ? std::int64_t(slice_set_header_bytes) : 0;
    for (int k = 0; k < slices_per_picture; ++k) {
        if (p + 3 > size) return false;
        const std::uint32_t length = load_u24(picture + p);
        s.bit_pos = std::uint32_t((p + 3) * 8);
        for (std::int64_t y = std::int64_t(k) * strip; y < height; y += 4 * strip) {
            if (!walk(s, m) || std::int64_t(s.bit_pos / 8) - p > length) return false;
        }
        // The partial column at the right edge is coded at the end of the last slice, one
        // macroblock per whole strip: 67 for 1080 lines.
        if (k == 3 && (width & 15) != 0 && !walk(s, height / strip)) return false;
        // Rounds up to whole bytes and includes the 3 length bytes, so a stored length below 3
        // fails too.
        const std::int64_t used = (std::int64_t(s.bit_pos) + 7) / 8 - p;
        if (used > length) return false;
        p += length;
    }
    return true;
}

int validate_frame(const codec_context* context, const std::uint8_t* frame, std::size_t size)
{
    // Bit positions are 32-bit: a frame past what they can count is refused.
    if (!context || !frame || size < 4 || size > bit_reader::max_size) return 0;
    const std::int32_t n = std::int32_t(size);
    const std::uint8_t byte0 = frame[0];
    if (byte0 >= 151 && byte0 <= 199) return context->validate_picture(frame, n, 0, false) ? 1 : 0;
    if (byte0 >= 100) return 0;
    const std::int64_t a = load_u24(frame + 1);
    if (a != 4 && n > a + 4) {
        // With 1000 bytes and an offset of 600, field 0 is checked against 600 bytes and field 1
        // against the remaining 400. Offsets below 4 fail here, as no slice length fits.
        if (!context->validate_picture(frame, std::int32_t(a), 0, true)) return 0;
        return context->validate_picture(frame, n - std::int32_t(a), std::int32_t(a), true) ? 1 : 0;
    }
    return context->validate_picture(frame, n, 0, false) ? 1 : 0;
}

}  // namespace vantrel
