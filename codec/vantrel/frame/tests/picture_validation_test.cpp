/*
 * Checks which compressed frames validate_frame accepts with 1 and which it turns down with 0, for
 * a context set up with given picture dimensions. The tests assemble the frames by hand:
 * macroblock codes are packed into bits, padded to a whole byte, given a 24-bit length and
 * appended behind a header. Broken frames are mostly made by editing a frame that has already
 * passed, so a rejection can be put down to the edit. Slices are built in two layouts, the one the
 * check walks and the fuller one the coders write, and both have to pass.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/slice_layout.h"
#include "codec/vantrel/frame/tests/bit_builder.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

using testing::bit_builder;

// Builds slice-set frames of mode-0 macroblocks whose blocks are all empty,
// in the layout the check walks: strips of width / 16 macroblocks, and in
// slice 3 height / S right-edge macroblocks.
struct frame_builder {
    int width, height;

    // Slice k takes every fourth strip, starting with strip k; a strip is 16 lines high in a
    // progressive picture and 32 in a field. For 50 x 70 progressive, slice 0 has the strips at y
    // = 0 and 64, 6 macroblocks, and slice 3 has the strip at 48 plus 70 / 16 = 4 edge
    // macroblocks, 7 in all.
    bit_builder slice_data(int k, bool field, int extra_macroblocks = 0) const
    {
        const int s = field ? 32 : 16;
        int count = extra_macroblocks;
        for (int y = k * s; y < height; y += 4 * s) count += width / 16;
        if (k == 3 && width % 16) count += height / s;
        bit_builder b;
        for (int i = 0; i < count; ++i) b.append(testing::empty_macroblock_420());
        return b;
    }
    // One picture's slice set; `slack` bytes behind each slice's data.
    void append_picture(std::vector<std::uint8_t>& f, bool field, int slack = 0) const
    {
        for (int k = 0; k < 4; ++k) {
            auto data = slice_data(k, field);
            data.align();
            // The length is known only once data and slack are in place, so its three bytes are
            // reserved first and filled in last. It counts itself, so an empty slice has length 3.
            // An index is kept rather than a pointer because the insert may reallocate f.
            const std::size_t at = f.size();
            f.resize(at + 3);
            f.insert(f.end(), data.bytes().begin(), data.bytes().end());
            f.resize(f.size() + slack, 0);
            store_u24(&f[at], std::uint32_t(f.size() - at));
        }
    }
    std::vector<std::uint8_t> progressive(int slack = 0) const
    {
        std::vector<std::uint8_t> f{90, 4, 0, 0};
        append_picture(f, false, slack);
        return f;
    }
    std::vector<std::uint8_t> two_fields() const
    {
        // Bytes 1 to 3 are the offset of the second field's slice set; the single-picture frames
        // here hold 4 in that place.
        std::vector<std::uint8_t> f{90, 0, 0, 0};
        append_picture(f, true);
        // Has to run between the two appends, while f.size() is still the offset at which the
        // second field starts.
        store_u24(&f[1], std::uint32_t(f.size()));
        append_picture(f, true);
        f.resize(f.size() + 4, 0);
        return f;
    }
};

class PictureValidation : public ::testing::Test {
protected:
    void SetUp() override { testing::registry_sandbox(); }
    std::unique_ptr<codec_context> context(int w, int h, char digit = '0')
    {
        auto c = std::make_unique<codec_context>();
        c->set_fourcc(make_fourcc('K', 'V', 'Q', digit));
        bitmap_info_header in;
        in.width = w;
        in.height = h;
        in.compression = make_fourcc('K', 'V', 'Q', digit);
        bitmap_info_header out = in;
        out.compression = make_fourcc('U', 'Y', 'V', 'Y');
        out.bit_count = 16;
        // A failed setup is reported here but does not stop the test, which goes on with the
        // context it gets back.
        EXPECT_EQ(c->setup_decoder(in, out), 0);
        return c;
    }
    static int check(const codec_context& c, const std::vector<std::uint8_t>& f)
    {
        return validate_frame(&c, f.data(), f.size());
    }
};

TEST_F(PictureValidation, WellFormedFramesPass)
{
    struct row {
        int w, h;
    };
    for (const auto& r : {row{48, 40}, row{64, 64}, row{50, 70}, row{8, 20}, row{16, 16}, row{33, 129}}) {
        const frame_builder b{r.w, r.h};
        const auto c = context(r.w, r.h);
        EXPECT_EQ(check(*c, b.progressive()), 1) << r.w << "x" << r.h;
        EXPECT_EQ(check(*c, b.progressive(5)), 1) << r.w << "x" << r.h << " with slack";
        EXPECT_EQ(check(*c, b.two_fields()), 1) << r.w << "x" << r.h << " fields";
    }
}

TEST_F(PictureValidation, BrokenFramesFail)
{
    const frame_builder b{48, 40};
    const auto c = context(48, 40);
    // Slices 0 to 2 take 3 + 15 = 18 bytes each and slice 3 only its length, so the frame is 4 + 3
    // * 18 + 3 = 61 bytes. The edits below depend on these offsets.
    const auto good = b.progressive();
    ASSERT_EQ(check(*c, good), 1);
    const std::uint32_t l0 = load_u24(&good[4]);  // slice 0: one strip of 3 macroblocks, 15 bytes

    struct row {
        const char* name;
        std::vector<std::uint8_t> frame;
    };
    std::vector<row> rows;
    // Each edit works on a fresh copy of the good frame, so the changes do not add up from row to
    // row.
    auto edit = [&](const char* name, auto change) {
        auto f = good;
        change(f);
        rows.push_back({name, f});
    };
    for (std::uint8_t byte0 : {100, 120, 150, 200, 255})
        edit("undecodable first byte", [byte0](auto& f) { f[0] = byte0; });
    // The last data byte is erased along with the shorter length, so slice 1 still begins where
    // slice 0's length says and only slice 0's own data is short.
    edit("slice 0 one byte shorter than its data", [&](auto& f) {
        store_u24(&f[4], l0 - 1);
        f.erase(f.begin() + 4 + l0 - 1);
    });
    edit("slice length below its own field", [](auto& f) {
        const std::size_t s3 = f.size() - 3;  // slice 3 holds no strips here: its L is 3
        store_u24(&f[s3], 2);
    });
    edit("slice 0 length past the end", [](auto& f) { store_u24(&f[4], 0xffffff); });
    edit("twelve zero bits in a block", [](auto& f) { f[4 + 3] = 0x00, f[4 + 4] = 0x00; });
    // Six bytes are the 3 of slice 3 and the last 3 of slice 2's data.
    edit("cut inside slice 2", [](auto& f) { f.erase(f.end() - 6, f.end()); });
    edit("too short for a slice length", [](auto& f) { f.resize(5); });
    for (const auto& r : rows) EXPECT_EQ(check(*c, r.frame), 0) << r.name;

    EXPECT_EQ(validate_frame(nullptr, good.data(), good.size()), 0);
    EXPECT_EQ(validate_frame(c.get(), nullptr, good.size()), 0);
    EXPECT_EQ(validate_frame(c.get(), good.data(), 3), 0);
}

TEST_F(PictureValidation, DataEndingOneBitIntoTheNextSliceFails)
{
    // Slice 0 of a 16 x 16 picture: one macroblock with a run 0 level 1
    // coefficient in its first block: 43 bits, six bytes with 3 bits in the last.
    const auto c = context(16, 16);
    bit_builder mb;
    // Ten bits: DC size 0, the run 0 level 1 code, its sign and the end of block. The three empty
    // luma and two empty chroma blocks bring the macroblock to 43.
    mb.code("100 10 0 0110");
    for (int i = 0; i < 3; ++i) mb.code(testing::empty_luma);
    for (int i = 0; i < 2; ++i) mb.code(testing::empty_chroma);
    ASSERT_EQ(mb.bits(), 43u);
    mb.align();
    // Length 9 leaves six data bytes, 48 bits, and passes. Length 8 leaves 40 bits, so the
    // macroblock's last three would lie in slice 1's length field, and the frame must fail.
    for (std::uint32_t length : {3u + 6, 3u + 5}) {
        std::vector<std::uint8_t> f{90, 4, 0, 0, 0, 0, 0};
        store_u24(&f[4], length);
        f.insert(f.end(), mb.bytes().begin(), mb.bytes().begin() + (length - 3));
        for (int k = 1; k < 4; ++k) f.insert(f.end(), {3, 0, 0});
        EXPECT_EQ(check(*c, f), length == 3 + 6 ? 1 : 0) << length;
    }
}

TEST_F(PictureValidation, NarrowPicturesAndTheLastSlice)
{
    // Below 16 pixels the strips are empty and only slice 3's edge column has data.
    const frame_builder narrow{8, 40};
    const auto c = context(8, 40);
    auto f = narrow.progressive();
    ASSERT_EQ(check(*c, f), 1);
    EXPECT_EQ(load_u24(&f[4]), 3u);
    EXPECT_EQ(load_u24(&f[10]), 3u);

    // Slice 3 may claim more than the frame holds while its data ends inside.
    auto longer = f;
    // The header and three empty slices come first, so slice 3 starts at 13. It holds 40 / 16 = 2
    // macroblocks. Only this last slice gets such tolerance: slice 0 with a length past the end is
    // refused in BrokenFramesFail.
    const std::size_t last = 4 + 3 + 3 + 3;
    store_u24(&longer[last], load_u24(&longer[last]) + 100);
    EXPECT_EQ(check(*c, longer), 1);

    // A first field shorter than 7 bytes cannot hold its first slice length.
    std::vector<std::uint8_t> tiny{90, 6, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(check(*c, tiny), 0);
}

TEST_F(PictureValidation, RowFrameHeader)
{
    const auto c = context(20, 20, '2');
    std::vector<std::uint8_t> f(8);
    write_row_frame_header(f.data(), {90, 20, 20, 2, false, false});
    // Two rows of two macroblocks: the first skipped whole (final run 2), the
    // second one coded kind-1 macroblock and one skipped.
    bit_builder row0;
    // The 24 zero bits keep room for the row's length, filled in below once the row is in the
    // frame. That length counts its own three bytes: this row is 27 bits, so 4 bytes.
    row0.number(0, 24).code("01 1").align();
    bit_builder row1;
    row1.number(0, 24).code("1 1");
    for (int i = 0; i < 4; ++i) row1.code(testing::empty_luma);
    for (int i = 0; i < 4; ++i) row1.code(testing::empty_chroma);
    row1.code("01 0").align();
    for (const auto* r : {&row0, &row1}) {
        const std::size_t at = f.size();
        f.insert(f.end(), r->bytes().begin(), r->bytes().end());
        store_u24(&f[at], std::uint32_t(r->bytes().size()));
    }
    EXPECT_EQ(check(*c, f), 1);
    auto wrong_mode = f;
    wrong_mode[5] = 0x30;
    EXPECT_EQ(check(*c, wrong_mode), 0);
    auto wrong_height = f;
    wrong_height[3] = 21;
    EXPECT_EQ(check(*c, wrong_height), 0);
    // Row 1's length now claims one byte more than the frame still holds.
    auto cut = f;
    cut.pop_back();
    EXPECT_EQ(check(*c, cut), 0);
}

TEST_F(PictureValidation, FramesInTheCodersLayoutPass)
{
    // Slices as the coders write them: every full and partial row, and in
    // slice 3 the right-edge macroblock of every row, the partial one too.
    auto slice_set = [](std::vector<std::uint8_t>& f, const slice_layout& l) {
        for (int k = 0; k < 4; ++k) {
            bit_builder data;
            for (std::int64_t i = 0; i < l.macroblocks_in_slice(k); ++i) data.append(testing::empty_macroblock_420());
            data.align();
            const std::size_t at = f.size();
            f.resize(at + 3);
            f.insert(f.end(), data.bytes().begin(), data.bytes().end());
            store_u24(&f[at], std::uint32_t(f.size() - at));
        }
    };
    struct row {
        int w, h;
    };
    // Partial rows make the coders' slices longer than the check's walk: at 17 x 15 the walk
    // expects 15 / 16 = 0 edge macroblocks, while the coders write one. The surplus has to be
    // accepted like slack.
    for (const auto& r : {row{1, 1}, row{15, 17}, row{17, 15}, row{33, 49}, row{1918, 1080}, row{1920, 1080},
                          row{720, 486}, row{16, 2}}) {
        const auto c = context(r.w, r.h);
        std::vector<std::uint8_t> progressive{90, 4, 0, 0};
        slice_set(progressive, {r.w, r.h});
        progressive.resize(progressive.size() + 4, 0);
        EXPECT_EQ(check(*c, progressive), 1) << r.w << "x" << r.h;

        std::vector<std::uint8_t> fields{90, 0, 0, 0};
        slice_set(fields, {r.w, r.h / 2});
        store_u24(&fields[1], std::uint32_t(fields.size()));
        slice_set(fields, {r.w, r.h / 2});
        fields.resize(fields.size() + 4, 0);
        // A picture one line high gives fields of height 0, so its two-field frame is built but
        // not checked.
        if (r.h >= 2) {
            EXPECT_EQ(check(*c, fields), 1) << r.w << "x" << r.h << " fields";
        }
    }
}

}  // namespace
}  // namespace vantrel
