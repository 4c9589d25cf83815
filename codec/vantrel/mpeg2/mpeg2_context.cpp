/*
 * Packs the MPEG-2 headers that precede an intra picture into byte slots through a small bit
 * writer. The constructor derives chroma format, level and rate data first and writes the slots
 * last, because the write functions read those members; code that changes such a member later has
 * to write the slots again. set_quality does so only when the quantiser scale type flips, since
 * the scale code itself is not stored in a slot. The slots keep a zero time code, and
 * set_time_code patches the real one into a copy at the offset write_headers recorded.
 */
#include "codec/vantrel/mpeg2/mpeg2_context.h"

namespace vantrel {

class mpeg2_context::slot_writer {
public:
    // The zero fill is required: put only ever sets one bits, and align only moves the position,
    // so padding and zero fields are whatever the array held before.
    explicit slot_writer(std::array<std::uint8_t, slot_size>& out) : out_(out) { out_.fill(0); }

    // `bits` of `value`, top bit first. A slot never holds more than 56 bytes,
    // well inside its 256.
    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if ((value >> i) & 1u) out_[position_ / 8] |= std::uint8_t(0x80u >> (position_ % 8));
            ++position_;
        }
    }
    void start_code(std::uint8_t code)
    {
        // A start code must begin on a byte boundary.
        align();
        put(0x000001, 24);
        put(code, 8);
    }
    void align() { position_ = (position_ + 7) / 8 * 8; }
    std::uint32_t bytes() const { return (position_ + 7) / 8; }

private:
    std::array<std::uint8_t, slot_size>& out_;
    std::uint32_t position_ = 0;
};

namespace {

// In units of 1/120000 s one frame of all eight rates is a whole number, for example 120000 * 1001
// / 24000 = 5005, so the time code needs no fractions.
struct rate_entry {
    int video_format;
    std::int64_t frame_ticks;  // one frame in 1/120000 s
};
// Indexed by frame_rate_code - 1: 24000/1001, 24, 25, 30000/1001, 30, 50, 60000/1001, 60.
constexpr rate_entry rates[8] = {{2, 5005}, {0, 5000}, {1, 4800}, {2, 4004}, {2, 4000}, {1, 2400}, {2, 2002}, {2, 2000}};

constexpr std::int64_t day_in_100ns = 864'000'000'000;
constexpr std::int64_t second_in_100ns = 10'000'000;

}  // namespace

bool mpeg2_context::accepts(int width, int height, int frame_rate_code, int mode)
{
    // The row test is stricter than max_side for the height: 2800 lines make 175 macroblock rows
    // and pass, 2801 make 176 and fail.
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           (height + 15) / 16 <= max_macroblock_rows && frame_rate_code >= 1 && frame_rate_code <= 8 && mode >= 0 &&
           mode <= 9;
}

mpeg2_context::mpeg2_context(int width_, int height_, int aspect, int rate_code, int mode_, bool progressive_)
    : width(width_), height(height_), mode(mode_), progressive(progressive_), aspect_ratio_information(aspect),
      frame_rate_code(rate_code)
{
    update_chroma_format();
    level = width <= 720 ? 8 : width <= 1440 ? 6 : 4;
    partial_width = width % 16 != 0;
    // A code outside 1 to 8 takes the first entry, which keeps the index inside the table.
    const rate_entry& rate = rates[(frame_rate_code >= 1 && frame_rate_code <= 8 ? frame_rate_code : 1) - 1];
    video_format = rate.video_format;
    frame_ticks = rate.frame_ticks;
    write_all_headers();
}

void mpeg2_context::update_chroma_format()
{
    // 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4. Modes 6 and 8 end up at 0, which the transcoding
    // functions test for in order to refuse the frame.
    switch (mode) {
    case 0: case 1: chroma_format = 1; break;
    case 2: case 3: case 7: chroma_format = 2; break;
    case 4: case 5: case 9: chroma_format = 3; break;
    default: chroma_format = 0; break;
    }
}

void mpeg2_context::write_all_headers()
{
    write_headers(3);
    write_headers(1);
    write_headers(2);
}

void mpeg2_context::write_headers(int picture_structure)
{
    if (picture_structure < 1 || picture_structure > 3) return;
    slot_writer w(slot[picture_structure]);
    time_code_offset[picture_structure] = 0;
    // A bottom field is the second picture of its frame, so the sequence and group headers are
    // already out with the top field. Its slot is 8 + 9 = 17 bytes, while slots 1 and 3 take 56,
    // with the time code at byte 35.
    if (picture_structure != 2) {
        write_sequence_header(w);
        write_sequence_extension(w);
        write_sequence_display_extension(w);
        time_code_offset[picture_structure] = write_gop_header(w);
    }
    write_picture_header(w);
    write_picture_coding_extension(w, picture_structure);
    slot_length[picture_structure] = w.bytes();
}

void mpeg2_context::write_sequence_header(slot_writer& w) const
{
    w.start_code(0xB3);
    w.put(std::uint32_t(width), 12);
    w.put(std::uint32_t(height), 12);
    w.put(std::uint32_t(aspect_ratio_information), 4);
    w.put(std::uint32_t(frame_rate_code), 4);
    w.put(std::uint32_t(bit_rate_value), 18);
    w.put(1, 1);    // marker
    w.put(448, 10); // vbv_buffer_size_value
    w.put(0, 1);    // constrained_parameters_flag
    w.put(0, 1);    // the default intra matrix
    w.put(0, 1);
    w.align();
}

void mpeg2_context::write_sequence_extension(slot_writer& w) const
{
    w.start_code(0xB5);
    w.put(1, 4);
    // 4:2:0 is Main profile; the other chroma formats are labelled High.
    const int profile_and_level = chroma_format == 1 ? (profile << 4) | level : 0x10 + level;
    // With profile 4, a 4:2:0 stream 720 wide gives 4 << 4 | 8 = 0x48; 4:2:2 at that width gives
    // 0x10 + 8 = 0x18.
    w.put(std::uint32_t(profile_and_level), 8);
    w.put(progressive ? 1 : 0, 1);
    w.put(std::uint32_t(chroma_format), 2);
    w.put(0, 2);   // horizontal_size_extension
    w.put(0, 2);   // vertical_size_extension
    w.put(0, 12);  // bit_rate_extension
    w.put(1, 1);   // marker
    w.put(0, 8);   // vbv_buffer_size_extension
    w.put(1, 1);   // low_delay
    w.put(0, 2);
    w.put(0, 5);
    w.align();
}

void mpeg2_context::write_sequence_display_extension(slot_writer& w) const
{
    w.start_code(0xB5);
    w.put(2, 4);
    w.put(std::uint32_t(video_format), 3);
    w.put(0, 1);  // no colour description
    w.put(std::uint32_t(width), 14);
    w.put(1, 1);
    w.put(std::uint32_t(height), 14);
    w.put(0, 3);
    w.align();
}

std::uint32_t mpeg2_context::write_gop_header(slot_writer& w) const
{
    w.start_code(0xB8);
    // Taken right after the start code, so it is a whole byte and points at the first of the four
    // bytes set_time_code rewrites.
    const std::uint32_t offset = w.bytes();
    w.put(0, 1);   // drop_frame_flag
    w.put(0, 5);   // hours
    w.put(0, 6);   // minutes
    w.put(1, 1);   // marker
    w.put(0, 6);   // seconds
    w.put(0, 6);   // pictures
    w.put(1, 1);   // closed_gop
    w.put(0, 1);   // broken_link
    w.put(0, 5);
    w.align();
    return offset;
}

void mpeg2_context::write_picture_header(slot_writer& w) const
{
    w.start_code(0x00);
    w.put(0, 10);       // temporal_reference
    w.put(1, 3);        // I picture
    w.put(0xFFFF, 16);  // vbv_delay
    w.put(0, 1);        // extra_bit_picture
    w.put(0, 2);
    w.align();
}

void mpeg2_context::write_picture_coding_extension(slot_writer& w, int picture_structure) const
{
    w.start_code(0xB5);
    w.put(8, 4);
    w.put(0xFFFF, 16);  // f_codes, unused in intra pictures
    w.put(std::uint32_t(intra_dc_precision), 2);
    w.put(std::uint32_t(picture_structure), 2);
    w.put(1, 1);  // top_field_first
    w.put(progressive ? 1 : 0, 1);  // frame_pred_frame_dct
    w.put(0, 1);  // concealment_motion_vectors
    w.put(std::uint32_t(q_scale_type), 1);
    w.put(1, 1);  // intra_vlc_format: the codec's AC codes are MPEG-2's second intra table
    w.put(0, 1);  // zigzag scan
    w.put(0, 1);  // repeat_first_field
    // chroma_420_type: must equal the progressive_frame flag that follows for 4:2:0 and be 0 for
    // the other chroma formats.
    w.put(progressive && chroma_format == 1 ? 1 : 0, 1);
    w.put(progressive ? 1 : 0, 1);
    w.put(0, 1);  // composite_display_flag
    w.put(0, 6);
    w.align();
}

bool mpeg2_context::set_quality(int quality)
{
    // The initial members agree with each other (quality 50, linear scale, code 25), so this early
    // return is right on a first call too.
    if (quality == last_quality) return false;
    last_quality = quality;
    const int c = 100 - quality;
    const int previous = q_scale_type;
    // The linear scale is twice the code, so it has only even steps. Quality 95 gives c = 5 and
    // needs the non-linear code 5 for scale 5; quality 75 gives c = 25, linear code 12 and scale
    // 24.
    if (c <= 8) {
        // The non-linear table gives scale c for the codes 1 to 8.
        q_scale_type = 1;
        quantiser_scale_code = c;
    } else {
        q_scale_type = 0;
        quantiser_scale_code = c / 2;
    }
    // The slots hold the scale type but not the code, which goes into the slice headers, so a new
    // code alone leaves them valid.
    if (q_scale_type == previous) return false;
    write_all_headers();
    return true;
}

void mpeg2_context::set_time_code(std::uint8_t* time_code, std::int64_t timestamp) const
{
    if (!time_code) return;
    std::int64_t t = timestamp % day_in_100ns;
    // The remainder of a negative timestamp is negative; adding a day makes it count back from
    // midnight.
    if (t < 0) t += day_in_100ns;
    std::uint32_t drop = 0, hours = 0, minutes = 0, seconds = 0, pictures = 0;
    if (frame_rate_code == 4) {
        // Drop-frame counting: two picture numbers skipped at every minute
        // but each tenth.
        const std::int64_t ticks = (3 * t + 125) / 250;
        // Rounding to the nearest tick keeps truncated timestamps in their own frame: frame 1 at
        // 333666 gives 4004 ticks and n = 1, where plain division would give 4003 and n = 0.
        const std::int64_t n = ticks / frame_ticks;
        const std::int64_t blocks = n / ten_minute_frames;
        std::int64_t r = n % ten_minute_frames;
        std::int64_t minute_in_block = 0;
        // The first minute of a block has all 1800 numbers, the other nine start at 2. Frame 1800
        // becomes minute 1, r = 2, shown as 00:01:00 picture 2; frame 17982 opens the next block
        // at 00:10:00 picture 0.
        if (r >= first_minute_frames) {
            minute_in_block = (r - first_minute_frames) / other_minute_frames + 1;
            r = (r - first_minute_frames) % other_minute_frames + 2;
        }
        hours = std::uint32_t(blocks / 6);
        minutes = std::uint32_t((blocks % 6) * 10 + minute_in_block);
        seconds = std::uint32_t(r / 30);
        pictures = std::uint32_t(r % 30);
        drop = 1;
    } else {
        const std::int64_t whole = t / second_in_100ns;
        hours = std::uint32_t(whole / 3600);
        minutes = std::uint32_t((whole / 60) % 60);
        seconds = std::uint32_t(whole % 60);
        pictures = std::uint32_t(((3 * (t % second_in_100ns) + 125) / 250) / frame_ticks);
    }
    // 25 bits of time code, then the fourth byte's closed_gop, broken_link
    // and stuffing bits as they were.
    const std::uint32_t code = (drop << 24) | ((hours & 31) << 19) | ((minutes & 63) << 13) | (1u << 12) |
                               ((seconds & 63) << 6) | (pictures & 63);
    // The lowest of the 25 bits does not fit in three bytes and becomes the top bit of the fourth.
    time_code[0] = std::uint8_t(code >> 17);
    time_code[1] = std::uint8_t(code >> 9);
    time_code[2] = std::uint8_t(code >> 1);
    time_code[3] = std::uint8_t(((code & 1) << 7) | (time_code[3] & 0x7F));
}

}  // namespace vantrel
