#include "codec/codecs/hevc/hevc_sps.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

using Zurudezave::ZAV::Codecs::hevc_sps_high_bit_depth;

// The HEVC encoder library keeps one block per opened encoder for the life of
// the process; that is the library's, not ours, so the leak checker of this
// test program is told to let it be.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {

struct bit_writer {
    std::vector<std::uint8_t> bytes;
    int used = 8;  // bits used in the last byte

    void bit(std::uint32_t b)
    {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (b) bytes.back() |= std::uint8_t(0x80 >> used);
        ++used;
    }
    void bits(std::uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    void ue(std::uint32_t value)
    {
        const std::uint64_t v = std::uint64_t(value) + 1;
        int n = 0;
        while ((v >> (n + 1)) != 0) ++n;
        bits(0, n);
        bits(v, n + 1);
    }
};

struct sps_fields {
    int sub_layers = 0;  // sps_max_sub_layers_minus1
    std::uint32_t chroma_format = 1;
    int separate_colour_plane = 0;
    std::uint32_t width = 1920, height = 1080;
    bool conformance_window = false;
    std::uint32_t luma_minus8 = 0, chroma_minus8 = 0;
    std::uint32_t compatibility = 0x60000000;  // general_profile_compatibility_flag[1] and [2]
};

// RBSP of an SPS up to the depths, then a few bits of what follows.
std::vector<std::uint8_t> sps_rbsp(const sps_fields& f)
{
    bit_writer w;
    w.bits(0, 4);
    w.bits(std::uint32_t(f.sub_layers), 3);
    w.bits(1, 1);
    w.bits(0, 2);
    w.bits(0, 1);
    w.bits(1, 5);
    w.bits(f.compatibility, 32);
    w.bits(0, 48);
    w.bits(93, 8);
    for (int i = 0; i < f.sub_layers; ++i) {
        w.bit(1);           // profile present
        w.bit(i % 2);       // level present on odd layers
    }
    if (f.sub_layers > 0)
        for (int i = f.sub_layers; i < 8; ++i) w.bits(0, 2);
    for (int i = 0; i < f.sub_layers; ++i) {
        w.bits(0x5A5A5A5A5A5ull, 44);
        w.bits(0xA5A5A5A5A5Aull, 44);
        if (i % 2) w.bits(0xFF, 8);
    }
    w.ue(0);
    w.ue(f.chroma_format);
    if (f.chroma_format == 3) w.bit(std::uint32_t(f.separate_colour_plane));
    w.ue(f.width);
    w.ue(f.height);
    w.bit(f.conformance_window ? 1 : 0);
    if (f.conformance_window) {
        w.ue(0);
        w.ue(4);
        w.ue(0);
        w.ue(2);
    }
    w.ue(f.luma_minus8);
    w.ue(f.chroma_minus8);
    w.ue(4);      // log2_max_pic_order_cnt_lsb_minus4
    w.bit(1);     // rbsp stop bit
    return w.bytes;
}

// A NAL unit: start code, two header bytes and the escaped payload.
std::vector<std::uint8_t> nal(int type, const std::vector<std::uint8_t>& rbsp, int* escapes = nullptr)
{
    std::vector<std::uint8_t> out = {0, 0, 0, 1, std::uint8_t(type << 1), 1};
    int zeros = 0;
    for (std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
            if (escapes) ++*escapes;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Exact-size copy, so that any read past the end is caught by the checker.
bool high_depth(const std::vector<std::uint8_t>& buffer, bool* found)
{
    std::vector<std::uint8_t> copy(buffer);
    return hevc_sps_high_bit_depth(copy.empty() ? nullptr : copy.data(), std::uint32_t(copy.size()), found);
}

const std::vector<std::uint8_t> vps = nal(32, {0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00});

TEST(hevc_sps, depths_decide_after_a_vps)
{
    struct row {
        const char* name;
        sps_fields fields;
        bool deep;
    };
    sps_fields ten;
    ten.luma_minus8 = ten.chroma_minus8 = 2;
    sps_fields eight;
    sps_fields chroma_only;
    chroma_only.chroma_minus8 = 4;
    sps_fields layered;
    layered.sub_layers = 3;
    layered.luma_minus8 = 2;
    sps_fields windowed;
    windowed.conformance_window = true;
    windowed.luma_minus8 = 4;
    sps_fields full_chroma_split;
    full_chroma_split.chroma_format = 3;
    full_chroma_split.separate_colour_plane = 1;
    full_chroma_split.luma_minus8 = 2;
    sps_fields full_chroma_eight = full_chroma_split;
    full_chroma_eight.separate_colour_plane = 0;
    full_chroma_eight.luma_minus8 = 0;
    full_chroma_eight.width = 7;  // "0001000": the flag bit must not be taken as its first bit
    const row rows[] = {{"10 and 10", ten, true},           {"8 and 8", eight, false},
                        {"deep chroma only", chroma_only, true}, {"three sub-layers", layered, true},
                        {"conformance window", windowed, true},  {"4:4:4 separate planes", full_chroma_split, true},
                        {"4:4:4 joint planes", full_chroma_eight, false}};
    for (const row& r : rows) {
        bool found = false;
        EXPECT_EQ(high_depth(vps + nal(33, sps_rbsp(r.fields)), &found), r.deep) << r.name;
        EXPECT_TRUE(found) << r.name;
    }
}

TEST(hevc_sps, emulation_prevention_bytes_are_skipped)
{
    sps_fields f;
    f.compatibility = 0;  // long runs of zero bytes before the depths
    f.luma_minus8 = 2;
    int escapes = 0;
    const auto buffer = nal(33, sps_rbsp(f), &escapes);
    ASSERT_GE(escapes, 2);
    bool found = false;
    EXPECT_TRUE(high_depth(buffer, &found));
    EXPECT_TRUE(found);

    f.luma_minus8 = 0;
    EXPECT_FALSE(high_depth(nal(33, sps_rbsp(f)), &found));
}

TEST(hevc_sps, no_sps_leaves_found_untouched)
{
    // H.264: an SPS (type 7) and a PPS with 3-byte start codes.
    const std::vector<std::uint8_t> h264 = {0, 0, 1, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40, 0x78,
                                            0, 0, 1, 0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0};
    const std::vector<std::vector<std::uint8_t>> cases = {
        h264,
        vps,
        {},
        {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x00},   // an SPS with no start code
        {0, 0, 1, 0x42, 0x01, 0x01, 0x01},                  // fewer than 6 bytes after the start code
        {0, 0, 0, 0, 0, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        bool found = false;
        EXPECT_FALSE(high_depth(cases[i], &found)) << i;
        EXPECT_FALSE(found) << i;
    }
    EXPECT_FALSE(hevc_sps_high_bit_depth(nullptr, 100, nullptr));
}

TEST(hevc_sps, truncated_sps_never_reads_past_the_end)
{
    sps_fields f;
    f.sub_layers = 7;
    f.luma_minus8 = 2;
    const auto full = vps + nal(33, sps_rbsp(f));
    for (std::size_t n = 0; n <= full.size(); ++n) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        bool found = false;
        const bool deep = high_depth(cut, &found);
        if (n == full.size()) {
            EXPECT_TRUE(deep);
            EXPECT_TRUE(found);
        }
    }
    // Cut right after the header bytes' minimum: the depths read as zero bits.
    const std::vector<std::uint8_t> stub = {0, 0, 1, 0x42, 0x01, 0x01, 0x01, 0x60, 0x00};
    bool found = false;
    EXPECT_FALSE(high_depth(stub, &found));
    EXPECT_TRUE(found);
}

// Parameter sets as a real encoder writes them.
std::vector<std::uint8_t> x265_headers(AVPixelFormat format, int width, int height)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = {1, 25};
    av_opt_set(c->priv_data, "x265-params", "log-level=none", 0);
    std::vector<std::uint8_t> out;
    if (avcodec_open2(c, codec, nullptr) == 0) {
        // The first packet carries the parameter sets ahead of the picture.
        AVFrame* frame = av_frame_alloc();
        frame->format = format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) == 0) {
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? height / 2 : height); ++y)
                    std::fill(frame->data[p] + y * frame->linesize[p], frame->data[p] + (y + 1) * frame->linesize[p], 0);
            avcodec_send_frame(c, frame);
        }
        avcodec_send_frame(c, nullptr);
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(c, packet) == 0) {
            if (out.empty()) out.assign(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    avcodec_free_context(&c);
    return out;
}

TEST(hevc_sps, encoder_parameter_sets)
{
    const auto eight = x265_headers(AV_PIX_FMT_YUV420P, 100, 60);
    if (eight.empty()) GTEST_SKIP() << "no HEVC encoder";
    bool found = false;
    EXPECT_FALSE(high_depth(eight, &found));
    EXPECT_TRUE(found);

    const auto ten = x265_headers(AV_PIX_FMT_YUV420P10LE, 128, 64);
    if (ten.empty()) GTEST_SKIP() << "the HEVC encoder has no 10-bit build";
    found = false;
    EXPECT_TRUE(high_depth(ten, &found));
    EXPECT_TRUE(found);
}

}  // namespace
