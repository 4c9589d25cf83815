#pragma once
// Checks of a coded slice-set frame against what a decoder reads: the frame
// layer's validation, and a stricter walk that takes exactly the macroblocks
// the decoder's slice layout names and requires each slice's data to end in
// its last byte, so that a missing bottom strip, edge column or macroblock
// shows.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/slice_layout.h"
#include "codec/vantrel/frame/slice_scanner.h"

#include <cstdint>
#include <span>
#include <string>

namespace vantrel::testing {

// The picture's slices from `at`; returns the offset after them, or 0 with a
// reason in `why`.
inline std::size_t walk_picture_exactly(std::span<const std::uint8_t> frame, std::size_t at, std::int32_t width,
                                        std::int32_t lines, int mode, std::string& why)
{
    const slice_layout layout{width, lines};
    for (int k = 0; k < slices_per_picture; ++k) {
        if (at + slice_length_bytes > frame.size()) {
            why = "slice " + std::to_string(k) + " starts past the frame";
            return 0;
        }
        const std::uint32_t length = load_u24(frame.data() + at);
        if (length < slice_length_bytes || at + length > frame.size()) {
            why = "slice " + std::to_string(k) + " length " + std::to_string(length) + " outside the frame";
            return 0;
        }
        scan_state s{frame.data() + at, 24, 0, std::uint8_t(mode), 0, std::int32_t(length)};
        std::int64_t left = layout.macroblocks_in_slice(k);
        while (left > 0) {
            s.mb_count = std::uint16_t(left > 0xffff ? 0xffff : left);
            const std::int64_t chunk = s.mb_count;
            slice_scanner(s);
            if (s.mb_count != 0) {
                why = "slice " + std::to_string(k) + " stops " + std::to_string(s.mb_count) + " macroblocks early";
                return 0;
            }
            left -= chunk;
        }
        if ((s.bit_pos + 7) / 8 != length) {
            why = "slice " + std::to_string(k) + " walks to byte " + std::to_string((s.bit_pos + 7) / 8) +
                  " of " + std::to_string(length);
            return 0;
        }
        at += length;
    }
    return at;
}

// A decoder context of the stream, for validation.
struct validator {
    codec_context decoder;
    validator(std::uint32_t fourcc, std::int32_t width, std::int32_t height)
    {
        bitmap_info_header h;
        h.width = width;
        h.height = height;
        h.compression = fourcc;
        h.bit_count = 24;
        decoder.set_fourcc(fourcc);
        decoder.setup_decoder(h, h);
    }
    bool validate(std::span<const std::uint8_t> frame) const
    {
        return validate_frame(&decoder, frame.data(), frame.size()) == 1;
    }
};

// Both checks for a whole frame of `height` lines (progressive, or two
// fields); an empty string when it passes.
inline std::string check_frame(std::span<const std::uint8_t> frame, std::uint32_t fourcc, std::int32_t width,
                               std::int32_t height, bool fields)
{
    if (frame.size() < slice_set_header_bytes + slice_set_padding_bytes) return "frame too short";
    const validator v(fourcc, width, height);
    if (!v.validate(frame)) return "frame layer validation fails";
    std::string why;
    const int mode = mode_digit(fourcc);
    const std::size_t body = frame.size() - slice_set_padding_bytes;
    if (!fields) {
        if (load_u24(frame.data() + 1) != single_picture_marker) return "not a single picture";
        const std::size_t end = walk_picture_exactly(frame.first(body), slice_set_header_bytes, width, height, mode, why);
        if (end == 0) return why;
        if (end != body) return "bytes after the last slice";
        return {};
    }
    const std::size_t second = load_u24(frame.data() + 1);
    const std::size_t end0 = walk_picture_exactly(frame.first(second), slice_set_header_bytes, width, height / 2, mode, why);
    if (end0 == 0) return "first field: " + why;
    if (end0 != second) return "first field ends before the second starts";
    const std::size_t end1 = walk_picture_exactly(frame.first(body), second, width, height / 2, mode, why);
    if (end1 == 0) return "second field: " + why;
    if (end1 != body) return "bytes after the second field";
    return {};
}

}  // namespace vantrel::testing
