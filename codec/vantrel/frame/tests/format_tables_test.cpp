/*
 * Pins the lookup tables that turn a FourCC into a codec variant and a bitmap header into a colour
 * space. The expected rows are written out in full, so a new or changed table entry has to be
 * matched here. One test goes through a codec context to show that a failed lookup leaves the
 * variant chosen before in place.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(FourccTable, EveryEntryInBothCasesAndNothingElse)
{
    struct row {
        const char* code;
        int type;
        bool alpha, second;
    };
    // KVQ7 and KVQ9 reuse types 3 and 5; only the second layout flag tells them from KVQ3 and
    // KVQ5.
    const row rows[] = {{"KVQ0", 0, false, false}, {"KVQ1", 1, true, false}, {"KVQ2", 2, false, false},
                        {"KVQ3", 3, true, false},  {"KVQ4", 4, false, false}, {"KVQ5", 5, true, false},
                        {"KVQ7", 3, true, true},   {"KVQ9", 5, true, true}};
    for (const auto& r : rows) {
        const auto upper = make_fourcc(r.code[0], r.code[1], r.code[2], r.code[3]);
        const auto lower = make_fourcc('k', 'v', 'q', r.code[3]);
        for (auto code : {upper, lower}) {
            const auto e = lookup_fourcc(code);
            ASSERT_TRUE(e) << r.code;
            // A lower-case code is found too, but the entry reports the upper-case form.
            EXPECT_EQ(e->fourcc, upper);
            EXPECT_EQ(e->type, r.type) << r.code;
            EXPECT_EQ(e->alpha, r.alpha) << r.code;
            EXPECT_EQ(e->second_layout, r.second) << r.code;
        }
    }
    // 6 and 8 are gaps between valid digits, so a range check on the digit would wrongly accept
    // them.
    EXPECT_FALSE(lookup_fourcc(make_fourcc('K', 'V', 'Q', '6')));
    EXPECT_FALSE(lookup_fourcc(make_fourcc('K', 'V', 'Q', '8')));
    EXPECT_FALSE(lookup_fourcc(make_fourcc('K', 'v', 'Q', 'x')));
}

TEST(FourccTable, ContextKeepsItsVariantForAnUnknownCode)
{
    // Needed before the context is built, since its constructor reads and may create a registry
    // value.
    testing::registry_sandbox();
    codec_context c;
    EXPECT_EQ(c.type, -1);  // nothing is coded before a FourCC of the table
    EXPECT_TRUE(c.set_fourcc(make_fourcc('k', 'v', 'q', '3')));
    EXPECT_EQ(c.fourcc, make_fourcc('K', 'V', 'Q', '3'));
    EXPECT_EQ(c.type, 3);
    EXPECT_TRUE(c.alpha);
    // The failed call reports false and changes nothing, so the context goes on as KVQ3.
    EXPECT_FALSE(c.set_fourcc(make_fourcc('K', 'V', 'Q', '6')));
    EXPECT_EQ(c.fourcc, make_fourcc('K', 'V', 'Q', '3'));
    EXPECT_EQ(c.mode(), 3);
}

TEST(ColourSpaces, FromCompressionAndBitCount)
{
    struct row {
        std::uint32_t compression;
        int bits;
        color_space expected;
    };
    const auto f = [](const char* s) { return make_fourcc(s[0], s[1], s[2], s[3]); };
    // The bit count matters for some codes only: UYVY and P216 gain alpha at the higher depth and
    // BGRA at 16 bits is invalid, while NV24 passes even with 99. The bare 0 and 3 are numeric
    // compression values, not FourCCs.
    const row rows[] = {
        {f("NV12"), 12, csNV12},  {f("NV16"), 0, csNV16},   {f("NV24"), 99, csNV24},  {f("YA20"), 0, csYA20},
        {f("YA22"), 0, csYA22},   {f("YA44"), 0, csYA44},   {f("YUY2"), 16, csYUY2},  {f("VYUY"), 16, csYUY2},
        {f("UYVY"), 16, csUYVY},  {f("UYVY"), 24, csUYVA},  {f("UYVA"), 16, csUYVA},  {f("AYUV"), 32, csAYUV},
        {0, 24, csBGR24},         {0, 32, csBGR32},         {3, 32, csBGR32},         {f("DIB "), 24, csBGR24},
        {f("BGRA"), 32, csBGR32}, {f("BGRA"), 16, Invalid}, {f("RGB "), 24, csRGB24}, {f("RGB2"), 32, csRGB32},
        {f("RGBA"), 32, csRGB32}, {f("RGBA"), 8, Invalid},  {f("P216"), 48, csP216A}, {f("P216"), 32, csP216},
        {f("PA16"), 0, csP216A},  {f("YV12"), 12, Invalid}, {f("H264"), 24, Invalid},
    };
    for (const auto& r : rows) {
        bitmap_info_header h;
        h.compression = r.compression;
        h.bit_count = std::uint16_t(r.bits);
        EXPECT_EQ(color_space_of(h), r.expected) << std::hex << r.compression << " " << std::dec << r.bits;
    }
}

TEST(ColourSpaces, AlphaTable)
{
    for (int s = 0; s < color_space_count; ++s) {
        // The numbers are the values of the color_space enumeration, so reordering it breaks this
        // test even if the alpha property of each space is kept.
        const bool expected = s == 4 || s == 5 || s == 6 || s == 10 || s == 11 || s == 14 || s == 15 || s == 17;
        EXPECT_EQ(color_space_has_alpha(s), expected) << s;
    }
}

}  // namespace
}  // namespace vantrel
