// Row frames through the macroblock-row kernel: every row of every frame
// walks through the scanner in the skip syntax to exactly its length, and
// the DC the rows carry is in the precision the frame's header names; the
// two-plane 8-bit inputs decode back within the decoders' bounds.
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/slice_scanner.h"
#include "codec/vantrel/bitstream/code_tables.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::header_of;
using testing::input_format;
using testing::input_formats;
using testing::make_picture;
using testing::test_picture;

const input_format& format_of(color_space s)
{
    return *std::find_if(input_formats().begin(), input_formats().end(),
                         [&](const input_format& f) { return f.space == s; });
}

struct row_encoder {
    codec_context context;
    std::vector<std::uint8_t> out;
    // Quality 88 with DC switching codes whole-sample DC, 95 eighths.
    row_encoder(const char* fourcc, const input_format& f, std::int32_t w, std::int32_t h, bool short_dc)
    {
        register_slice_encoders();
        context.set_fourcc(make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
        context.set_quality(short_dc ? 88 : 95);
        bitmap_info_header header = header_of(f, w, h);
        header.planes = format_dc_switching;
        EXPECT_EQ(context.setup_encoder(header, true, 0), 0);
        context.parallel_encode = false;
        EXPECT_EQ(context.short_dc, short_dc);
        out.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
    }
    std::span<const std::uint8_t> encode(const test_picture& p)
    {
        const std::int64_t n = context.encode_row_frame(out, p.planes(), false);
        EXPECT_GT(n, 0);
        return {out.data(), std::size_t(std::max<std::int64_t>(n, 0))};
    }
};

// The rows of a row frame, each walked by the scanner; "" when every row
// holds its macroblocks to the byte.
std::string check_rows(std::span<const std::uint8_t> frame, std::uint8_t mode, std::int32_t w, std::int32_t h)
{
    if (frame.size() < row_frame_header_bytes) return "no header";
    std::size_t pos = row_frame_header_bytes;
    const std::int32_t rows = (h + 15) / 16;
    for (std::int32_t r = 0; r < rows; ++r) {
        if (frame.size() - pos < 3) return "row " + std::to_string(r) + " missing";
        const std::uint32_t length = frame[pos] | frame[pos + 1] << 8 | std::uint32_t(frame[pos + 2]) << 16;
        if (length < 3 || length > frame.size() - pos) return "row " + std::to_string(r) + " length";
        scan_state s;
        s.data = frame.data() + pos;
        s.bit_pos = 24;
        s.mb_count = std::uint16_t((w + 15) / 16);
        s.mode = mode;
        s.skip_syntax = 1;
        s.data_size = std::int32_t(length);
        slice_scanner(s);
        if (s.mb_count != 0) return "row " + std::to_string(r) + " stops early";
        // The scanner stops in front of a trailing skip code: escapes and at most 9 bits.
        const std::uint32_t tail = 9 + 5 * std::uint32_t((w + 15) / 16 / 31);
        if (s.bit_pos > length * 8) return "row " + std::to_string(r) + " passes its length";
        if (length * 8 - s.bit_pos >= tail + 8) return "row " + std::to_string(r) + " ends before its length";
        pos += length;
    }
    return pos == frame.size() ? "" : "bytes after the last row";
}

// The first DC difference of a flat row (luma block 0 of its first
// macroblock): after the skip code 1, the flagged form's bit 0 and the
// DC-only prefix 11.
int first_dc_difference(std::span<const std::uint8_t> row)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8 && 3 + i < row.size(); ++i) bits |= std::uint64_t(row[3 + i]) << (8 * i);
    if ((bits & 15) != 0b1101) return 1 << 21;
    bits >>= 4;
    const vlc_tables& t = codec_tables();
    for (int d = 0; d < 4096; ++d) {
        const unsigned length = t.dc_luma_lengths[std::size_t(d)];
        if (length && (bits & ((std::uint64_t(1) << length) - 1)) == t.dc_luma_codes[std::size_t(d)]) return d - 2048;
    }
    return 1 << 20;
}

TEST(row_frames, every_row_walks_to_its_length_in_both_dc_precisions)
{
    const struct {
        const char* fourcc;
        color_space input;
    } cases[] = {{"KVQ0", csNV12},  {"KVQ2", csUYVY},  {"KVQ2", csP216},  {"KVQ4", csRGB24}, {"KVQ1", csBGR32},
                 {"KVQ3", csUYVA},  {"KVQ9", csRGB32}, {"KVQ2", csNV16},  {"KVQ0", csP216A}, {"KVQ1", csP216A},
                 {"KVQ2", csP216A}, {"KVQ3", csP216A}, {"KVQ4", csP216A}, {"KVQ5", csP216A}, {"KVQ7", csP216A},
                 {"KVQ9", csP216A}};
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {47, 35}, {64, 80}};
    for (const auto& c : cases)
        for (const auto s : sizes)
            for (const bool short_dc : {false, true}) {
                SCOPED_TRACE(std::string(c.fourcc) + " from " + format_of(c.input).name + " at " +
                             std::to_string(s.w) + "x" + std::to_string(s.h) + (short_dc ? " whole" : " eighths"));
                row_encoder e(c.fourcc, format_of(c.input), s.w, s.h, short_dc);
                const auto frame = e.encode(make_picture(c.input, s.w, s.h, 3));
                ASSERT_GE(frame.size(), row_frame_header_bytes);
                EXPECT_EQ(frame[6], short_dc ? 3 : 0);
                EXPECT_EQ(check_rows(frame, std::uint8_t(c.fourcc[3] - '0'), s.w, s.h), "");
            }
}

TEST(row_frames, the_dc_of_a_flat_picture_is_coded_in_the_precision_of_the_header)
{
    // UYVY of luma v: the first DC difference of a row is the predictor's
    // start minus the DC: 128 - v in whole samples, 1024 - 8v in eighths.
    // Mid-grey is at the start: the row is the skip code of its two
    // macroblocks alone.
    const std::int32_t w = 32, h = 32;
    for (const int v : {16, 128, 200, 235})
        for (const bool short_dc : {false, true}) {
            SCOPED_TRACE(std::to_string(v) + (short_dc ? " whole" : " eighths"));
            test_picture p = make_picture(csUYVY, w, h, 1);
            for (std::size_t i = 0; i < p.plane0.size(); ++i) p.plane0[i] = i % 2 ? std::uint8_t(v) : 128;
            row_encoder e("KVQ2", format_of(csUYVY), w, h, short_dc);
            const auto frame = e.encode(p);
            ASSERT_EQ(check_rows(frame, 2, w, h), "");
            std::size_t pos = row_frame_header_bytes;
            for (int r = 0; r < 2; ++r) {
                const std::uint32_t length = frame[pos] | frame[pos + 1] << 8 | std::uint32_t(frame[pos + 2]) << 16;
                if (v == 128) {
                    EXPECT_EQ(length, 4u);
                    EXPECT_EQ(frame[pos + 3], 0b110);
                } else {
                    EXPECT_EQ(first_dc_difference(frame.subspan(pos, length)), short_dc ? 128 - v : 1024 - 8 * v);
                }
                pos += length;
            }
        }
}

TEST(row_frames, a_row_frame_that_does_not_fit_fails_without_writing_past_it)
{
    const test_picture p = make_picture(csUYVY, 47, 35, 4);
    row_encoder whole("KVQ2", format_of(csUYVY), 47, 35, true);
    const std::size_t needed = whole.encode(p).size();
    for (const std::size_t room : {std::size_t(8), std::size_t(20), needed / 2, needed - 1}) {
        SCOPED_TRACE(room);
        row_encoder e("KVQ2", format_of(csUYVY), 47, 35, true);
        std::vector<std::uint8_t> out(room + 64, 0xA5);
        EXPECT_EQ(e.context.encode_row_frame(std::span(out.data(), room), p.planes(), false), 0);
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(room), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
}

double db_of(double sum, double count) { return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / sum); }

// Luma of a two-plane picture against its decoding, in dB.
double luma_db(const test_picture& in, const test_picture& out, std::int32_t w, std::int32_t h)
{
    double sum = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(in.stride) + std::size_t(x);
            sum += (double(in.plane0[i]) - out.plane0[i]) * (double(in.plane0[i]) - out.plane0[i]);
        }
    return db_of(sum, double(w) * h);
}

// Chroma in dB at the samples the coded form keeps, against what it keeps
// of them: a 4:2:0 form the rounded average of a line pair of a source with
// chroma on every line, a 4:2:0 or 4:2:2 form the even pixels of NV24.
double chroma_db(color_space space, int mode, const test_picture& in, const test_picture& out, std::int32_t w, std::int32_t h)
{
    const std::int32_t lines = space == csNV12 ? (h + 1) / 2 : h;
    const std::int32_t pairs = space == csNV24 ? w : (w + 1) / 2;
    const std::int32_t pitch = space == csNV24 ? 2 * in.stride : in.stride;
    const bool pair_lines = mode <= 1 && space != csNV12, even_pixels = mode <= 3 && space == csNV24;
    double sum = 0, count = 0;
    for (std::int32_t y = 0; y < lines; ++y)
        for (std::int32_t j = 0; j < pairs; j += even_pixels ? 2 : 1)
            for (int c = 0; c < 2; ++c) {
                const auto at = [&](std::int32_t line) { return std::size_t(line) * std::size_t(pitch) + std::size_t(2 * j + c); };
                int want = in.plane1[at(y)];
                if (pair_lines && (y ^ 1) < lines) want = (want + in.plane1[at(y ^ 1)] + 1) / 2;
                const double d = want - double(out.plane1[at(y)]);
                sum += d * d;
                ++count;
            }
    return db_of(sum, count);
}

TEST(row_frames, two_plane_inputs_round_trip_in_every_coded_chroma_form)
{
    register_slice_encoders();
    register_slice_decoders();
    const color_space inputs[] = {csNV12, csNV16, csNV24};
    const char* const fourccs[] = {"KVQ0", "KVQ2", "KVQ4"};
    struct trip {
        color_space space;
        const char* fourcc;
        std::int32_t w, h;
    };
    std::vector<trip> trips;
    for (const color_space space : inputs)
        for (const char* fourcc : fourccs)
            for (const auto& [w, h] : {std::pair{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 66}})
                trips.push_back({space, fourcc, w, h});
    // 1920 x 1080 once per FourCC, the inputs taking turns.
    for (std::size_t f = 0; f < std::size(fourccs); ++f) trips.push_back({inputs[f], fourccs[f], 1920, 1080});
    for (const trip& t : trips) {
        const input_format& format = format_of(t.space);
        SCOPED_TRACE(std::string(t.fourcc) + " from " + format.name + " at " + std::to_string(t.w) + "x" + std::to_string(t.h));
        const std::uint32_t tag = make_fourcc(t.fourcc[0], t.fourcc[1], t.fourcc[2], t.fourcc[3]);
        codec_context encoder, decoder;
        encoder.set_fourcc(tag);
        encoder.set_quality(90);
        ASSERT_EQ(encoder.setup_encoder(header_of(format, t.w, t.h), true, 0), 0);
        encoder.parallel_encode = false;
        bitmap_info_header coded = header_of(format, t.w, t.h);
        coded.compression = tag;
        decoder.set_fourcc(tag);
        ASSERT_EQ(decoder.setup_decoder(coded, header_of(format, t.w, t.h)), 0);
        decoder.parallel_decode = false;

        const test_picture in = make_picture(t.space, t.w, t.h, 3);
        std::vector<std::uint8_t> frame(std::size_t(t.w + 16) * (t.h + 16) * 8 + 4096);
        const std::int64_t n = encoder.encode_row_frame(frame, in.planes(), false);
        ASSERT_GT(n, 0);
        const std::span<const std::uint8_t> rows(frame.data(), std::size_t(n));
        ASSERT_EQ(check_rows(rows, std::uint8_t(t.fourcc[3] - '0'), t.w, t.h), "");

        test_picture out = make_picture(t.space, t.w, t.h, 77);
        const decode_planes planes{out.plane0.data(), out.plane1.data(), nullptr, out.stride, 0};
        ASSERT_TRUE(decoder.decode_row_frame(planes, rows, false));
        EXPECT_GE(luma_db(in, out, t.w, t.h), 30.0);
        EXPECT_GE(chroma_db(t.space, t.fourcc[3] - '0', in, out, t.w, t.h), 24.0);
    }
}

}  // namespace
}  // namespace vantrel
