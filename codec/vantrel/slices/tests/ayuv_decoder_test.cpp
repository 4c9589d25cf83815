// The portable AYUV decode path: the block reconstruction's worked values,
// and every FourCC coded from AYUV and decoded back, in every reference
// mode, close to the picture in every pixel (the last column and line
// included) and with run-coded alpha exact.
#include "codec/vantrel/slices/ayuv_decoder.h"
#include "codec/vantrel/slices/block_reconstruction.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel {
namespace {

std::array<std::uint8_t, 64> samples_of(const std::int16_t* block)
{
    std::uint8_t bytes[128];
    std::memcpy(bytes, block, sizeof bytes);
    std::array<std::uint8_t, 64> s{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s[std::size_t(8 * y + x)] = bytes[32 * (y / 2) + 8 * (y % 2) + x];
    return s;
}

TEST(block_reconstruction, worked_values)
{
    std::int16_t unit[64];
    std::fill(std::begin(unit), std::end(unit), std::int16_t(16));
    std::int16_t records[64];
    std::int16_t* cursor = records;
    auto plain = [&](std::int16_t dc, int at, std::int16_t v) {
        alignas(16) std::int16_t b[64] = {};
        b[0] = dc;
        if (at >= 0) b[at] = v;
        reconstruct_block(b, unit);
        return samples_of(b);
    };
    const std::array<std::uint8_t, 64> grey = [] {
        std::array<std::uint8_t, 64> g{};
        g.fill(128);
        return g;
    }();
    EXPECT_EQ(plain(0, -1, 0), grey);
    EXPECT_EQ(plain(0, 1, dc_only_marker), grey);
    // The DC-only fill floors where the transform rounds.
    EXPECT_EQ(plain(4, 1, dc_only_marker), grey);
    EXPECT_EQ(plain(4, -1, 0)[0], 129);
    // A DC level past 1023 wraps to black.
    EXPECT_EQ(plain(1024, -1, 0)[27], 0);
    const std::uint8_t ramp[8] = {135, 134, 132, 129, 127, 124, 122, 121};
    const auto across = plain(0, 1, 40);
    const auto down = plain(0, 8, 40);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(across[std::size_t(8 * y + x)], ramp[x]);
            EXPECT_EQ(down[std::size_t(8 * y + x)], ramp[y]);
        }
    // The store variant keeps 0, not the marker; the delta variant over
    // zeros gives the stored picture back and leaves the record.
    alignas(16) std::int16_t b[64] = {};
    b[0] = 100;
    b[1] = dc_only_marker;
    reconstruct_block_store(b, unit, cursor);
    EXPECT_EQ(cursor, records + 64);
    EXPECT_EQ(records[1], 0);
    const auto stored = samples_of(b);
    alignas(16) std::int16_t d[64] = {};
    cursor = records;
    reconstruct_block_delta(d, unit, cursor);
    EXPECT_EQ(samples_of(d), stored);
    EXPECT_EQ(records[0], 100);
}

struct coded_stream {
    const char* name;
    std::uint32_t fourcc;
    bool exact_alpha;  // run-coded alpha is lossless
    bool has_alpha;
};

struct round_trip {
    codec_context encoder, decoder;
    std::vector<std::uint8_t> frame, picture;
    std::int32_t w, h;

    round_trip(std::uint32_t fourcc, std::int32_t width, std::int32_t height, bool reference) : w(width), h(height)
    {
        register_slice_encoders();
        register_ayuv_decoders();
        bitmap_info_header ayuv;
        ayuv.width = w;
        ayuv.height = h;
        ayuv.bit_count = 32;
        ayuv.compression = make_fourcc('A', 'Y', 'U', 'V');
        bitmap_info_header coded = ayuv;
        coded.compression = fourcc;
        encoder.set_fourcc(fourcc);
        encoder.set_quality(90);
        EXPECT_EQ(encoder.setup_encoder(ayuv, true, reference ? reference_mode_tag : 0), 0);
        encoder.parallel_encode = false;  // the slice workers have a test of their own
        decoder.set_fourcc(fourcc);
        EXPECT_EQ(decoder.setup_decoder(coded, ayuv, reference ? reference_mode_tag : 0), 0);
        frame.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
        picture.resize(std::size_t(w) * h * 4);
    }
    // Codes `in` and decodes it; false when either fails.
    bool pass(const testing::test_picture& in)
    {
        const std::int64_t n = encoder.encode_progressive_frame(frame, in.planes());
        if (n <= 0) return false;
        std::fill(picture.begin(), picture.end(), std::uint8_t(0));
        const decode_planes out{picture.data(), nullptr, nullptr, w * 4, 0};
        return decoder.decode_frame(out, std::span(frame.data(), std::size_t(n)));
    }
};

// Mean and largest difference of one byte of every pixel.
std::pair<double, int> difference(const testing::test_picture& in, const std::vector<std::uint8_t>& out,
                                  std::int32_t w, std::int32_t h, int component)
{
    double sum = 0;
    int largest = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const int a = in.plane0[std::size_t(y) * in.stride + std::size_t(4 * x + component)];
            const int b = out[std::size_t(y) * w * 4 + std::size_t(4 * x + component)];
            sum += std::abs(a - b);
            largest = std::max(largest, std::abs(a - b));
        }
    return {sum / (double(w) * h), largest};
}

TEST(ayuv_decoder, every_fourcc_decodes_close_to_the_picture_in_every_pixel_and_reference_mode)
{
    const coded_stream streams[] = {
        {"KVQ0", make_fourcc('K', 'V', 'Q', '0'), false, false}, {"KVQ1", make_fourcc('K', 'V', 'Q', '1'), true, true},
        {"KVQ2", make_fourcc('K', 'V', 'Q', '2'), false, false}, {"KVQ3", make_fourcc('K', 'V', 'Q', '3'), true, true},
        {"KVQ4", make_fourcc('K', 'V', 'Q', '4'), false, false}, {"KVQ5", make_fourcc('K', 'V', 'Q', '5'), true, true},
        {"KVQ7", make_fourcc('K', 'V', 'Q', '7'), false, true},  {"KVQ9", make_fourcc('K', 'V', 'Q', '9'), false, true},
    };
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {47, 35}, {64, 80}};
    for (const coded_stream& st : streams)
        for (const auto s : sizes) {
            SCOPED_TRACE(std::string(st.name) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const auto a = testing::make_picture(csAYUV, s.w, s.h, 11);
            const auto b = testing::make_picture(csAYUV, s.w, s.h, 12);
            for (const bool reference : {false, true}) {
                SCOPED_TRACE(reference ? "store, unchanged delta, changed delta" : "plain");
                round_trip rt(st.fourcc, s.w, s.h, reference);
                for (const auto* p : reference ? std::vector{&a, &a, &b} : std::vector{&a}) {
                    ASSERT_TRUE(rt.pass(*p));
                    // Bytes alpha, Y, Cb, Cr: luma close everywhere (the pictures
                    // carry noise of 24 levels that quality 90 mostly drops).
                    const auto [mean, largest] = difference(*p, rt.picture, s.w, s.h, 1);
                    EXPECT_LT(mean, 6.0);
                    EXPECT_LT(largest, 40);
                    const auto alpha = difference(*p, rt.picture, s.w, s.h, 0);
                    if (st.exact_alpha) {
                        EXPECT_EQ(alpha.second, 0);
                    } else if (st.has_alpha) {
                        EXPECT_LT(alpha.first, 6.0);
                    }
                }
            }
        }
}

TEST(ayuv_decoder, bad_data_fails_its_frame_and_writes_nothing_outside_the_picture)
{
    round_trip rt(make_fourcc('K', 'V', 'Q', '3'), 47, 35, false);
    const auto a = testing::make_picture(csAYUV, 47, 35, 13);
    const std::int64_t n = rt.encoder.encode_progressive_frame(rt.frame, a.planes());
    ASSERT_GT(n, 0);
    std::vector<std::uint8_t> coded(rt.frame.begin(), rt.frame.begin() + n);
    std::uint32_t seed = 1;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::uint8_t> bad = coded;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t at = 4 + (seed >> 8) % (bad.size() - 8);
            bad[at] = std::uint8_t(seed >> 3);
        }
        // Truncated as well, at a point that moves with the trial.
        bad.resize(bad.size() - std::size_t(trial % 7));
        std::vector<std::uint8_t> out(rt.picture.size() + 64, 0x5A);
        const decode_planes planes{out.data(), nullptr, nullptr, 47 * 4, 0};
        (void)rt.decoder.decode_frame(planes, bad);
        EXPECT_TRUE(std::all_of(out.end() - 64, out.end(), [](std::uint8_t v) { return v == 0x5A; }));
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(ayuv_decoder, a_picture_that_did_not_fit_leaves_the_next_one_decodable)
{
    // The failed picture's records never reach the decoder, so the next
    // picture must not be coded as differences from them.
    for (const std::uint32_t fourcc : {make_fourcc('K', 'V', 'Q', '2'), make_fourcc('K', 'V', 'Q', '3')}) {
        round_trip rt(fourcc, 64, 48, true);
        const auto a = testing::make_picture(csAYUV, 64, 48, 21);
        const auto b = testing::make_picture(csAYUV, 64, 48, 22);
        ASSERT_TRUE(rt.pass(a));
        std::vector<std::uint8_t> small(400);
        EXPECT_EQ(rt.encoder.encode_progressive_frame(small, b.planes()), 0);
        ASSERT_TRUE(rt.pass(b));
        const auto [mean, largest] = difference(b, rt.picture, 64, 48, 1);
        EXPECT_LT(mean, 6.0);
        EXPECT_LT(largest, 40);
        // And so is the one after it, against the records the decoder has.
        ASSERT_TRUE(rt.pass(a));
        EXPECT_LT(difference(a, rt.picture, 64, 48, 1).second, 40);
    }
}

}  // namespace
}  // namespace vantrel
