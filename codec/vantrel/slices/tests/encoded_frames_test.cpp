// Every input format into every FourCC, at the sizes whose code paths
// differ, in every reference mode: each frame the encoder writes must pass
// the frame layer's validation and walk, slice by slice, through exactly the
// macroblocks a decoder reads.
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/frame_checks.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel {
namespace {

using testing::check_frame;
using testing::header_of;
using testing::input_format;
using testing::input_formats;
using testing::make_picture;
using testing::takes_input;
using testing::test_picture;

struct stream {
    const char* name;
    std::uint32_t fourcc;
    bool alpha;
};
const stream streams[] = {
    {"KVQ0", make_fourcc('K', 'V', 'Q', '0'), false}, {"KVQ1", make_fourcc('K', 'V', 'Q', '1'), true},
    {"KVQ2", make_fourcc('K', 'V', 'Q', '2'), false}, {"KVQ3", make_fourcc('K', 'V', 'Q', '3'), true},
    {"KVQ4", make_fourcc('K', 'V', 'Q', '4'), false}, {"KVQ5", make_fourcc('K', 'V', 'Q', '5'), true},
    {"KVQ7", make_fourcc('K', 'V', 'Q', '7'), true},  {"KVQ9", make_fourcc('K', 'V', 'Q', '9'), true},
};

constexpr int test_quality = 90;

struct encoder {
    codec_context context;
    std::vector<std::uint8_t> out;
    encoder(std::uint32_t fourcc, const input_format& f, std::int32_t w, std::int32_t h, bool single, bool reference)
    {
        register_slice_encoders();
        context.set_fourcc(fourcc);
        context.set_quality(test_quality);
        EXPECT_EQ(context.setup_encoder(header_of(f, w, h), single, reference ? reference_mode_tag : 0), 0);
        // On the calling thread whatever the process-wide switches say: the
        // slice workers have a test of their own.
        context.parallel_encode = false;
        out.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
    }
    std::span<const std::uint8_t> encode(const test_picture& p)
    {
        const std::int64_t n = context.single_picture ? context.encode_progressive_frame(out, p.planes())
                                                      : context.encode_interlaced_frame(out, p.planes());
        EXPECT_GT(n, 0);
        return std::span<const std::uint8_t>(out.data(), std::size_t(std::max<std::int64_t>(n, 0)));
    }
};

struct picture_size {
    std::int32_t width, height;
};
// 1 x 1: the edge column alone, one line; 15 x 17: edge only, a one-line
// bottom strip; 17 x 16: a one-column edge; 47 x 35: odd edge and an odd
// bottom strip; 18 x 66: edge 2, bottom strip of 2 lines in slice 0 after a
// full round of slices; 64 x 80: whole macroblocks only.
const picture_size sizes[] = {{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 66}, {64, 80}};

void expect_valid(std::span<const std::uint8_t> frame, std::uint32_t fourcc, picture_size s, bool fields)
{
    EXPECT_EQ(check_frame(frame, fourcc, s.width, s.height, fields), "");
}

TEST(encoded_frames, every_fourcc_input_and_size_in_every_reference_mode_decodes_as_its_layout_says)
{
    for (const stream& st : streams) {
        for (const input_format& f : input_formats()) {
            if (!takes_input(st.alpha, f.space)) continue;
            for (const picture_size s : sizes) {
                SCOPED_TRACE(std::string(st.name) + " from " + f.name + " at " + std::to_string(s.width) + "x" +
                             std::to_string(s.height));
                const test_picture a = make_picture(f.space, s.width, s.height, 1);
                const test_picture b = make_picture(f.space, s.width, s.height, 2);
                {
                    SCOPED_TRACE("plain");
                    encoder e(st.fourcc, f, s.width, s.height, true, false);
                    expect_valid(e.encode(a), st.fourcc, s, false);
                }
                {
                    SCOPED_TRACE("store, unchanged delta, changed delta");
                    encoder e(st.fourcc, f, s.width, s.height, true, true);
                    ASSERT_TRUE(e.context.keep_reference);
                    const auto first = e.encode(a);
                    ASSERT_FALSE(first.empty());
                    EXPECT_EQ(first[0], test_quality);
                    expect_valid(first, st.fourcc, s, false);
                    const auto same = e.encode(a);
                    ASSERT_FALSE(same.empty());
                    EXPECT_EQ(same[0], test_quality - 50) << "an unchanged picture is coded as differences";
                    expect_valid(same, st.fourcc, s, false);
                    expect_valid(e.encode(b), st.fourcc, s, false);
                }
                {
                    SCOPED_TRACE("field pair, stored and unchanged");
                    encoder e(st.fourcc, f, s.width, s.height, false, true);
                    expect_valid(e.encode(a), st.fourcc, s, true);
                    const auto same = e.encode(a);
                    ASSERT_FALSE(same.empty());
                    EXPECT_EQ(same[0], test_quality - 50);
                    expect_valid(same, st.fourcc, s, true);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(encoded_frames, full_hd_pictures_of_the_common_inputs_decode_as_their_layout_says)
{
    const picture_size hd{1920, 1080};
    const struct {
        const char* fourcc;
        color_space space;
    } cases[] = {{"KVQ2", csUYVY}, {"KVQ0", csNV12}, {"KVQ7", csBGR32}, {"KVQ3", csUYVA},
                 {"KVQ2", csP216}, {"KVQ9", csP216A}};
    for (const auto& c : cases) {
        const stream& st = *std::find_if(std::begin(streams), std::end(streams),
                                         [&](const stream& x) { return std::string(x.name) == c.fourcc; });
        const input_format& f = *std::find_if(input_formats().begin(), input_formats().end(),
                                              [&](const input_format& x) { return x.space == c.space; });
        SCOPED_TRACE(std::string(st.name) + " from " + f.name);
        const test_picture p = make_picture(f.space, hd.width, hd.height, 3);
        encoder progressive(st.fourcc, f, hd.width, hd.height, true, false);
        expect_valid(progressive.encode(p), st.fourcc, hd, false);
        encoder fields(st.fourcc, f, hd.width, hd.height, false, false);
        expect_valid(fields.encode(p), st.fourcc, hd, true);
    }
}

// A picture whose blocks alternate between black and white, and then its
// inverse: every DC difference is far outside what a DC code carries once
// the predictor chain runs over them.
test_picture checkerboard(const input_format& f, std::int32_t w, std::int32_t h, bool inverse)
{
    test_picture p = make_picture(f.space, w, h, 4);
    const std::int32_t bpp = testing::plane0_bytes_per_pixel(f.space);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w * bpp; ++x) {
            const bool on = (((x / bpp) / 8 + y / 8) % 2 == 0) != inverse;
            p.plane0[std::size_t(y) * p.stride + x] = on ? 235 : 16;
        }
    return p;
}

TEST(encoded_frames, a_delta_picture_whose_differences_leave_the_codes_range_is_coded_again_without_them)
{
    // KVQ2 through the fused coder, KVQ3 through the run-coded alpha coders,
    // whose alpha the repeat pass must carry too.
    for (const char* name : {"KVQ2", "KVQ3"}) {
        SCOPED_TRACE(name);
        const stream& st = *std::find_if(std::begin(streams), std::end(streams),
                                         [&](const stream& x) { return std::string(x.name) == name; });
        const input_format& f = *std::find_if(input_formats().begin(), input_formats().end(),
                                              [](const input_format& x) { return x.space == csYA22; });
        const picture_size s{64, 48};
        const test_picture a = checkerboard(f, s.width, s.height, false);
        const test_picture b = checkerboard(f, s.width, s.height, true);
        {
            // The slice coder itself asks for the picture again: the
            // unchanged picture codes as differences, the inverse cannot.
            encoder probe(st.fourcc, f, s.width, s.height, true, true);
            probe.encode(a);
            probe.context.code_delta = true;
            for (const test_picture* p : {&a, &b}) {
                probe.context.reset_requested = 0;
                std::vector<std::uint8_t> slice_bytes(64 * 1024);
                slice_output out{slice_bytes.data(), slice_bytes.size(), 0};
                ASSERT_TRUE(probe.context.encode_slice(out, p->planes(), 0, 0));
                EXPECT_EQ(probe.context.reset_requested != 0, p == &b);
            }
        }
        encoder e(st.fourcc, f, s.width, s.height, true, true);
        e.encode(a);
        const auto recovered = e.encode(b);
        ASSERT_FALSE(recovered.empty());
        EXPECT_EQ(recovered[0], test_quality) << "the picture went out as differences the codes could not carry";
        expect_valid(recovered, st.fourcc, s, false);
        // The repeat pass gives what a first coding of the picture gives.
        encoder fresh(st.fourcc, f, s.width, s.height, true, true);
        const auto direct = fresh.encode(b);
        EXPECT_TRUE(std::equal(recovered.begin(), recovered.end(), direct.begin(), direct.end()));
    }
}

TEST(encoded_frames, uyva_alpha_after_the_pixel_lines_codes_as_a_separate_alpha_plane)
{
    // Without an alpha plane the alpha lines follow the pixel lines in the
    // same buffer, half a pixel line each; a second field starts one alpha
    // line down.
    const input_format& f = *std::find_if(input_formats().begin(), input_formats().end(),
                                          [](const input_format& x) { return x.space == csUYVA; });
    const std::int32_t w = 40, h = 37;
    const test_picture p = make_picture(csUYVA, w, h, 6);
    const std::int32_t s = 4 * w;  // alpha lines of s / 2 = 2 * w bytes, the first w of them alpha
    std::vector<std::uint8_t> joined(std::size_t(s) * h + std::size_t(s / 2) * h, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::memcpy(&joined[std::size_t(y) * s], &p.plane0[std::size_t(y) * p.stride], std::size_t(2 * w));
        std::memcpy(&joined[std::size_t(s) * h + std::size_t(y) * (s / 2)], &p.alpha[std::size_t(y) * p.alpha_stride],
                    std::size_t(w));
    }
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "progressive" : "field pair");
        encoder one(make_fourcc('K', 'V', 'Q', '3'), f, w, h, single, false);
        encoder two(make_fourcc('K', 'V', 'Q', '3'), f, w, h, single, false);
        const encode_planes following{joined.data(), nullptr, nullptr, s, 0};
        const encode_planes separate{joined.data(), nullptr, joined.data() + std::size_t(s) * h, s, s / 2};
        const std::int64_t n = single ? one.context.encode_progressive_frame(one.out, following)
                                      : one.context.encode_interlaced_frame(one.out, following);
        const std::int64_t m = single ? two.context.encode_progressive_frame(two.out, separate)
                                      : two.context.encode_interlaced_frame(two.out, separate);
        ASSERT_GT(n, 0);
        ASSERT_EQ(n, m);
        EXPECT_TRUE(std::equal(one.out.begin(), one.out.begin() + n, two.out.begin()));
    }
}

TEST(encoded_frames, p216_alpha_is_read_from_behind_the_chroma_plane_by_the_high_byte_of_each_word)
{
    // Run-coded alpha takes each word's high byte: alpha words of 0xFF and
    // any low byte code as 0xFFFF does, in both fields of a frame of an odd
    // line count (alpha blocks take the word's top 11 bits). Alpha that
    // differs only in the lines of the second field changes that field
    // alone.
    const input_format& f = *std::find_if(input_formats().begin(), input_formats().end(),
                                          [](const input_format& x) { return x.space == csP216A; });
    const std::int32_t w = 37, h = 35;
    test_picture opaque = make_picture(csP216A, w, h, 8);
    const std::size_t alpha_at = std::size_t(h) * opaque.stride;
    ASSERT_EQ(opaque.plane1.size(), alpha_at + std::size_t(h - 1) * opaque.stride + 2 * w);
    test_picture noisy = opaque;
    for (std::size_t i = alpha_at; i < opaque.plane1.size(); ++i) {
        const bool high = (i - alpha_at) % 2 == 1;
        opaque.plane1[i] = 255;
        noisy.plane1[i] = high ? 255 : std::uint8_t(i * 7);
    }
    test_picture holes = opaque;
    for (std::int32_t y = 1; y < h; y += 2)
        for (std::int32_t x = 0; x < w; ++x) holes.plane1[alpha_at + std::size_t(y) * opaque.stride + 2 * x + 1] = 0;
    for (const char* name : {"KVQ3", "KVQ9"}) {
        SCOPED_TRACE(name);
        const stream& st = *std::find_if(std::begin(streams), std::end(streams),
                                         [&](const stream& x) { return std::string(x.name) == name; });
        for (const bool single : {true, false}) {
            if (std::string(name) != "KVQ3") break;
            SCOPED_TRACE(single ? "progressive" : "field pair");
            encoder one(st.fourcc, f, w, h, single, false);
            encoder two(st.fourcc, f, w, h, single, false);
            const auto a = one.encode(opaque);
            const auto b = two.encode(noisy);
            ASSERT_FALSE(a.empty());
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
        }
        encoder first(st.fourcc, f, w, h, false, false);
        encoder second(st.fourcc, f, w, h, false, false);
        const auto a = first.encode(opaque);
        const auto b = second.encode(holes);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        expect_valid(b, st.fourcc, {w, h}, true);
        const std::uint32_t field1 = std::uint32_t(a[1]) | std::uint32_t(a[2]) << 8 | std::uint32_t(a[3]) << 16;
        ASSERT_LT(field1, std::min(a.size(), b.size()));
        EXPECT_TRUE(std::equal(a.begin() + 4, a.begin() + field1, b.begin() + 4)) << "the first field changed";
        EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "the second field's alpha was not read";
    }
}

TEST(encoded_frames, a_picture_that_does_not_fit_the_output_fails_without_writing_past_it)
{
    const input_format& f = *std::find_if(input_formats().begin(), input_formats().end(),
                                          [](const input_format& x) { return x.space == csUYVA; });
    for (const char* name : {"KVQ2", "KVQ3"}) {
        const stream& st = *std::find_if(std::begin(streams), std::end(streams),
                                         [&](const stream& x) { return std::string(x.name) == name; });
        const test_picture p = make_picture(f.space, 47, 35, 5);
        encoder whole(st.fourcc, f, 47, 35, true, false);
        const std::size_t needed = whole.encode(p).size();
        ASSERT_GT(needed, 0u);
        for (const std::size_t room : {std::size_t(8), needed / 2, needed - 1}) {
            SCOPED_TRACE(std::string(name) + ", room " + std::to_string(room) + " of " + std::to_string(needed));
            encoder e(st.fourcc, f, 47, 35, true, false);
            std::vector<std::uint8_t> out(room + 64, 0xA5);
            EXPECT_EQ(e.context.encode_progressive_frame(std::span(out.data(), room), p.planes()), 0);
            EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(room), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
            // The same context codes the next picture that fits.
            e.out.assign(needed, 0);
            EXPECT_EQ(e.context.encode_progressive_frame(e.out, p.planes()), std::int64_t(needed));
        }
    }
}

}  // namespace
}  // namespace vantrel
