// The fetch table: every wanted FourCC from 8-bit and deep pictures, opaque
// and with alpha, into destinations wider than the picture; and what a
// destination that cannot hold the picture gets.
#include "codec/fxlib/p216/p216_to_uyvy.h"
#include "codec/fxlib/p216/uyvy_to_p216.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"
#include "nvdec_test_support.h"

using namespace nvdec_test;
using namespace Zurudezave::ZAV::Codecs;
using software_gpu::gpu;

namespace {

// The widest row is 4 * 48 = 192 bytes for RGBA, which leaves at least 64 bytes of padding to
// catch stray writes.
constexpr int W = 48, H = 16, S = 256;  // a stride well past every row
constexpr std::uint8_t seed = 9;

// One kind of source stream; the name serves only to label failures.
struct stream {
    const char* name;
    bool deep;
    bool alpha;
};

// Opens a stream of one W x H picture (double height for alpha streams).
std::unique_ptr<codec_nvidia> one_picture(const stream& s, video_frame_info& out)
{
    auto codec = make(s.alpha ? "A264" : "H264", W, s.alpha ? 2 * H : H);
    software_gpu::picture p;
    p.coded_width = p.right = W;
    p.coded_height = p.bottom = std::uint16_t(s.alpha ? 2 * H : H);
    // Bit depth is stored as its excess over 8, so 2 means a 10-bit picture.
    p.luma_minus8 = s.deep ? 2 : 0;
    p.seed = seed;
    EXPECT_TRUE(submit(*codec, out, p, 0, 0, nullptr, s.alpha ? "A264" : "H264"));
    return codec;
}

// The natural picture as 8-bit UYVY and 8-bit alpha (255 when opaque).
std::vector<std::uint8_t> uyvy_of(const stream& s)
{
    if (!s.deep) return expected_uyvy(seed, W, H);
    const auto p216 = expected_p216(seed, W, H);
    std::vector<std::uint8_t> out(std::size_t(W) * 2 * H);
    // Deep pictures are reduced with the same conversion kernel the decoder calls, so the test
    // checks routing, offsets and strides rather than the kernel's arithmetic.
    fxlib::p216_to_uyvy(p216.data(), W * 2, p216.data() + W * 2 * H, W * 2, out.data(), W * 2, W, H);
    return out;
}
std::vector<std::uint8_t> alpha8_of(const stream& s)
{
    if (!s.alpha) return std::vector<std::uint8_t>(std::size_t(W) * H, 255);
    if (!s.deep) return expected_alpha(seed, W, H, false);
    const auto a16 = expected_alpha(seed, W, H, true);
    std::vector<std::uint8_t> out(std::size_t(W) * H);
    // Samples are little-endian, so the odd byte is the high one: 0xFF00 becomes 255.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = a16[2 * i + 1];
    return out;
}

// What the destination must hold, plane by plane, with the row width of each.
struct plane {
    std::size_t offset;
    int stride, row_bytes, rows;
    std::vector<std::uint8_t> bytes;
};

// Builds the expected planes with tightly packed rows, while offset and stride describe where they
// sit in the destination. Starting from the same UYVY and alpha for every code ties all formats to
// one reference picture.
std::vector<plane> expected(const stream& s, const char* code)
{
    const auto uyvy = uyvy_of(s);
    const auto alpha = alpha8_of(s);
    const std::string c = code;
    std::vector<std::uint8_t> a(std::size_t(W) * 4 * 2 * H), b(std::size_t(W) * 4 * H);
    if (c == "UYVY") return {{0, S, W * 2, H, uyvy}};
    // The alpha plane begins at 256 * 16 = 4096 and has stride 128, half that of the UYVY rows.
    if (c == "UYVA") return {{0, S, W * 2, H, uyvy}, {std::size_t(S) * H, S / 2, W, H, alpha}};
    if (c == "P216" || c == "PA16") {
        std::vector<plane> out;
        if (s.deep) {
            const auto p216 = expected_p216(seed, W, H);
            out.push_back({0, S, W * 2, 2 * H, p216});
        } else {
            fxlib::uyvy_to_p216(uyvy.data(), W * 2, a.data(), W * 2, a.data() + W * 2 * H, W * 2, W, H);
            // Luma and chroma share a stride and follow each other directly, so they are compared
            // as one plane of 2 * H rows.
            out.push_back({0, S, W * 2, 2 * H, std::vector<std::uint8_t>(a.begin(), a.begin() + W * 4 * H)});
        }
        if (c == "PA16") {
            std::vector<std::uint8_t> a16(std::size_t(W) * 2 * H);
            // Three sources of 16-bit alpha: the deep stream's own samples, all ones for a deep
            // stream without alpha, and widened 8-bit values for the rest.
            if (s.deep && s.alpha)
                a16 = expected_alpha(seed, W, H, true);
            else if (s.deep)
                std::fill(a16.begin(), a16.end(), 0xFF);
            else
                fxlib::expand_plane_u8_to_u16(alpha.data(), W, a16.data(), W * 2, W, H);
            out.push_back({std::size_t(S) * 2 * H, S, W * 2, H, a16});
        }
        return out;
    }
    if (c == "NV12") {
        fxlib::uyvy_to_nv12(uyvy.data(), W * 2, a.data(), W, a.data() + W * H, W, W, H);
        // Luma takes 48 * 16 = 768 bytes and chroma half of that, 1152 together, compared as 24
        // rows of 48.
        return {{0, S, W, H + H / 2, std::vector<std::uint8_t>(a.begin(), a.begin() + W * H * 3 / 2)}};
    }
    if (c == "RGBX") fxlib::uyvy_to_rgbx(uyvy.data(), W * 2, b.data(), W * 4, W, H);
    if (c == "BGRX") fxlib::uyvy_to_bgrx(uyvy.data(), W * 2, b.data(), W * 4, W, H);
    if (c == "RGBA") fxlib::uyva_to_rgba(uyvy.data(), W * 2, alpha.data(), W, b.data(), W * 4, W, H);
    if (c == "BGRA") fxlib::uyva_to_bgra(uyvy.data(), W * 2, alpha.data(), W, b.data(), W * 4, W, H);
    // One of the four conversions above has filled b by now, since the other codes returned
    // earlier.
    return {{0, S, W * 4, H, b}};
}

class fetch_table : public fixture {};

// Runs 4 streams against 9 formats. Each pair gets its own decoder and picture, because a fetch
// consumes the picture and buffers kept from one format could affect the next.
TEST_F(fetch_table, every_wanted_format_from_every_stream)
{
    const stream streams[] = {{"8-bit", false, false}, {"8-bit alpha", false, true},
                              {"deep", true, false},   {"deep alpha", true, true}};
    const char* codes[] = {"UYVY", "UYVA", "P216", "PA16", "NV12", "RGBX", "BGRX", "RGBA", "BGRA"};
    for (const stream& s : streams)
        for (const char* code : codes) {
            video_frame_info out;
            auto codec = one_picture(s, out);
            ASSERT_EQ(out.xres, W);
            ASSERT_EQ(out.yres, H);
            // Three planes of S * H bytes hold the largest layout, PA16. The 0xCD filling makes
            // untouched bytes recognisable.
            std::vector<std::uint8_t> destination(std::size_t(S) * H * 3, 0xCD);
            video_frame_info wanted = out;
            wanted.fourcc = code_of(code);
            ASSERT_TRUE(codec->fetch_output(out, wanted, frame_buffer{destination.data(), S})) << s.name << " " << code;
            EXPECT_TRUE(is_empty(out));
            // Marks every byte that belongs to an expected plane, so the loop below can demand
            // that row padding and unused planes still hold 0xCD.
            std::vector<bool> covered(destination.size());
            for (const plane& p : expected(s, code)) {
                EXPECT_EQ(rows(destination.data() + p.offset, p.stride, p.row_bytes, p.rows), p.bytes)
                    << s.name << " " << code << " plane at " << p.offset;
                for (int r = 0; r < p.rows; ++r)
                    for (int i = 0; i < p.row_bytes; ++i) covered[p.offset + std::size_t(r) * p.stride + i] = true;
            }
            for (std::size_t i = 0; i < destination.size(); ++i)
                if (!covered[i] && destination[i] != 0xCD) {
                    ADD_FAILURE() << s.name << " " << code << " wrote outside its planes at " << i;
                    // One report per combination is enough; a wrong stride would otherwise flood
                    // the log.
                    break;
                }
            codec.reset();
        }
}

TEST_F(fetch_table, opaque_alpha_values)
{
    video_frame_info out;
    auto codec = one_picture({"8-bit", false, false}, out);
    std::vector<std::uint8_t> d(std::size_t(S) * H * 3);
    video_frame_info wanted = out;
    wanted.fourcc = fourcc("PA16");
    ASSERT_TRUE(codec->fetch_output(out, wanted, frame_buffer{d.data(), S}));
    std::uint16_t a;
    // The alpha plane starts at 256 * 2 * 16 = 8192, and 6 bytes further is the fourth sample of
    // its first row.
    std::memcpy(&a, d.data() + std::size_t(S) * 2 * H + 6, 2);
    EXPECT_EQ(a, 0xFF00) << "8-bit 255 in the high byte";
}

TEST_F(fetch_table, own_layouts_go_straight_and_give_host_memory_back)
{
    video_frame_info out;
    auto codec = make("H264", W, H);
    software_gpu::picture p;
    p.coded_width = p.right = W;
    p.coded_height = p.bottom = H;
    std::vector<std::uint8_t> d(std::size_t(S) * H * 3);
    // Submits a new picture for each fetch but keeps the same decoder, so its host buffers carry
    // over from one call to the next.
    auto fetch_as = [&](const char* code) {
        EXPECT_TRUE(submit(*codec, out, p, 0, 0));
        video_frame_info wanted = out;
        wanted.fourcc = code_of(code);
        return codec->fetch_output(out, wanted, frame_buffer{d.data(), S});
    };
    ASSERT_TRUE(fetch_as("NV12"));
    ASSERT_TRUE(fetch_as("NV12"));
    // Both NV12 fetches stage the same 48 * 2 * 16 = 1536 bytes, so the second reuses the block.
    EXPECT_EQ(gpu().count("cuMemAllocHost_v2"), 1) << "page-locked memory kept while its size stays";
    EXPECT_EQ(gpu().host_allocations, 1);
    ASSERT_TRUE(fetch_as("UYVY"));
    // UYVY is the 8-bit picture's own layout: it is copied directly and the staging block is
    // released.
    EXPECT_EQ(gpu().host_allocations, 0);
    ASSERT_TRUE(fetch_as("RGBA"));
    // RGBA needs staging again, now 1536 + 768 bytes, which makes the second allocation of the
    // test.
    EXPECT_EQ(gpu().count("cuMemAllocHost_v2"), 2);
}

TEST_F(fetch_table, refused_fetches_write_nothing_and_return_false)
{
    // Each row spoils one thing about an otherwise valid fetch: the format, the stride, the wanted
    // size, the pointer or a driver call.
    struct row {
        const char* name;
        const char* code;
        int stride;
        int xres_change, yres_change;
        bool null_data;
        const char* failing;
    } rows[] = {
        {"unknown format", "YUY2", S, 0, 0, false, nullptr},
        {"stride too small for UYVY", "UYVY", W * 2 - 2, 0, 0, false, nullptr},
        {"stride too small for RGBA", "RGBA", W * 4 - 4, 0, 0, false, nullptr},
        {"negative stride", "UYVY", -S, 0, 0, false, nullptr},
        {"wanted for a wider picture", "UYVY", S, 2, 0, false, nullptr},
        {"wanted for a taller picture", "NV12", S, 0, 2, false, nullptr},
        {"no destination", "UYVY", S, 0, 0, true, nullptr},
        {"copy fails", "UYVY", S, 0, 0, false, "cuMemcpy2D_v2"},
        {"copy to host fails", "RGBX", S, 0, 0, false, "cuMemcpy2D_v2"},
        {"page-locked memory fails", "NV12", S, 0, 0, false, "cuMemAllocHost_v2"},
    };
    for (const row& r : rows) {
        video_frame_info out;
        auto codec = one_picture({"8-bit", false, false}, out);
        // The failure is set only after the picture was submitted, so it strikes the fetch and not
        // the decoding.
        if (r.failing) gpu().failing.insert(r.failing);
        std::vector<std::uint8_t> d(std::size_t(S) * H * 3, 0xCD);
        video_frame_info wanted = out;
        wanted.fourcc = code_of(r.code);
        wanted.xres += r.xres_change;
        wanted.yres += r.yres_change;
        EXPECT_FALSE(codec->fetch_output(out, wanted, frame_buffer{r.null_data ? nullptr : d.data(), r.stride}))
            << r.name;
        // With a failing driver call only the return value and the consumed picture are checked,
        // not the destination's contents.
        if (!r.failing) {
            EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](std::uint8_t v) { return v == 0xCD; })) << r.name;
        }
        EXPECT_EQ(codec->ready_count(), 0u) << "the picture is consumed: " << r.name;
        // The set of failing calls belongs to the shared software GPU, so it is emptied before the
        // decoder is torn down and the next row starts.
        gpu().failing.clear();
        codec.reset();
    }
    // Nothing ready: nothing written, false.
    auto codec = make("H264");
    video_frame_info out;
    EXPECT_FALSE(codec->fetch_output(out, input("UYVY"), frame_buffer{nullptr, 0}));
}

}  // namespace
