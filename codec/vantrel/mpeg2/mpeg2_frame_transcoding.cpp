#include "codec/vantrel/mpeg2/mpeg2_context.h"

#include "codec/vantrel/mpeg2/msb_bit_writer.h"
#include "codec/vantrel/mpeg2/mpeg2_transcoder.h"

#include <cstring>

namespace vantrel {

namespace {

std::uint32_t u24(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16); }
std::uint32_t u16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }

// Positions are 32-bit bit counts.
constexpr std::size_t max_span = 0x1FFFFFFF;

// A slice of the intra codec: its data after the 3-byte length, and where the
// next row starts.
struct slice_reader {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t bit_position = 0;
};

class picture_writer {
public:
    explicit picture_writer(std::span<std::uint8_t> out)
        : out_(out.data()), room_(std::uint32_t(out.size() < max_span ? out.size() : max_span))
    {
    }

    bool copy_slot(const std::uint8_t* slot, std::uint32_t length)
    {
        if (length > room_) return false;
        std::memcpy(out_, slot, length);
        bit_position_ = length * 8;
        return true;
    }

    // slice_start_code with the row's vertical position, the quantiser code
    // and extra_bit_slice 0.
    bool slice_header(int row, int quantiser_scale_code)
    {
        msb_bit_writer w(out_, room_, bit_position_);
        w.put(0x000001, 24);
        w.put(std::uint32_t(row + 1), 8);
        w.put(std::uint32_t(quantiser_scale_code), 5);
        w.put(0, 1);
        bit_position_ = w.bit_position;
        return w.ok();
    }

    // The first macroblock's address increment that puts it at `column`,
    // and its type Intra.
    bool first_macroblock_at(int column)
    {
        const address_increment_code c = mpeg2_address_increment(std::uint32_t(column) + 1);
        msb_bit_writer w(out_, room_, bit_position_);
        for (std::uint32_t i = 0; i < c.escapes; ++i) w.put(0b00000001000, 11);
        w.put(c.bits, c.length);
        w.put(1, 1);
        bit_position_ = w.bit_position;
        return w.ok();
    }

    // Translates `count` macroblocks from `in`, then pads to a byte.
    bool row(slice_reader& in, int mode, bool skip_syntax, std::uint32_t count, bool with_header)
    {
        mpeg2_row_job job;
        job.input = in.data;
        job.input_size = in.size;
        job.input_bit_position = in.bit_position;
        job.mode = std::uint8_t(mode);
        job.skip_syntax = skip_syntax ? 1 : 0;
        job.output = out_;
        job.output_capacity = room_;
        job.output_bit_position = bit_position_;
        job.header_length = with_header ? 2 : 0;
        job.count = count;
        if (mpeg2_transcoder(job) != e_translate_result::ok) return false;
        in.bit_position = job.input_bit_position;
        msb_bit_writer w(out_, room_, job.output_bit_position);
        w.align_to_byte();
        bit_position_ = w.bit_position;
        return w.ok();
    }

    std::uint32_t bytes() const { return bit_position_ / 8; }

private:
    std::uint8_t* out_;
    std::uint32_t room_;
    std::uint32_t bit_position_ = 0;
};

// Walks `count` macroblocks of `in` without writing, to find where they end.
bool skip_macroblocks(slice_reader& in, int mode, std::uint32_t count)
{
    mpeg2_row_job job;
    job.input = in.data;
    job.input_size = in.size;
    job.input_bit_position = in.bit_position;
    job.mode = std::uint8_t(mode);
    job.count = count;
    if (mpeg2_transcoder(job) != e_translate_result::ok) return false;
    in.bit_position = job.input_bit_position;
    return true;
}

}  // namespace

bool mpeg2_context::set_progressive(bool value)
{
    if (value == progressive) return false;
    progressive = value;
    write_all_headers();
    return true;
}

std::int64_t mpeg2_context::transcode_picture(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame,
                                              int field)
{
    // Qualities 51 to 99 only: difference pictures, 50 and the first bytes no
    // frame carries are not intra pictures of this kind.
    if (frame.size() < 4 || frame.size() > max_span || frame[0] < 51 || frame[0] > 99) return 0;
    if (field != 0 && (field != 1 || progressive)) return 0;
    if (mode < 0 || mode > 9 || chroma_format == 0) return 0;
    set_quality(frame[0]);

    const int lines = progressive ? height : height / 2;
    const int rows = (lines + 15) / 16;
    const int columns = width / 16;
    const bool edge = width % 16 != 0;
    if (rows > max_macroblock_rows) return 0;

    // The four slices of the set, each inside the frame.
    std::size_t p = field == 0 ? 4 : u24(frame.data() + 1);
    slice_reader slices[4];
    for (slice_reader& s : slices) {
        if (p + 3 > frame.size()) return 0;
        const std::uint32_t length = u24(frame.data() + p);
        if (length < 3 || p + length > frame.size()) return 0;
        s = {frame.data() + p + 3, length - 3, 0};
        p += length;
    }

    // Slice 3's right-edge macroblocks follow its own rows.
    slice_reader edge_reader = slices[3];
    if (edge) {
        for (int r = 3; r < rows; r += 4)
            if (!skip_macroblocks(edge_reader, mode, std::uint32_t(columns))) return 0;
    }

    picture_writer w(out);
    const int structure = progressive ? 3 : field == 0 ? 1 : 2;
    if (!w.copy_slot(slot[structure].data(), slot_length[structure])) return 0;
    for (int r = 0; r < rows; ++r) {
        if (columns > 0) {
            if (!w.slice_header(r, quantiser_scale_code)) return 0;
            if (!w.row(slices[r % 4], mode, false, std::uint32_t(columns), true)) return 0;
        }
        if (edge) {
            // Each edge macroblock was coded from reset predictors, so it
            // opens a slice of its own at the edge column, which resets them
            // alike.
            if (!w.slice_header(r, quantiser_scale_code) || !w.first_macroblock_at(columns)) return 0;
            if (!w.row(edge_reader, mode, false, 1, false)) return 0;
        }
    }
    return w.bytes();
}

std::int64_t mpeg2_context::transcode_row_frame(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame)
{
    if (frame.size() < 8 || frame.size() > max_span || frame[0] < 151 || frame[0] > 199) return 0;
    if (int(u16(frame.data() + 1)) != width || int(u16(frame.data() + 3)) != height) return 0;
    const int frame_mode = frame[5] >> 4;
    const int dc = (frame[6] & 3) != 0 ? 0 : 3;
    if (frame_mode != mode || dc != intra_dc_precision) {
        mode = frame_mode;
        intra_dc_precision = dc;
        update_chroma_format();
        write_all_headers();
    }
    // Modes whose chroma no MPEG-2 chroma format describes.
    if (chroma_format == 0) return 0;
    set_quality(frame[0] - 100);

    const int rows = (height + 15) / 16;
    const int columns = (width + 15) / 16;
    if (rows > max_macroblock_rows) return 0;
    picture_writer w(out);
    if (!w.copy_slot(slot[3].data(), slot_length[3])) return 0;
    std::size_t p = 8;
    for (int r = 0; r < rows; ++r) {
        // Each row is read within its own length field.
        if (p + 3 > frame.size()) return 0;
        const std::uint32_t length = u24(frame.data() + p);
        if (length < 3 || p + length > frame.size()) return 0;
        slice_reader row{frame.data() + p, length, 24};
        if (!w.slice_header(r, quantiser_scale_code)) return 0;
        if (!w.row(row, mode, true, std::uint32_t(columns), true)) return 0;
        p += length;
    }
    return w.bytes();
}

std::int64_t mpeg2_context::transcode_frame(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame,
                                            std::int64_t timestamp)
{
    if (frame.size() < 4) return 0;
    if (frame[0] >= 100) return transcode_row_frame(out, frame);
    set_progressive(u24(frame.data() + 1) == 4);
    const std::int64_t first = transcode_picture(out, frame, 0);
    if (first == 0) return 0;
    std::int64_t total = first;
    if (!progressive) {
        const std::int64_t second = transcode_picture(out.subspan(std::size_t(first)), frame, 1);
        if (second == 0) return 0;
        total += second;
    }
    set_time_code(out.data() + time_code_offset[progressive ? 3 : 1], timestamp);
    return total;
}

}  // namespace vantrel
