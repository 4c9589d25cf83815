/*
 * Checks the header bytes an mpeg2_context keeps ready for each picture structure, and how
 * quality, time stamps and picture size act on them. Each test builds its own contexts, so none
 * depends on another. progressive_1080 is the shared reference: one test compares a slot with it
 * whole, the field test patches a copy, and the quality test ends by finding it restored.
 */
#include "codec/vantrel/mpeg2/mpeg2_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Cuts the slot to slot_length, so bytes behind the used part never enter a comparison.
std::vector<std::uint8_t> slot_bytes(const mpeg2_context& c, int structure)
{
    return {c.slot[structure].begin(), c.slot[structure].begin() + c.slot_length[structure]};
}

// The parts are 12, 10, 9, 8, 8 and 9 bytes long, 56 in all, and tests index into them. The group
// of pictures starts at 12 + 10 + 9 = 31, so its time code, behind the 4-byte start code, is at
// 35.
const std::vector<std::uint8_t> progressive_1080 = {
    0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x34, 0xF4, 0x24, 0x2E, 0x00,  // sequence
    0x00, 0x00, 0x01, 0xB5, 0x11, 0x4C, 0x00, 0x01, 0x00, 0x80,              // extension
    0x00, 0x00, 0x01, 0xB5, 0x24, 0x1E, 0x02, 0x21, 0xC0,                    // display
    0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40,                          // group of pictures
    0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8,                          // picture
    0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xFF, 0xC8, 0x80};                   // coding extension

TEST(Mpeg2Context, ProgressiveFrameSlotIsTheFullHeaderSet)
{
    const mpeg2_context c(1920, 1080, 3, 4, 2, true);
    EXPECT_EQ(slot_bytes(c, 3), progressive_1080);
    EXPECT_EQ(c.time_code_offset[3], 35u);
    EXPECT_EQ(c.chroma_format, 2);
    EXPECT_EQ(c.q_scale_type, 0);
    EXPECT_EQ(c.intra_dc_precision, 3);
    EXPECT_FALSE(c.partial_width);
}

TEST(Mpeg2Context, FieldPairSlots)
{
    const mpeg2_context c(1920, 1080, 3, 4, 2, false);
    std::vector<std::uint8_t> top = progressive_1080;
    top[17] = 0x44;  // progressive_sequence 0
    const std::vector<std::uint8_t> coding = {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xFD, 0x88, 0x00};
    std::copy(coding.begin(), coding.end(), top.end() - 9);
    EXPECT_EQ(slot_bytes(c, 1), top);
    EXPECT_EQ(c.time_code_offset[1], 35u);
    // The second field carries only its picture header and coding extension. Without a group of
    // pictures there is no time code to patch, which offset 0 stands for.
    EXPECT_EQ(slot_bytes(c, 2), (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0x00, 0x00,
                                                            0x01, 0xB5, 0x8F, 0xFF, 0xFE, 0x88, 0x00}));
    EXPECT_EQ(c.time_code_offset[2], 0u);
}

TEST(Mpeg2Context, LevelsAndProfileByWidthAndMode)
{
    struct row {
        int width, mode, level, profile_and_level, chroma_format;
    };
    // Widths sit on both sides of each level limit: 720 and 721, 1440 and 1441. The height stays
    // 480, so width alone moves the level, which is also the low digit of profile_and_level.
    for (const row r : {row{720, 0, 8, 0x48, 1}, row{721, 0, 6, 0x46, 1}, row{1440, 1, 6, 0x46, 1},
                        row{1441, 0, 4, 0x44, 1}, row{720, 2, 8, 0x18, 2}, row{1920, 7, 4, 0x14, 2},
                        row{1920, 4, 4, 0x14, 3}, row{1920, 9, 4, 0x14, 3}, row{1920, 6, 4, 0x14, 0}}) {
        const mpeg2_context c(r.width, 480, 2, 3, r.mode, true);
        EXPECT_EQ(c.level, r.level) << r.width;
        // profile_and_level_indication straddles bytes 16 and 17.
        EXPECT_EQ(((c.slot[3][16] & 0x0F) << 4) | (c.slot[3][17] >> 4), r.profile_and_level)
            << r.width << " mode " << r.mode;
        EXPECT_EQ(c.chroma_format, r.chroma_format) << r.mode;
    }
    EXPECT_TRUE(mpeg2_context(1366, 768, 3, 3, 0, true).partial_width);
}

TEST(Mpeg2Context, QualityToQuantiser)
{
    struct row {
        int quality, q_scale_type, code;
    };
    // The expected codes fit 100 - quality from 92 up, and half of that, rounded down, below: 92
    // gives 8 with q_scale_type 1, while 91 gives 9 / 2 = 4 with type 0.
    for (const row r : {row{92, 1, 8}, row{91, 0, 4}, row{99, 1, 1}, row{51, 0, 24}, row{60, 0, 20}, row{37, 0, 31}}) {
        mpeg2_context c(1920, 1080, 3, 4, 2, true);
        c.set_quality(r.quality);
        EXPECT_EQ(c.q_scale_type, r.q_scale_type) << r.quality;
        EXPECT_EQ(c.quantiser_scale_code, r.code) << r.quality;
        // q_scale_type is bit 4 of byte 7 of the coding extension.
        EXPECT_EQ((c.slot[3][c.slot_length[3] - 2] >> 4) & 1, r.q_scale_type) << r.quality;
    }

    mpeg2_context c(1920, 1080, 3, 4, 2, true);
    EXPECT_TRUE(c.set_quality(95));    // the non-linear table: slots rewritten
    EXPECT_FALSE(c.set_quality(95));   // the same quality again changes nothing
    EXPECT_FALSE(c.set_quality(93));   // a new code alone goes into the slice headers
    EXPECT_EQ(c.quantiser_scale_code, 7);
    EXPECT_TRUE(c.set_quality(80));
    EXPECT_EQ(slot_bytes(c, 3), progressive_1080);
}

std::string time_code(int frame_rate_code, std::int64_t timestamp)
{
    const mpeg2_context c(1920, 1080, 3, frame_rate_code, 2, true);
    std::uint8_t bytes[4] = {0x00, 0x08, 0x00, 0x40};
    c.set_time_code(bytes, timestamp);
    EXPECT_EQ(bytes[3] & 0x7F, 0x40) << "closed_gop kept";
    // Joins the 25 time code bits: drop flag at 24, hours from 19, minutes from 13, marker at 12,
    // seconds from 6, pictures from 0. The low seven bits of the last byte are not part of it.
    const std::uint32_t code = (std::uint32_t(bytes[0]) << 17) | (bytes[1] << 9) | (bytes[2] << 1) | (bytes[3] >> 7);
    EXPECT_EQ((code >> 12) & 1, 1u) << "marker";
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", (code >> 19) & 31, (code >> 13) & 63, (code >> 6) & 63,
                  code >> 24 ? ';' : ':', code & 63);
    return text;
}

// The start of picture n at 30000/1001 per second, in 100 ns units.
std::int64_t ntsc_frame(std::int64_t n) { return (n * 4004 * 250 + 2) / 3; }

TEST(Mpeg2Context, TimeCodes)
{
    constexpr std::int64_t second = 10'000'000;
    struct row {
        int frame_rate_code;
        std::int64_t timestamp;
        const char* text;
    };
    // Drop-frame skips labels 00 and 01 each minute except every tenth, so picture 1800 reads
    // 00:01:00;02 and 18000 - 9 * 2 = 17982 reads 00:10:00;00. At 25 pictures per second, 1.5 s
    // leaves 0.5 * 25 = 12.5, rounded down to 12. A day wraps to zero.
    for (const row r : {row{4, ntsc_frame(1800), "00:01:00;02"}, row{4, ntsc_frame(17982), "00:10:00;00"},
                        row{4, ntsc_frame(1799), "00:00:59;29"}, row{4, ntsc_frame(6 * 17982), "01:00:00;00"},
                        row{3, second * 3 / 2, "00:00:01:12"}, row{8, 864'000'000'000 + 5 * second, "00:00:05:00"},
                        row{8, second / 2, "00:00:00:30"}, row{1, 599'990'000, "00:00:59:23"},
                        row{3, 864'000'000'000 - second / 25, "23:59:59:24"}}) {
        EXPECT_EQ(time_code(r.frame_rate_code, r.timestamp), r.text) << r.frame_rate_code << " " << r.timestamp;
    }
    const mpeg2_context c(64, 64, 2, 3, 0, true);
    c.set_time_code(nullptr, 0);  // nothing to write into
}

TEST(Mpeg2Context, RefusesWhatTheHeadersCannotHold)
{
    // 4095 is the largest width 12 bits hold, and 2800 lines make exactly 175 macroblock rows.
    EXPECT_TRUE(mpeg2_context::accepts(4095, 2800, 1, 0));
    EXPECT_FALSE(mpeg2_context::accepts(4096, 1080, 1, 0));
    EXPECT_FALSE(mpeg2_context::accepts(1920, 4096, 1, 0));
    EXPECT_FALSE(mpeg2_context::accepts(1920, 2801, 1, 0));  // 176 macroblock rows
    EXPECT_FALSE(mpeg2_context::accepts(0, 1080, 1, 0));
    EXPECT_FALSE(mpeg2_context::accepts(1920, 1080, 0, 0));
    EXPECT_FALSE(mpeg2_context::accepts(1920, 1080, 9, 0));
    EXPECT_FALSE(mpeg2_context::accepts(1920, 1080, 4, 10));
}

}  // namespace
}  // namespace vantrel
