#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/tests/fake_slice_coders.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace vantrel {
namespace {

using testing::fake_coders_guard;

bitmap_info_header picture(std::int32_t w, std::int32_t h, std::uint32_t compression, int bits)
{
    bitmap_info_header p;
    p.width = w;
    p.height = h;
    p.compression = compression;
    p.bit_count = std::uint16_t(bits);
    return p;
}

constexpr std::uint32_t uyvy = make_fourcc('U', 'Y', 'V', 'Y');
constexpr std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');

// The slices of a slice-set picture from `at`: their lengths, or empty when
// they do not follow one another inside the bytes.
std::vector<std::uint32_t> slice_lengths(const std::vector<std::uint8_t>& f, std::size_t at, std::size_t end)
{
    // A length counts its own three bytes, so adding it to the position leads straight to the next
    // length field. The check before each load keeps the read inside the bytes.
    std::vector<std::uint32_t> lengths;
    for (int i = 0; i < 4; ++i) {
        if (at + 3 > end) return {};
        lengths.push_back(load_u24(f.data() + at));
        at += lengths.back();
    }
    return at <= end ? lengths : std::vector<std::uint32_t>{};
}

class FrameEntries : public ::testing::Test {
protected:
    void SetUp() override { testing::registry_sandbox(); }
    fake_coders_guard fakes;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64 * 2 * 64, 0);
};

TEST_F(FrameEntries, ProgressiveFrame)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), true), 0);
    // Filled with 0xee so that a byte written past the returned size shows up.
    std::vector<std::uint8_t> out(256, 0xee);
    const auto n = c.encode_progressive_frame(out, {pixels.data(), nullptr, nullptr, 128, 0});
    // Slices of 2, 3, 4 and 5 data bytes behind their length fields, and 4 bytes of padding.
    ASSERT_EQ(n, 4 + (5 + 6 + 7 + 8) + 4);
    // 96 is the quality a context holds when none was set.
    EXPECT_EQ(out[0], 96);
    EXPECT_EQ(load_u24(&out[1]), 4u);
    EXPECT_EQ(slice_lengths(out, 4, n - 4), (std::vector<std::uint32_t>{5, 6, 7, 8}));
    // Behind the 4-byte header and the 3-byte length comes the first fill byte of slice 0, 0x40.
    EXPECT_EQ(out[4 + 3], 0x40);
    for (std::int64_t i = n - 4; i < n; ++i) EXPECT_EQ(out[i], 0);
    EXPECT_EQ(out[n], 0xee);
}

TEST_F(FrameEntries, InterlacedFrameAndLoneFields)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), false), 0);
    pixels[0] = 1;
    pixels[128] = 2;  // the first line of field 1
    std::vector<std::uint8_t> out(256, 0xee);
    const encode_planes in{pixels.data(), nullptr, nullptr, 128, 0};
    const auto n = c.encode_interlaced_frame(out, in);
    const std::uint32_t field1 = load_u24(&out[1]);
    // Field 0 takes 5 + 6 + 7 + 8 = 26 bytes behind the 4-byte header, so field 1 starts at 30.
    // Its slices are two bytes longer each, 34 in all, and the frame ends at 30 + 34 + 4 = 68.
    EXPECT_EQ(field1, 4u + 26);
    EXPECT_EQ(slice_lengths(out, 4, field1), (std::vector<std::uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(slice_lengths(out, field1, n - 4), (std::vector<std::uint32_t>{7, 8, 9, 10}));
    EXPECT_EQ(n, field1 + 34 + 4);
    EXPECT_EQ(out[4 + 4], 1);           // slice 0 of field 0 saw line 0
    // Slice 0 of field 1 has a 3-byte length and three fill bytes before the pixel it saw; field 0
    // has one fill byte.
    EXPECT_EQ(out[field1 + 3 + 3], 2);  // slice 0 of field 1 saw line 1

    std::vector<std::uint8_t> lone(256, 0xee);
    // Field 1 alone starts right behind the header, but its coder is still told field 1, hence the
    // longer slices.
    const auto m = c.encode_field(lone, in, 1);
    EXPECT_EQ(load_u24(&lone[1]), 4u);
    EXPECT_EQ(slice_lengths(lone, 4, m - 4), (std::vector<std::uint32_t>{7, 8, 9, 10}));
    // Field 0 alone is 34 bytes long and its offset says 30, which is where its padding begins.
    const auto m0 = c.encode_field(lone, in, 0);
    EXPECT_EQ(load_u24(&lone[1]), std::uint32_t(m0 - 4));  // as if field 1 followed
}

// Where each field's slices were told plane 1 starts, as an offset from the frame's.
std::ptrdiff_t plane1_offset[2];
// Must point at the frame's chroma before encoding, since the recorder subtracts it.
const std::uint8_t* plane1_base = nullptr;

bool plane1_recorder(codec_context&, slice_output& out, const encode_planes& in, int field, int, std::span<std::uint8_t>)
{
    plane1_offset[field] = in.plane1 - plane1_base;
    // An empty slice is still a success: the frame then consists of header, length fields and
    // padding.
    out.used = 0;
    return true;
}

TEST_F(FrameEntries, SecondFieldStartsOnTheSecondChromaLineOfItsInput)
{
    // A stride of 126 (63 YA pixels, or 126 NV pixels) tells every pitch apart.
    struct input {
        const char* name;
        color_space space;
        std::int32_t width;
        std::ptrdiff_t second_line;
    };
    const input inputs[] = {
        {"NV12", csNV12, 126, 126}, {"NV16", csNV16, 126, 126}, {"NV24", csNV24, 126, 252},
        {"YA20", csYA20, 63, 62},   {"YA22", csYA22, 63, 63},   {"YA44", csYA44, 63, 126},
    };
    std::vector<std::uint8_t> chroma(126 * 2 * 32);
    plane1_base = chroma.data();
    for (const input& f : inputs) {
        // KVQ2 has no alpha and codes 4:2:2, so the recorder goes into the slot without alpha for
        // every colour space of that dispatcher.
        for (auto& e : slice_coders().encoders[dispatch_422]) e[0] = &plane1_recorder;
        codec_context c;
        c.set_fourcc(kvq2);
        ASSERT_EQ(c.setup_encoder(picture(f.width, 32, make_fourcc(f.name[0], f.name[1], f.name[2], f.name[3]), 16),
                                  false),
                  0)
            << f.name;
        ASSERT_EQ(c.space, f.space);
        std::vector<std::uint8_t> out(256);
        ASSERT_GT(c.encode_interlaced_frame(out, {pixels.data(), chroma.data(), nullptr, 126, 0}), 0) << f.name;
        EXPECT_EQ(plane1_offset[0], 0) << f.name;
        EXPECT_EQ(plane1_offset[1], f.second_line) << f.name;
    }
}

TEST_F(FrameEntries, FrameThatDoesNotFitFailsWithoutWritingPastTheOutput)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), true), 0);
    std::vector<std::uint8_t> out(64, 0xee);
    const encode_planes in{pixels.data(), nullptr, nullptr, 128, 0};
    // The frame needs 4 + 26 + 4 = 34 bytes. The rooms stop it at different points: before the
    // header, before slice 0, after slice 0 (which ends at 9), and one byte short of the padding.
    for (std::size_t room : {std::size_t(0), std::size_t(4), std::size_t(10), std::size_t(33)}) {
        EXPECT_EQ(c.encode_progressive_frame(std::span(out).first(room), in), 0) << room;
        for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xee) << room;
    }
    // Exactly enough room must work, so the check may not ask for a spare byte.
    EXPECT_EQ(c.encode_progressive_frame(std::span(out).first(34), in), 34);
}

TEST_F(FrameEntries, MissingSliceCodersFailTheFrame)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), true), 0);
    // Only the one slot this context uses is emptied; a null entry must fail the frame instead of
    // being called.
    slice_coders().encoders[dispatch_422][csUYVY][0] = nullptr;
    std::vector<std::uint8_t> out(256);
    EXPECT_EQ(c.encode_progressive_frame(out, {pixels.data(), nullptr, nullptr, 128, 0}), 0);

    // Set-up itself succeeds without a FourCC, so the refusal has to come from the encode call.
    codec_context unset;  // no FourCC: nothing is coded
    ASSERT_EQ(unset.setup_encoder(picture(64, 64, uyvy, 16), true), 0);
    EXPECT_EQ(unset.encode_progressive_frame(out, {pixels.data(), nullptr, nullptr, 128, 0}), 0);

    codec_context refused;  // an alpha codec fed UYVY without alpha
    refused.set_fourcc(make_fourcc('K', 'V', 'Q', '3'));
    ASSERT_EQ(refused.setup_encoder(picture(64, 64, uyvy, 16), true), -2);
    EXPECT_EQ(refused.encode_progressive_frame(out, {pixels.data(), nullptr, nullptr, 128, 0}), 0);
    EXPECT_EQ(refused.encode_row_frame(out, {pixels.data(), nullptr, nullptr, 128, 0}, false), 0);
}

TEST_F(FrameEntries, RowFrame)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(640, 600, uyvy, 16), true), 0);
    std::vector<std::uint8_t> in(640 * 2 * 600, 0);
    for (int r = 0; r < 38; ++r) in[std::size_t(r) * 16 * 1280] = std::uint8_t(r);
    std::vector<std::uint8_t> out(1024, 0xee);
    const auto n = c.encode_row_frame(out, {in.data(), nullptr, nullptr, 1280, 0}, false);
    ASSERT_EQ(n, 8 + 38 * 4);  // 38 rows of one byte behind their length fields
    // Row frames are told apart by byte 0, which is 100 above the quality: 100 + 96.
    EXPECT_EQ(out[0], 196);
    EXPECT_EQ(out[1] | out[2] << 8, 640);
    EXPECT_EQ(out[3] | out[4] << 8, 600);
    EXPECT_EQ(out[5], 0x21);  // mode 2, the coder's height 1200 above 1000
    EXPECT_EQ(out[6], 0);
    for (int r = 0; r < 38; ++r) {
        EXPECT_EQ(load_u24(&out[8 + 4 * r]), 4u) << r;
        EXPECT_EQ(out[8 + 4 * r + 3], r) << r;
    }
    codec_context small;
    small.set_fourcc(kvq2);
    ASSERT_EQ(small.setup_encoder(picture(640, 480, uyvy, 16), true), 0);
    ASSERT_GT(small.encode_row_frame(out, {in.data(), nullptr, nullptr, 1280, 0}, false), 0);
    // 480 lines are held as 960, which stays below 1000 and leaves the extra bit of the mode byte
    // clear.
    EXPECT_EQ(out[5], 0x20);

    // Colour spaces without row coders give the header and no rows.
    small.space = csAYUV;
    EXPECT_EQ(small.encode_row_frame(out, {in.data(), nullptr, nullptr, 1280, 0}, false), 8);
}

class FrameDecoding : public FrameEntries {
protected:
    void SetUp() override
    {
        FrameEntries::SetUp();
        c.set_fourcc(kvq2);
        ASSERT_EQ(c.setup_decoder(picture(64, 64, kvq2, 16), picture(64, 64, uyvy, 16)), 0);
    }
    // A slice-set frame of `fields` pictures whose slices hold 1, 2, 3, 4 bytes.
    static std::vector<std::uint8_t> frame(std::uint8_t byte0, int fields)
    {
        // The offset starts as 4, the value for a single field, and is replaced when a second
        // field begins.
        std::vector<std::uint8_t> f{byte0, 4, 0, 0};
        for (int field = 0; field < fields; ++field) {
            if (field == 1) store_u24(&f[1], std::uint32_t(f.size()));
            for (int s = 0; s < 4; ++s) {
                const std::size_t at = f.size();
                // The resize fills the length bytes as well, so the length must be stored
                // afterwards. Slice s takes 3 + 1 + s bytes, which makes a field 22 bytes long and
                // puts field 1 at 26.
                f.resize(at + 3 + 1 + s, std::uint8_t(0x10 * field + s));
                store_u24(&f[at], std::uint32_t(4 + s));
            }
        }
        f.resize(f.size() + 4, 0);
        return f;
    }
    codec_context c;
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(64 * 2 * 64, 0);
    decode_planes planes() { return {out.data(), nullptr, nullptr, 128, 0}; }
};

TEST_F(FrameDecoding, TwoFieldDifferenceFrame)
{
    // Byte 0 below 50 marks a difference frame whose quality is 50 higher: 20 gives 70. Reading it
    // also switches the context from a single picture to two fields.
    ASSERT_TRUE(c.decode_frame(planes(), frame(20, 2)));
    EXPECT_EQ(testing::decode_calls, 8);
    for (int field = 0; field < 2; ++field)
        for (int s = 0; s < 4; ++s) {
            // The decoder is handed the data without its length field, while the context records
            // the full length, 3 + 4 = 7 for slice 3.
            EXPECT_EQ(testing::decoded[field][s].size, std::size_t(1 + s));
            EXPECT_EQ(testing::decoded[field][s].first, 0x10 * field + s);
            EXPECT_EQ(testing::decoded[field][s].quality, 70);
            EXPECT_TRUE(testing::decoded[field][s].code_delta);
        }
    EXPECT_FALSE(c.single_picture);
    EXPECT_EQ(c.slice_length[3], 7);
}

TEST_F(FrameDecoding, UndecodableFramesLeaveThePlanesUntouched)
{
    for (std::uint8_t byte0 : {50, 100, 120, 150, 200, 255}) {
        EXPECT_FALSE(c.decode_frame(planes(), frame(byte0, 1))) << int(byte0);
        EXPECT_FALSE(c.decode_single_picture(planes(), frame(byte0, 1))) << int(byte0);
    }
    EXPECT_EQ(testing::decode_calls, 0);
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0));
    EXPECT_TRUE(c.decode_frame(planes(), frame(99, 1)));
    EXPECT_EQ(testing::decoded[0][0].quality, 99);
}

TEST_F(FrameDecoding, SliceLengthsThatLeaveTheFrameFailIt)
{
    auto f = frame(90, 1);
    // Four of the six bytes are padding and two belong to slice 3, which leaves 2 of its 4 data
    // bytes. A short last slice is tolerated, whereas a slice start outside the frame is not.
    f.erase(f.end() - 6, f.end());  // slice 3 ends past the frame: its data is cut at the frame's end
    ASSERT_TRUE(c.decode_frame(planes(), f));
    EXPECT_EQ(testing::decoded[0][3].size, 2u);

    auto g = frame(90, 1);
    store_u24(&g[4], 2);  // shorter than its own length field
    EXPECT_FALSE(c.decode_frame(planes(), g));
    auto h = frame(90, 1);
    store_u24(&h[4], 0xffffff);  // slice 1 would start past the end
    EXPECT_FALSE(c.decode_frame(planes(), h));
    auto two = frame(90, 2);
    // Two bytes cannot hold a 3-byte length, so field 1 has no readable first slice.
    store_u24(&two[1], std::uint32_t(two.size() - 2));  // field 1 starts two bytes before the end
    EXPECT_FALSE(c.decode_frame(planes(), two));
    EXPECT_FALSE(c.decode_frame(planes(), std::span(f).first(3)));
}

TEST_F(FrameDecoding, RowFrameHeaderChecks)
{
    // The guard does not replace the row decoder, so it is cleared here to make the second call
    // fail at a known point.
    slice_coders().decode_macroblock_row = nullptr;
    std::vector<std::uint8_t> f(8 + 4 * 4, 0);
    row_frame_header h{99, 64, 63, 2, false, true};
    write_row_frame_header(f.data(), h);
    EXPECT_FALSE(c.decode_row_frame(planes(), f, false));  // one line short
    // A size that does not match is refused before the context takes over anything from the
    // header.
    EXPECT_NE(c.quality, 99);
    h.height = 64;
    write_row_frame_header(f.data(), h);
    EXPECT_FALSE(c.decode_row_frame(planes(), f, false));  // no row kernel yet
    // With a matching size the header is applied first, so quality and DC mode have changed even
    // though the call returned false.
    EXPECT_EQ(c.quality, 99);
    EXPECT_TRUE(c.short_dc);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

bool throwing_decoder(codec_context&, const decode_planes&, slice_input, int, int slice, std::span<std::uint8_t>)
{
    // Slices 0 and 1 succeed, so the fault arises with the frame partly decoded.
    if (slice == 2) throw std::runtime_error("fault");
    return true;
}

TEST(FrameDecodingFaults, CaughtFaultFailsTheFrameAndKeepsTheFirstCapture)
{
    testing::registry_sandbox();
    testing::fake_coders_guard fakes;
    slice_coders().decoders[dispatch_422][csUYVY][0] = &throwing_decoder;
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel_crash_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    // The capture files are looked for by bare name, so the test moves to an empty directory of
    // its own. The current directory belongs to the whole process and is set back before this one
    // is removed.
    std::filesystem::current_path(dir);

    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_decoder(picture(16, 16, kvq2, 16), picture(16, 16, uyvy, 16)), 0);
    std::vector<std::uint8_t> frame{90, 4, 0, 0};
    for (int s = 0; s < 4; ++s) frame.insert(frame.end(), {4, 0, 0, std::uint8_t(s)});
    std::vector<std::uint8_t> out(32 * 16, 7);
    EXPECT_FALSE(c.decode_frame({out.data(), nullptr, nullptr, 32, 0}, frame));
    ASSERT_TRUE(std::filesystem::exists("KVQ_Crash_Input"));
    ASSERT_TRUE(std::filesystem::exists("KVQ_Crash_Output"));
    EXPECT_EQ(std::filesystem::file_size("KVQ_Crash_Output"), out.size());  // never more than the plane holds
    const auto first = std::filesystem::file_size("KVQ_Crash_Input");

    frame[1] = 4;
    frame.resize(frame.size() + 100, 0);
    // The frame grew from 20 to 120 bytes, so size - 104 = 16 is the length field of slice 3,
    // which now covers 4 + 100 bytes. The larger input makes an overwritten capture visible by its
    // size.
    store_u24(&frame[frame.size() - 104], 104);
    EXPECT_FALSE(c.decode_frame({out.data(), nullptr, nullptr, 32, 0}, frame));
    EXPECT_EQ(std::filesystem::file_size("KVQ_Crash_Input"), first);

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A row kernel that records what it was handed and consumes `row_bits` bits.
struct row_call {
    std::ptrdiff_t plane0, plane1;
    std::int32_t stride1;
    std::int16_t width, lines;
    std::uint8_t layout, skip_syntax, dc_precision;
};
std::vector<row_call> row_calls;
std::uint8_t* row_base0 = nullptr;
std::uint8_t* row_base1 = nullptr;
// 24 bits of length field and 8 bits of data: the kernel's bit position counts from the start of
// the length field.
std::uint32_t row_bits = 24 + 8;

// Appends to a plain vector without a lock, so tests that use it switch parallel decoding off. An
// absent chroma plane is recorded as -1.
void recording_row_kernel(kernel_context& k)
{
    row_calls.push_back({k.plane0 - row_base0, k.plane1 ? k.plane1 - row_base1 : -1, k.stride1, k.mb_width_left,
                         k.mb_rows, k.layout, k.mb_skip_syntax, k.dc_precision});
    k.bit_position = row_bits;
}

class RowFrameDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::registry_sandbox();
        // Goes in after the guard member was built, so the guard's saved table does not contain
        // it.
        slice_coders().decode_macroblock_row = &recording_row_kernel;
        row_calls.clear();
        row_bits = 32;
    }
    // A row frame of `rows` rows of one data byte each.
    static std::vector<std::uint8_t> frame(int w, int h, int quality, int mode)
    {
        std::vector<std::uint8_t> f(8);
        write_row_frame_header(f.data(), {quality, std::uint16_t(w), std::uint16_t(h), mode, false, true});
        // Each row is a little-endian length of 4, which includes its own 3 bytes, and one data
        // byte holding the row number.
        for (int r = 0; r < (h + 15) / 16; ++r) f.insert(f.end(), {4, 0, 0, std::uint8_t(r)});
        return f;
    }
    fake_coders_guard fakes;
};

TEST_F(RowFrameDecoding, Nv24PlanesAndRows)
{
    codec_context c;
    c.set_fourcc(make_fourcc('K', 'V', 'Q', '4'));
    bitmap_info_header in = picture(40, 40, make_fourcc('K', 'V', 'Q', '4'), 16);
    ASSERT_EQ(c.setup_decoder(in, picture(40, 40, make_fourcc('N', 'V', '2', '4'), 24)), 0);
    c.parallel_decode = false;  // the recording kernel keeps one list, in the order of the calling thread
    // The luma stride of 48 is wider than the 40 pixels, so offsets worked out from the width
    // would not match.
    std::vector<std::uint8_t> luma(48 * 40), chroma(96 * 40);
    row_base0 = luma.data();
    row_base1 = chroma.data();
    ASSERT_TRUE(c.decode_row_frame({luma.data(), chroma.data(), nullptr, 48, 0}, frame(40, 40, 99, 4), false));
    EXPECT_EQ(c.quality, 99);
    ASSERT_EQ(row_calls.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(row_calls[r].plane0, 16 * 48 * r);
        EXPECT_EQ(row_calls[r].plane1, 32 * 48 * r);  // 4:4:4 chroma: two bytes a pixel
        EXPECT_EQ(row_calls[r].stride1, 96);
        EXPECT_EQ(row_calls[r].width, 40);
        // 40 lines make three rows: two of 16 lines and a last one of 8, which must not be handed
        // out as a full row.
        EXPECT_EQ(row_calls[r].lines, r == 2 ? 8 : 16);
        EXPECT_EQ(row_calls[r].layout, layout_nv24);
        EXPECT_EQ(row_calls[r].skip_syntax, 1);
        EXPECT_EQ(row_calls[r].dc_precision, 3);
    }
}

TEST_F(RowFrameDecoding, RowsThatPassTheirLengthOrTheFrameFail)
{
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_decoder(picture(32, 64, kvq2, 16), picture(32, 64, uyvy, 16)), 0);
    c.parallel_decode = false;
    std::vector<std::uint8_t> out(64 * 64);
    row_base0 = out.data();
    const decode_planes planes{out.data(), nullptr, nullptr, 64, 0};
    EXPECT_TRUE(c.decode_row_frame(planes, frame(32, 64, 90, 2), false));
    EXPECT_EQ(row_calls.size(), 4u);
    // The bytes of the next row are there, so only the comparison with the row's own length can
    // catch this.
    row_bits = 33;  // one bit into the next row
    EXPECT_FALSE(c.decode_row_frame(planes, frame(32, 64, 90, 2), false));
    row_bits = 32;
    auto cut = frame(32, 64, 90, 2);
    // Now the last row's length reaches one byte past the frame.
    cut.pop_back();
    EXPECT_FALSE(c.decode_row_frame(planes, cut, false));
    auto zero = frame(32, 64, 90, 2);
    // A length of 0 is less than the field that holds it and would never move on to the next row.
    store_u24(&zero[8], 0);
    EXPECT_FALSE(c.decode_row_frame(planes, zero, false));
}

// An encoder whose slices grow with the picture's first byte, so that a test
// can make a picture larger than every earlier one.
bool growing_encoder(codec_context&, slice_output& out, const encode_planes& in, int, int, std::span<std::uint8_t>)
{
    // A pixel of 0 gives 1 data byte, a pixel of 20 gives 21.
    const std::size_t n = 1 + (in.plane0 ? in.plane0[0] : 0);
    if (n > out.capacity) return false;
    std::memset(out.data, 0x55, n);
    out.used = n;
    return true;
}

bool reference_slice(codec_context&, slice_output& out, const encode_planes&, int field, int slice, std::span<std::uint8_t> ref)
{
    // An empty reference means the buffers were not set up, and the slice fails so that the test
    // notices.
    if (ref.empty() || out.capacity < 2) return false;
    out.data[0] = 0xaa;
    out.data[1] = std::uint8_t(field * 4 + slice);
    out.used = 2;
    return true;
}

TEST_F(FrameEntries, ReferenceModeCodesDifferencesAndResendsOnAPeak)
{
    slice_coders().encoders[dispatch_422][csUYVY][0] = &growing_encoder;
    slice_coders().reference_encoder = &reference_slice;
    codec_context c;
    c.set_fourcc(kvq2);
    ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), true, reference_mode_tag), 0);
    ASSERT_TRUE(c.keep_reference);
    std::vector<std::uint8_t> out(1024);
    const encode_planes in{pixels.data(), nullptr, nullptr, 128, 0};

    ASSERT_GT(c.encode_progressive_frame(out, in), 0);
    EXPECT_EQ(out[0], 96);  // the first picture is whole
    ASSERT_GT(c.encode_progressive_frame(out, in), 0);
    // Difference pictures are marked by a byte 0 that is 50 below the quality: 96 - 50.
    EXPECT_EQ(out[0], 46);  // then differences

    // Each slice grows from 4 to 24 bytes with its length field. The encoder drops that result and
    // sends the picture whole, from its stored reference, in slices of 3 + 2 = 5 bytes.
    pixels[0] = 20;  // a difference picture above every earlier one
    const auto n = c.encode_progressive_frame(out, in);
    EXPECT_EQ(out[0], 96);
    EXPECT_EQ(load_u24(&out[1]), 4u);
    EXPECT_EQ(slice_lengths(out, 4, n - 4), (std::vector<std::uint32_t>{5, 5, 5, 5}));  // from the reference
    EXPECT_EQ(out[4 + 3], 0xaa);
    EXPECT_EQ(c.rate.refresh_countdown, 5);
    pixels[0] = 0;
    int whole = 0;
    // Eight pictures outlast the countdown, so the last two are differences again.
    for (int i = 0; i < 8; ++i) {
        ASSERT_GT(c.encode_progressive_frame(out, in), 0);
        if (out[0] == 96) ++whole;
    }
    EXPECT_EQ(whole, 6);  // a countdown of 5 gives six whole pictures

    c.set_quality(80);  // a new quality starts again with a whole picture
    ASSERT_GT(c.encode_progressive_frame(out, in), 0);
    EXPECT_EQ(out[0], 80);
}

bool delta_asks_for_reset(codec_context& c, slice_output& out, const encode_planes& in, int field, int slice,
                          std::span<std::uint8_t> ref)
{
    // Asks for the reset only while differences are coded, so the first, whole picture still goes
    // through.
    if (c.code_delta) c.reset_requested = 1;
    return testing::fake_encoder(c, out, in, field, slice, ref);
}

bool no_room_for_reference(codec_context&, slice_output&, const encode_planes&, int, int, std::span<std::uint8_t>)
{
    return false;
}

TEST_F(FrameEntries, AFrameThatFailsAfterItsSlicesAreCodedMakesTheNextPictureWhole)
{
    // The fake slices of a picture take 26 bytes (34 for field 1), the frame
    // 4 more of header and 4 of padding.
    struct failure {
        const char* what;
        bool fields;
        std::size_t room;  // for the frame that fails
        bool reset_fails;  // a difference picture asks to be re-sent whole, and that fails
    };
    // Room 32 holds header and slices, 30 bytes, but not the padding. Room 40 holds field 0 up to
    // byte 30 but not the 34 bytes of field 1. The third has ample room and fails through its
    // reference encoder.
    const failure failures[] = {
        {"no room for the padding", false, 32, false},
        {"field 0 fits, field 1 does not", true, 40, false},
        {"the re-sent picture does not fit", false, 1024, true},
    };
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        // One guard per case, so the coders replaced for the last case do not outlive it.
        fake_coders_guard restore;
        if (f.reset_fails) {
            slice_coders().encoders[dispatch_422][csUYVY][0] = &delta_asks_for_reset;
            slice_coders().reference_encoder = &no_room_for_reference;
        }
        codec_context c;
        c.set_fourcc(kvq2);
        ASSERT_EQ(c.setup_encoder(picture(64, 64, uyvy, 16), !f.fields, reference_mode_tag), 0);
        std::vector<std::uint8_t> out(1024);
        const encode_planes in{pixels.data(), nullptr, nullptr, 128, 0};
        auto encode = [&](std::size_t room) {
            const auto to = std::span(out).first(room);
            return f.fields ? c.encode_interlaced_frame(to, in) : c.encode_progressive_frame(to, in);
        };
        ASSERT_GT(encode(out.size()), 0);
        ASSERT_EQ(out[0], 96);
        // The encoder has coded this picture, but the caller gets no frame. Going on with
        // differences would build on a picture the decoder never received.
        EXPECT_EQ(encode(f.room), 0);
        ASSERT_GT(encode(out.size()), 0);
        EXPECT_EQ(out[0], 96) << "the decoder has no picture to take differences from";
        if (f.reset_fails) continue;  // the next difference picture would fail again
        ASSERT_GT(encode(out.size()), 0);
        // Once a whole picture has been delivered, differences resume.
        EXPECT_EQ(out[0], 46);
    }
}

}  // namespace
}  // namespace vantrel
