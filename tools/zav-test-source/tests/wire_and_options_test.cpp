// The source's own readers of what a receiver may send: the stream splitter
// with its bound, the first-element reader, and the command line.
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/receiver_session.h"
#include "tools/zav-test-source/wire_message.h"
#include "tools/zav-test-source/xml_element.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zurudezave::ZAV::TestSource;

namespace {

std::vector<std::uint8_t> message_of(std::uint32_t kind_header, std::uint32_t payload, std::uint8_t fill)
{
    // The lengths are those of the two parts after the 12-byte header, so message_of(8, 20, ...)
    // is 40 bytes long. The fill first covers everything, then the header is written over the
    // front.
    std::vector<std::uint8_t> m(message_header_size + kind_header + payload, fill);
    write_message_header(m.data(), {std::uint16_t(3), e_metadata, kind_header, payload});
    return m;
}

}  // namespace

TEST(message_splitter, joins_pieces_splits_runs_and_refuses_what_passes_the_bound)
{
    // Different lengths and fill bytes make a message cut at the wrong place or mixed with its
    // neighbour compare unequal.
    const auto a = message_of(8, 20, 0xaa), b = message_of(8, 3, 0xbb);
    std::vector<std::uint8_t> stream = a;
    stream.insert(stream.end(), b.begin(), b.end());
    // Every split point of the two messages, the header itself included.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        message_splitter s(64);
        ASSERT_TRUE(s.append(stream.data(), cut));
        ASSERT_TRUE(s.append(stream.data() + cut, stream.size() - cut));
        std::vector<std::uint8_t> m;
        // Messages come out in arrival order, header included, and next() replaces the contents of
        // m, so the same vector can be used again.
        ASSERT_TRUE(s.next(m)) << cut;
        EXPECT_EQ(m, a) << cut;
        ASSERT_TRUE(s.next(m)) << cut;
        EXPECT_EQ(m, b) << cut;
        EXPECT_FALSE(s.next(m));
        // Nothing may remain held once both messages are taken; leftover bytes would be read as
        // the start of the next header.
        EXPECT_EQ(s.held(), 0u);
    }
    // One byte over the bound fails at its header, before any body arrives,
    // and the splitter stays failed; exactly the bound is accepted.
    message_splitter at_bound(64);
    // 8 + 56 is exactly the bound of 64. The 12 header bytes do not count towards it, so this
    // 76-byte message still fits.
    const auto fits = message_of(8, 56, 1);
    EXPECT_TRUE(at_bound.append(fits.data(), fits.size()));
    message_splitter over(64);
    const auto too_big = message_of(8, 57, 1);
    // Just the header is handed over: 8 + 57 = 65 is already known to be too much, so the refusal
    // must not wait for the body.
    EXPECT_FALSE(over.append(too_big.data(), message_header_size));
    EXPECT_EQ(over.held(), 0u);
    // A message that would fit is refused too: the oversized one was not consumed, so the splitter
    // can no longer tell where the next message starts.
    EXPECT_FALSE(over.append(fits.data(), fits.size()));
    // Lengths whose 32-bit sum would wrap are still over the bound.
    std::vector<std::uint8_t> wrap(message_header_size);
    // In 32 bits 0xffffffff + 2 comes to 1, which would pass the bound, so the sum has to be
    // formed in a wider type.
    write_message_header(wrap.data(), {3, e_metadata, 0xffffffffu, 2});
    message_splitter w(64);
    EXPECT_FALSE(w.append(wrap.data(), wrap.size()));
}

TEST(wire_message, metadata_and_video_round_trip_through_the_descrambler)
{
    for (std::uint16_t version : {1, 2, 3}) {
        // A negative timecode shows that all eight bytes and the sign survive the round trip.
        auto m = make_metadata_message("<zav_x a=\"1\"/>", -5, version);
        descramble_message(m.data(), m.size());
        const message_header h = read_message_header(m.data());
        // Descrambling works in place and leaves the header as it was, so the scrambled bit is
        // still set afterwards and does not tell whether a buffer has been descrambled yet.
        EXPECT_EQ(h.version, version | version_scrambled_bit);
        std::int64_t timecode;
        // The timecode fills the 8 bytes after the 12-byte header, so the text starts at offset
        // 20. Comparing it as a C string relies on the terminator that the message carries.
        std::memcpy(&timecode, m.data() + 12, 8);
        EXPECT_EQ(timecode, -5);
        EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 20), "<zav_x a=\"1\"/>");
    }
    const std::uint8_t payload[5] = {1, 2, 3, 4, 5};
    for (std::uint16_t version : {2, 3, 4}) {
        video_fields f;
        f.xres = 320;
        f.timestamp = 99;
        auto m = make_video_message(f, "<m/>", payload, sizeof payload, version);
        const message_header h = read_message_header(m.data());
        // From version 3 on, the kind header has 56 fixed bytes and then the metadata, here four
        // characters and a terminator, 61 in all. Version 2 has 48 bytes and no room for metadata.
        EXPECT_EQ(h.kind_header_length, version >= 3 ? 56u + 5 : 48u) << version;
        // The payload is never scrambled.
        EXPECT_EQ(std::memcmp(m.data() + 12 + h.kind_header_length, payload, sizeof payload), 0);
        descramble_message(m.data(), m.size());
        std::int32_t xres;
        // The width is the second 32-bit field of the kind header and is readable only after the
        // descrambling above.
        std::memcpy(&xres, m.data() + 12 + 4, 4);
        EXPECT_EQ(xres, 320) << version;
    }
}

TEST(xml_element, reads_the_first_start_tag_and_refuses_broken_ones)
{
    // One input covers what may stand before the element (byte order mark, XML declaration,
    // comment) and the looser attribute forms: spaces around the equals sign, single quotes and
    // entities. The child element after the start tag is not looked at.
    const auto e = read_first_element("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --> <zav_video quality = 'high'"
                                      " quality_timestamp=\"12\" name=\"a &quot;b&quot; &amp; c\"><x/></zav_video>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "zav_video");
    EXPECT_EQ(e->attribute("quality"), "high");
    EXPECT_EQ(e->attribute("quality_timestamp"), "12");
    EXPECT_EQ(e->attribute("name"), "a \"b\" & c");
    // An absent attribute gives an empty result, which callers can tell from one that is present.
    EXPECT_FALSE(e->attribute("missing"));
    // Each text breaks the tag at a different point, such as a missing value, an unclosed quote,
    // no space between two attributes, or a space before the name.
    for (const char* bad : {"", "text", "<", "<a", "<a b>", "<a b=>", "<a b=\"1>", "<a b=\"1\"c=\"2\"/>", "<a /",
                            "<!-- open", "< a/>"})
        EXPECT_FALSE(read_first_element(bad)) << bad;
    EXPECT_TRUE(attribute_is_true(""));
    // Case is ignored and a shortened form of true is enough, so TR counts, while truer goes
    // beyond the word and does not.
    EXPECT_TRUE(attribute_is_true("TR"));
    EXPECT_TRUE(attribute_is_true("1"));
    EXPECT_FALSE(attribute_is_true("yes"));
    EXPECT_FALSE(attribute_is_true("truer"));
}

TEST(receiver_session, versions_are_held_to_what_both_sides_write)
{
    struct version_case {
        const char* text;
        std::uint16_t metadata, video;
    };
    // Values above what the source writes are lowered, text 7 to 3 and video 6 to 4; those in
    // range stay, and 0 or -3 are raised to 1. Text that is no number gives 1, while an attribute
    // left out keeps the default, as video does in the third case.
    for (const version_case& c : {version_case{"<zav_version text=\"3\" video=\"6\"/>", 3, 4},
                                  version_case{"<zav_version text=\"7\" video=\"2\"/>", 3, 2},
                                  version_case{"<zav_version text=\"abc\"/>", 1, 4},
                                  version_case{"<zav_version text=\"0\" video=\"-3\"/>", 1, 1}}) {
        receiver_session s;
        apply_receiver_message(s, *read_first_element(c.text));
        EXPECT_EQ(s.metadata_version, c.metadata) << c.text;
        EXPECT_EQ(s.video_version, c.video) << c.text;
    }
    // A quality that is neither low nor high changes nothing but the timestamp.
    receiver_session s;
    // Cleared first, so that the check below can show that an unknown quality does not ask for a
    // keyframe.
    s.keyframe_wanted = false;
    apply_receiver_message(s, *read_first_element("<zav_video quality=\"medium\" quality_timestamp=\"5\"/>"));
    EXPECT_EQ(s.quality, 1);
    EXPECT_EQ(s.quality_timestamp, 5);
    EXPECT_FALSE(s.keyframe_wanted);
    // The value yes does not count as true, so this message turns video off instead of being
    // ignored.
    apply_receiver_message(s, *read_first_element("<zav_enabled_streams video=\"yes\"/>"));
    EXPECT_FALSE(s.video_enabled);
}

TEST(command_line, reads_the_options_and_refuses_bad_values)
{
    // Entry 0 is the program name. Values may follow as the next argument or after an equals sign,
    // and the colour may have a leading # and capital digits.
    const char* good[] = {"zav-test-source", "--port", "0",       "--size=1280x720", "--fps", "30000/1001",
                          "--colour",        "#FF8000", "--pattern", "--name",        "cam 1"};
    const command_line c = read_command_line(int(std::size(good)), good);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.settings.port, 0);
    EXPECT_EQ(c.settings.width, 1280);
    EXPECT_EQ(c.settings.height, 720);
    EXPECT_EQ(c.settings.frame_rate_n, 30000);
    EXPECT_EQ(c.settings.frame_rate_d, 1001);
    EXPECT_EQ(c.settings.colour, 0xff8000u);
    EXPECT_TRUE(c.settings.moving_pattern);
    EXPECT_EQ(c.settings.name, "cam 1");
    // A decimal rate is scaled by 1000 and not reduced, so 29.97 becomes 29970/1000, whereas
    // 30000/1001 above is kept as written.
    const char* rate[] = {"p", "--fps", "29.97"};
    const command_line r = read_command_line(3, rate);
    EXPECT_EQ(r.settings.frame_rate_n, 29970);
    EXPECT_EQ(r.settings.frame_rate_d, 1000);

    // Covers a port above 65535, options without their value, an odd width, a size without height
    // or too small, rates out of range, colours with five digits or non-hex letters, a bind
    // address that is not numeric, and an unknown option.
    const std::vector<std::vector<const char*>> bad = {
        {"p", "--port", "70000"}, {"p", "--port"},          {"p", "--size", "641x360"}, {"p", "--size", "640"},
        {"p", "--size", "8x8"},   {"p", "--fps", "0"},      {"p", "--fps", "500"},      {"p", "--colour", "12345"},
        {"p", "--colour", "GG0000"}, {"p", "--bind", "host"}, {"p", "--frobnicate"}};
    for (const auto& args : bad)
        EXPECT_NE(read_command_line(int(args.size()), args.data()).error, "") << args[1] << " " << args.back();
}

TEST(command_line, the_codec_is_kvq2_unless_h264_is_asked_for_or_an_encoder_named)
{
    struct case_ {
        std::vector<const char*> args;
        e_codec codec;
        // Most cases expect mode 2, so only those with another digit spell it out.
        char kvq_mode = '2';
    };
    // The kvq names share one codec value and differ in the digit kept in kvq_mode. Naming an
    // H.264 encoder chooses that codec without --codec, and the mode then stays at its default.
    const case_ cases[] = {{{"p"}, e_codec::kvq2},
                           {{"p", "--codec", "kvq2"}, e_codec::kvq2},
                           {{"p", "--codec", "kvq7"}, e_codec::kvq2, '7'},
                           {{"p", "--codec=kvq0"}, e_codec::kvq2, '0'},
                           {{"p", "--codec", "kvq9"}, e_codec::kvq2, '9'},
                           {{"p", "--codec=h264"}, e_codec::h264},
                           {{"p", "--encoder", "libx264"}, e_codec::h264},
                           {{"p", "--codec", "h264", "--encoder", "libx264"}, e_codec::h264}};
    for (const case_& c : cases) {
        const command_line r = read_command_line(int(c.args.size()), c.args.data());
        EXPECT_EQ(r.error, "") << c.args.back();
        EXPECT_EQ(r.settings.codec, c.codec) << c.args.back();
        EXPECT_EQ(r.settings.kvq_mode, c.kvq_mode) << c.args.back();
    }
    // Names are case-sensitive, and a kvq name needs one of the accepted digits, which 6 and 8 are
    // not. An encoder must exist, produce H.264 and not be combined with a kvq codec.
    const std::vector<std::vector<const char*>> bad = {
        {"p", "--codec", "vp9"}, {"p", "--codec", "KVQ2"}, {"p", "--codec"}, {"p", "--codec", "kvq6"},
        {"p", "--codec", "kvq8"}, {"p", "--codec", "kvq"},
        {"p", "--codec", "kvq2", "--encoder", "libx264"}, {"p", "--encoder", "no_such_encoder"},
        {"p", "--codec", "h264", "--encoder", "mpeg4"}};
    for (const auto& args : bad)
        EXPECT_NE(read_command_line(int(args.size()), args.data()).error, "") << args[1] << " " << args.back();
}

TEST(command_line, reads_the_capture_and_screenshot_options)
{
    // The target is stored whole, prefix and space included; a shell user would have to quote it
    // to keep it one argument.
    const char* capture[] = {"p", "--capture", "window:Latency tester", "--display", ":7"};
    const command_line c = read_command_line(int(std::size(capture)), capture);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.settings.capture, "window:Latency tester");
    EXPECT_EQ(c.settings.display, ":7");
    EXPECT_FALSE(c.settings.capture_size_fixed);  // the capture's own size
    const char* sized[] = {"p", "--capture=root", "--size", "1920x1080"};
    const command_line s = read_command_line(int(std::size(sized)), sized);
    EXPECT_EQ(s.error, "");
    EXPECT_TRUE(s.settings.capture_size_fixed);
    // This option takes two values, target and file, and parsing must go on correctly after them.
    // A wait of 0 is valid, although -1 is refused below.
    const char* shot[] = {"p", "--screenshot", "region:0,0,64x32", "out.ppm", "--display", ":7", "--screenshot-wait", "0"};
    const command_line t = read_command_line(int(std::size(shot)), shot);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.screenshot_target, "region:0,0,64x32");
    EXPECT_EQ(t.screenshot_file, "out.ppm");
    EXPECT_EQ(t.settings.display, ":7");
    EXPECT_EQ(t.screenshot_wait_ms, 0);

    // Refused are a window without a title, a region lacking its size, a screenshot without an
    // output file and an unknown target name.
    const std::vector<std::vector<const char*>> bad = {{"p", "--capture", "window:"},
                                                       {"p", "--capture", "region:1,2,3"},
                                                       {"p", "--capture"},
                                                       {"p", "--screenshot", "root"},
                                                       {"p", "--screenshot", "desk", "out.ppm"},
                                                       {"p", "--screenshot-wait", "-1"}};
    for (const auto& args : bad)
        EXPECT_NE(read_command_line(int(args.size()), args.data()).error, "") << args[1] << " " << args.back();
}
