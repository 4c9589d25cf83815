#pragma once
// The state of one MPEG-2 intra stream made from the intra codec's frames:
// the sequence parameters, the intra codec's quality mapped to MPEG-2's
// quantiser, and the ready-made header bytes that go in front of each picture
// (one slot per picture_structure: 1 top field, 2 bottom field, 3 frame).
//
// The headers are built once per parameter change, so a frame costs a copy of
// its slot and a four-byte rewrite of the group-of-pictures time code.
#include <array>
#include <cstdint>
#include <span>

namespace vantrel {

class mpeg2_context {
public:
    static constexpr int slot_size = 256;
    // MPEG-2 headers without size extensions hold sides below 4096, and a
    // slice's vertical position has no extension past 175 macroblock rows.
    static constexpr int max_side = 4095;
    static constexpr int max_macroblock_rows = 175;

    // frame_rate_code 1 to 8 (MPEG-2's own codes); mode the intra codec's mode
    // digit 0 to 9. The caller checks the sizes against the limits above.
    mpeg2_context(int width, int height, int aspect_ratio_information, int frame_rate_code, int mode,
                  bool progressive);

    // True when the parameters fit what the headers can carry.
    static bool accepts(int width, int height, int frame_rate_code, int mode);

    void write_headers(int picture_structure);
    // Slots 3, 1 and 2, in this order.
    void write_all_headers();
    // Takes the quality of a frame (51 to 99, or 37 up for the quantiser
    // code's range); true when q_scale_type changed and the slots were
    // rewritten.
    bool set_quality(int quality);
    void update_chroma_format();
    // Overwrites the four time-code bytes at `time_code` (in a group of
    // pictures header already copied out) with the time of `timestamp`, in
    // 100 ns units; keeps the closed_gop and broken_link bits. Null writes
    // nothing.
    void set_time_code(std::uint8_t* time_code, std::int64_t timestamp) const;

    // Frame transcoding. Each writes at most out.size() bytes and returns the
    // bytes written, 0 when the frame is refused (a first byte no intra
    // picture carries, sizes other than the context's, malformed data) or the
    // picture does not fit.
    //
    // A whole frame: a row frame, or a slice-set frame as one picture or two
    // fields, with the time code of `timestamp` in its first header.
    std::int64_t transcode_frame(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame,
                                 std::int64_t timestamp);
    // One picture (field 0 or 1) of a slice-set frame, with the slot the
    // context's progressive flag picks.
    std::int64_t transcode_picture(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame, int field);
    std::int64_t transcode_row_frame(std::span<std::uint8_t> out, std::span<const std::uint8_t> frame);
    // Follows the frame's picture structure; true when the slots were rewritten.
    bool set_progressive(bool value);

    int width = 0;
    int height = 0;
    int bit_rate_value = 250000;
    int mode = 0;
    bool progressive = true;
    bool partial_width = false;

    std::array<std::array<std::uint8_t, slot_size>, 4> slot{};
    std::array<std::uint32_t, 4> slot_length{};
    std::array<std::uint32_t, 4> time_code_offset{};

    int last_quality = 50;
    int q_scale_type = 0;
    int quantiser_scale_code = 25;
    int aspect_ratio_information = 3;
    int frame_rate_code = 1;
    int video_format = 0;
    int profile = 4;
    int level = 8;
    int intra_dc_precision = 3;
    int chroma_format = 1;

    static constexpr int first_minute_frames = 1800;
    static constexpr int other_minute_frames = 1798;
    static constexpr int ten_minute_frames = 17982;
    static constexpr std::int64_t ticks_per_second = 120000;
    std::int64_t frame_ticks = 5005;

private:
    // Appends to the slot being written, most significant bit first.
    class slot_writer;
    void write_sequence_header(slot_writer& w) const;
    void write_sequence_extension(slot_writer& w) const;
    void write_sequence_display_extension(slot_writer& w) const;
    std::uint32_t write_gop_header(slot_writer& w) const;
    void write_picture_header(slot_writer& w) const;
    void write_picture_coding_extension(slot_writer& w, int picture_structure) const;
};

}  // namespace vantrel
