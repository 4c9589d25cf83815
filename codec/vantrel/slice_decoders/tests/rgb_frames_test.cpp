// Frames of our encoder decoded straight to the RGB layouts: every byte is
// the conversion of the P216 decode of the same frame (11-bit samples, the
// even pixel's chroma) by the matrix the context chose, with the alpha of the
// PA16 decode in the fourth byte; for slice-set frames, field pairs and row
// frames in both DC precisions, in reference mode, on one thread and on the
// workers, top-down with guard bytes around every line and bottom-up.
#include "codec/codecs/vantrel/decompress.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/parallel_switch.h"
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"
#include "codec/vantrel/writers/rgb_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {
namespace rgb_frames_helpers {

// The fill of the output buffers before a decode. Outside the picture a byte that no longer holds
// it counts as touched; inside the picture it proves nothing, as a decoded channel may also be
// 0xA5.
constexpr std::uint8_t guard = 0xA5;

// One RGB layout as the decoder is asked for it. The FourCC gives only the channel order: the
// 3-byte and 4-byte layouts share it, and bit_count tells them apart.
struct rgb_output {
    const char* name;
    std::uint32_t compression;
    std::uint16_t bit_count;
    int bytes;
    bool blue_first;
};
// The tests also pick entries by index (0 and 3 for full HD, 1 and 2 for the smaller worker
// cases), so a change of order changes what they cover.
const rgb_output outputs[] = {{"BGRA", make_fourcc('B', 'G', 'R', 'A'), 32, 4, true},
                              {"RGBA", make_fourcc('R', 'G', 'B', 'A'), 32, 4, false},
                              {"BGR ", make_fourcc('B', 'G', 'R', 'A'), 24, 3, true},
                              {"RGB ", make_fourcc('R', 'G', 'B', 'A'), 24, 3, false}};

// check_frame reads the last digit: an odd one means the stream carries alpha, and 4, 5 or 9 means
// chroma for every pixel. A new entry needs its digit in those two tests.
const char* const modes[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};

// A BGRA source with gradients, noise and flat areas (the left half of
// every other macroblock row), so that row frames skip macroblocks.
testing::test_picture source(std::int32_t w, std::int32_t h, std::uint32_t seed)
{
    testing::test_picture p = testing::make_picture(csBGR32, w, h, seed);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* q = p.plane0.data() + std::size_t(y) * p.stride + 4 * x;
            if ((y / 16) % 2 == 1 && x < w / 2) {
                const std::uint8_t flat[4] = {200, 90, 160, 70};
                std::memcpy(q, flat, 4);
            } else {
                // Alpha runs from 30 to 249 and so is never 255: a decoder that wrote opaque
                // instead of the coded alpha would show. At x = 40, y = 0 it is 30 + 280 % 220 =
                // 90.
                q[3] = std::uint8_t(30 + (x * 7 + y * 3) % 220);
            }
        }
    return p;
}

// One picture size and frame form. row_frame wins over fields in encode, and short_dc has an
// effect only together with row_frame.
struct frame_case {
    std::int32_t w, h;
    bool fields, reference, row_frame, short_dc;
    std::uint16_t matrix_flags;  // format_keep_bt601 / format_force_bt709 on the coded header
};

// A coded frame with the encoder that made it. The frame buffer keeps its full allocated length,
// so readers must take size, not frame.size(), as the end of the data.
struct coded {
    codec_context encoder;
    std::vector<std::uint8_t> frame;
    std::size_t size = 0;
};

bitmap_info_header header(std::int32_t w, std::int32_t h, std::uint32_t compression, std::uint16_t bits)
{
    bitmap_info_header b;
    b.width = w;
    b.height = h;
    b.compression = compression;
    b.bit_count = bits;
    return b;
}

// Codes one picture in the form the case asks for. False means that the setup was refused or that
// the encoder gave no bytes; size is then 0.
bool encode(coded& c, const char* mode, const frame_case& f, const testing::test_picture& p)
{
    c.encoder.set_fourcc(make_fourcc(mode[0], mode[1], mode[2], mode[3]));
    bitmap_info_header in = header(f.w, f.h, make_fourcc('B', 'G', 'R', 'A'), 32);
    // The planes field of the header carries format flags here, not a plane count; decode uses it
    // the same way for the matrix flags.
    if (f.row_frame) in.planes = format_dc_switching;
    // With DC switching on, the quality decides the DC precision of a row frame: 88 for whole DC,
    // 95 for DC in eighths.
    c.encoder.set_quality(f.row_frame ? (f.short_dc ? 88 : 95) : 90);
    if (c.encoder.setup_encoder(in, !f.fields, f.reference ? reference_mode_tag : 0) != 0) return false;
    c.encoder.parallel_encode = false;
    // Room for the picture with 16 more columns and lines at 8 bytes a pixel, plus a fixed part
    // that carries tiny pictures: 1 x 1 gets 17 * 17 * 8 + 4096 = 6408 bytes.
    c.frame.resize(std::size_t(f.w + 16) * (f.h + 16) * 8 + 4096);
    const std::int64_t n = f.row_frame ? c.encoder.encode_row_frame(c.frame, p.planes(), false)
                           : f.fields  ? c.encoder.encode_interlaced_frame(c.frame, p.planes())
                                       : c.encoder.encode_progressive_frame(c.frame, p.planes());
    // A negative result would turn into a huge size in the unsigned cast, so it is raised to 0
    // first.
    c.size = std::size_t(std::max<std::int64_t>(n, 0));
    return n > 0;
}

// Sets up the caller's context and decodes the frame into out. The context stays with the caller,
// who can then ask it which matrix it chose and whether its workers were ready. The case's fields
// flag isn't handed over: field pairs go through decode_frame like whole frames.
bool decode(codec_context& d, const char* mode, const frame_case& f, std::uint32_t compression, std::uint16_t bits,
            const coded& c, const decode_planes& out, bool workers = false)
{
    const std::uint32_t fourcc = make_fourcc(mode[0], mode[1], mode[2], mode[3]);
    d.set_fourcc(fourcc);
    bitmap_info_header in = header(f.w, f.h, fourcc, 32);
    in.planes = f.matrix_flags;
    if (d.setup_decoder(in, header(f.w, f.h, compression, bits), f.reference ? reference_mode_tag : 0) != 0)
        return false;
    // Only switches the workers off. With workers true the context keeps what its setup chose, so
    // the caller must have turned the decode switch on before.
    if (!workers) d.parallel_decode = false;
    const std::span<const std::uint8_t> frame(c.frame.data(), c.size);
    return f.row_frame ? d.decode_row_frame(out, frame, false) : d.decode_frame(out, frame);
}

// The P216 decode: 11-bit luma and chroma, and the PA16 alpha, per pixel.
struct p216_decode {
    std::int32_t w, h, stride;
    std::vector<std::uint8_t> planes;
    // Samples are little-endian 16-bit words; the shift binds tighter than the OR.
    int word(std::size_t at) const { return planes[at] | planes[at + 1] << 8; }
    // The 11 bits are the top ones of the word: 0x8000 >> 5 = 1024.
    int y(std::int32_t x, std::int32_t line) const { return word(std::size_t(line) * stride + 2 * x) >> 5; }
    int chroma(std::int32_t x, std::int32_t line, int c) const
    {
        // The CbCr plane starts after h luma lines, and two pixels share four bytes. Cr of x = 5
        // is at 4 * 2 + 2 = 10 bytes into its line.
        return word(std::size_t(h + line) * stride + 4 * (x / 2) + 2 * c) >> 5;
    }
    int alpha(std::int32_t x, std::int32_t line) const { return word(std::size_t(2 * h + line) * stride + 2 * x) >> 8; }
};

// One colour channel by the fixed-point matrix: row 0 is red, 1 green and 2 blue. Each row holds
// four factors for even pixels and four for odd ones, hence the offset by x & 1; the second factor
// is the constant term, scaled by 255. The result is clamped after the shift, so -3 gives 0 and
// 300 gives 255.
int channel(const kernel_context& m, int row, std::int32_t x, int y, int cb, int cr)
{
    const auto& r = m.ycbcr_to_rgb_matrix[row];
    const int o = 4 * (x & 1);
    const int v = (r[o] * y + r[o + 1] * 255 + r[o + 2] * cb + r[o + 3] * cr) >> 11;
    return std::clamp(v, 0, 255);
}

// Encodes one picture, decodes it to P216 with alpha as the reference and again to the RGB layout,
// then recomputes each pixel from the reference. A failed ASSERT leaves only this function, so the
// caller's loops go on with the next case.
void check_frame(const char* mode, const rgb_output& o, const frame_case& f, bool workers)
{
    SCOPED_TRACE(std::string(mode) + " to " + o.name + " " + std::to_string(f.w) + "x" + std::to_string(f.h) +
                 (f.fields ? " fields" : "") + (f.reference ? " reference" : "") +
                 (f.row_frame ? (f.short_dc ? " row frame, whole DC" : " row frame, DC in eighths") : "") +
                 (workers ? " workers" : " one thread") + " matrix flags " + std::to_string(f.matrix_flags));
    coded c;
    const testing::test_picture src = source(f.w, f.h, 5);
    ASSERT_TRUE(encode(c, mode, f, src));
    const bool alpha_mode = mode[3] == '1' || mode[3] == '3' || mode[3] == '5' || mode[3] == '7' || mode[3] == '9';

    // Lines are rounded up to whole pixel pairs, as chroma is stored per pair: width 47 takes 96
    // bytes, not 94.
    p216_decode ref{f.w, f.h, 4 * ((f.w + 1) / 2), {}};
    ref.planes.assign(std::size_t(ref.stride) * 3 * f.h, 0);
    codec_context p216;
    ASSERT_TRUE(decode(p216, mode, f, make_fourcc('P', '2', '1', '6'), 48, c,
                       {ref.planes.data(), ref.planes.data() + std::size_t(ref.stride) * f.h,
                        ref.planes.data() + std::size_t(ref.stride) * 2 * f.h, ref.stride, ref.stride}));

    // Tight lines on the workers, guard bytes past every line on one thread;
    // a guard line above and below the picture.
    const std::int32_t line = o.bytes * f.w, stride = workers ? line : line + 7;
    // For 47 x 35 BGRA on one thread a line is 188 bytes and the stride 195, so the buffer has 37
    // * 195 + 64 = 7279 bytes. The picture starts one stride in.
    std::vector<std::uint8_t> out(std::size_t(stride) * (f.h + 2) + 64, guard);
    codec_context d;
    ASSERT_TRUE(
        decode(d, mode, f, o.compression, o.bit_count, c, {out.data() + stride, nullptr, nullptr, stride, 0}, workers));
    if (workers) {
        // Without this a decode that fell back to the calling thread would pass as a worker run.
        EXPECT_TRUE(d.parallel_decode && d.workers_ready());
    }
    // The matrix follows the decoder's own choice, so cases with flags 0 need no knowledge of
    // which one applies.
    kernel_context m{};
    if (d.bt709()) set_ycbcr_to_rgb_bt709(m);
    else set_ycbcr_to_rgb_bt601(m);
    const bool chroma_444 = mode[3] == '4' || mode[3] == '5' || mode[3] == '9';
    int wrong = 0;
    for (std::int32_t y = 0; y < f.h; ++y)
        for (std::int32_t x = 0; x < f.w; ++x) {
            const std::uint8_t* p = out.data() + std::size_t(y + 1) * stride + std::size_t(o.bytes) * x;
            // P216 keeps the even pixel's chroma: a 4:4:4 odd pixel has its own.
            if (!chroma_444 || x % 2 == 0) {
                const int Y = ref.y(x, y), cb = ref.chroma(x, y, 0), cr = ref.chroma(x, y, 1);
                const int r = channel(m, 0, x, Y, cb, cr), g = channel(m, 1, x, Y, cb, cr), b = channel(m, 2, x, Y, cb, cr);
                // Green is the middle byte in both orders; only the outer two swap.
                if (p[0] != (o.blue_first ? b : r) || p[1] != g || p[2] != (o.blue_first ? r : b)) ++wrong;
            }
            // Alpha has its own sample for each pixel, so odd pixels of 4:4:4 streams are checked
            // here too.
            if (o.bytes == 4 && p[3] != (alpha_mode ? ref.alpha(x, y) : 255)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    int touched = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t l = std::int64_t(i) / stride - 1, x = std::int64_t(i) % stride;
        if ((l < 0 || l >= f.h || x >= line) && out[i] != guard) ++touched;
    }
    EXPECT_EQ(touched, 0);

    // Bottom-up: the same lines, upward from the top line.
    if (!workers) {
        // The output pointer names the last line of the buffer and the stride is negative, so
        // picture line y lands at buffer line h - 1 - y.
        std::vector<std::uint8_t> up(std::size_t(line) * f.h, guard);
        codec_context u;
        ASSERT_TRUE(decode(u, mode, f, o.compression, o.bit_count, c,
                           {up.data() + std::size_t(line) * (f.h - 1), nullptr, nullptr, -line, 0}));
        for (std::int32_t y = 0; y < f.h; ++y)
            ASSERT_EQ(std::memcmp(up.data() + std::size_t(line) * (f.h - 1 - y),
                                  out.data() + std::size_t(y + 1) * stride, std::size_t(line)),
                      0)
                << "line " << y;
    }
}

}  // namespace rgb_frames_helpers

namespace {

using namespace rgb_frames_helpers;

class rgb_frames : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so that the slice coders are registered before a
    // context is set up.
    void SetUp() override
    {
        register_slice_encoders();
        register_slice_decoders();
    }
};

TEST_F(rgb_frames, every_mode_to_every_rgb_layout_in_every_frame_form)
{
    // Every call of check_frame starts with a new encoder, so the reference case codes a first
    // picture, not a difference. The sizes leave partial macroblocks: 47 is two of 16 and 15
    // columns more, and 34 lines make two fields of 17.
    const frame_case cases[] = {
        {1, 1, false, false, false, false, 0},   {15, 17, false, false, false, false, format_force_bt709},
        {33, 2, false, false, false, false, 0},  {47, 34, true, false, false, false, 0},
        {33, 35, false, true, false, false, 0},  {47, 35, false, false, true, false, 0},
        {47, 35, false, false, true, true, format_force_bt709},
    };
    for (const char* mode : modes)
        for (const rgb_output& o : outputs)
            for (const frame_case& f : cases) check_frame(mode, o, f, false);
}

TEST_F(rgb_frames, full_hd_on_one_thread_and_the_workers_in_both_matrices)
{
    // Must be alive while the contexts are set up, since check_frame expects ready workers when it
    // asks for them.
    testing::named_switch on(testing::switch_kind::decode);
    ASSERT_TRUE(on.ok());
    for (const char* mode : {"KVQ2", "KVQ7"})
        for (const std::uint16_t flags : {std::uint16_t(0), format_keep_bt601})
            for (const bool workers : {false, true})
                check_frame(mode, outputs[mode[3] == '2' ? 0 : 3],
                            {mode[3] == '2' ? 1920 : 1918, 1080, false, false, false, false, flags}, workers);
    check_frame("KVQ4", outputs[1], {1000, 74, true, false, false, false, 0}, true);
    check_frame("KVQ1", outputs[2], {1000, 75, false, false, true, true, 0}, true);
}

TEST_F(rgb_frames, a_stride_too_short_for_a_line_fails_the_frame_untouched)
{
    const frame_case f{47, 35, false, false, false, false, 0};
    coded c;
    ASSERT_TRUE(encode(c, "KVQ2", f, source(f.w, f.h, 2)));
    // One byte short in either direction, and zero: for BGRA at width 47 that is 187, -187 and 0.
    for (const rgb_output& o : outputs)
        for (const std::int32_t stride : {o.bytes * f.w - 1, -(o.bytes * f.w - 1), 0}) {
            // Full-width lines and one spare, so that a decoder that wrote in spite of the short
            // stride would do so inside the buffer, where the check below sees it.
            std::vector<std::uint8_t> out(std::size_t(o.bytes * f.w) * (f.h + 1), guard);
            codec_context d;
            std::uint8_t* top = stride < 0 ? out.data() + std::size_t(-stride) * (f.h - 1) : out.data();
            EXPECT_FALSE(decode(d, "KVQ2", f, o.compression, o.bit_count, c, {top, nullptr, nullptr, stride, 0}))
                << o.name << " " << stride;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == guard; })) << o.name;
        }
}

}  // namespace
}  // namespace vantrel

namespace Zurudezave::ZAV::Codecs {
namespace {

// Every FourCC the codec front end takes, through its wrapper to each RGB
// FourCC it answers: the bytes of the engine's BT.709 decode of the frame.
TEST(rgb_frames_front_end, every_kvq_fourcc_to_every_rgb_fourcc_in_bt709)
{
    using namespace ::vantrel;
    using namespace ::vantrel::rgb_frames_helpers;
    // Decoding is made ready by this call alone; only the encoders are registered separately. Both
    // the direct decode and the front end's codec depend on it.
    ASSERT_TRUE(init_intra_decoding());
    register_slice_encoders();
    // Pairs the FourCC asked of the front end with the engine format that must give the same
    // bytes. BGRX and RGBX share theirs with BGRA and RGBA, so the fourth byte has to match as
    // well.
    struct answer {
        const char* code;
        std::uint32_t compression;
        std::uint16_t bits;
    } answers[] = {{"BGRA", make_fourcc('B', 'G', 'R', 'A'), 32}, {"BGRX", make_fourcc('B', 'G', 'R', 'A'), 32},
                   {"RGBA", make_fourcc('R', 'G', 'B', 'A'), 32}, {"RGBX", make_fourcc('R', 'G', 'B', 'A'), 32},
                   {"BGR ", make_fourcc('B', 'G', 'R', 'A'), 24}, {"RGB ", make_fourcc('R', 'G', 'B', 'A'), 24}};
    const frame_case f{33, 18, false, false, false, false, format_force_bt709};
    for (const char* mode : {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ7", "KVQ9"}) {
        coded c;
        ASSERT_TRUE(encode(c, mode, f, source(f.w, f.h, 8)));
        for (const answer& a : answers) {
            SCOPED_TRACE(std::string(mode) + " to " + a.code);
            const int bytes = a.bits / 8;
            // The two buffers start with different bytes, 0 and the guard, so a byte that neither
            // decode writes fails the comparison.
            std::vector<std::uint8_t> expected(std::size_t(bytes) * f.w * f.h), got(expected.size(), guard);
            codec_context d;
            ASSERT_TRUE(decode(d, mode, f, a.compression, a.bits, c, {expected.data(), nullptr, nullptr, bytes * f.w, 0}));

            video_frame_info in{};
            in.size = sizeof in;
            in.fourcc = make_fourcc(mode[0], mode[1], mode[2], mode[3]);
            in.xres = f.w;
            in.yres = f.h;
            in.frame_rate_n = 30;
            in.frame_rate_d = 1;
            const frame_data payload{c.frame.data(), std::int64_t(c.size)};
            // The only candidate offered, so the codec under test is the wrapper of this engine.
            const video_candidate candidates[] = {vantrel_decompress_candidate};
            auto codec = create_video_codec(in, payload, decoder_flag_licensed, {}, candidates);
            ASSERT_TRUE(codec);
            video_frame_info out{};
            ASSERT_TRUE(codec->submit_frame(out, in, payload));
            // Set after submit_frame, which fills out with its own description; this replaces the
            // FourCC in it by the one wanted from fetch_output.
            out.fourcc = make_fourcc(a.code[0], a.code[1], a.code[2], a.code[3]);
            video_frame_info fetched{};
            // The same tight stride as the direct decode, so the vectors can be compared whole.
            ASSERT_TRUE(codec->fetch_output(fetched, out, {got.data(), bytes * f.w}));
            EXPECT_TRUE(got == expected);
        }
    }
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
