/*
 * Checks what becomes of one outgoing text: the cases set up a fake target, pass the text through
 * handle_outgoing and compare the result, the texts sent and the state left in the target. Only
 * the last case goes through a real ring and its drain. Stream requests are compared as whole
 * strings, which pins attribute order, replaced values and kept children. Ports and ids in them
 * follow from the fake's arithmetic, so a wrong stream or transport shows up as a wrong number.
 * Several cases reuse one target, and their later expectations build on what earlier messages left
 * there.
 */
#include "recv/receiver/outgoing/outgoing_handling.h"
#include "recv/receiver/outgoing/tests/fake_target.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using test::fake_target;

// The loopback switches stay false, which does no harm while source_is_loopback is false too:
// usable() then holds for all three transports.
transport_switches all_on()
{
    transport_switches s;
    s.multicast_allowed = s.udp_enabled = s.tcp_enabled = s.quic_enabled = true;
    return s;
}

// Wraps the text in a ring entry, so a case need not post and drain; by default the message is not
// local and has timecode 0.
e_outgoing_result handle(fake_target& target, const std::string& text, std::int64_t timecode = 0, bool local = false)
{
    return handle_outgoing(target, {text, timecode, local});
}

TEST(OutgoingRewrite, StreamRequestGetsItsAttributesInOrder)
{
    fake_target target;
    target.sw = all_on();
    // With TCP off, no video_tcp_port_v1 may appear between the UDP and QUIC attributes below.
    target.sw.tcp_enabled = false;
    // The fake's quality starts at 1, which selects the high group, and its endpoint must be known
    // for the group to be joined.
    target.endpoints = {e_multicast_group::video_high};
    EXPECT_EQ(handle(target, "<zav_enabled_streams video=\"true\" audio=\"false\"/>", 77), e_outgoing_result::sent);
    ASSERT_EQ(target.sent.size(), 1u);
    // New attributes follow the existing ones in a fixed order: multicast, UDP port and id, then
    // QUIC port and id. Audio is "false" and gets none.
    EXPECT_EQ(target.sent[0].first,
              "<zav_enabled_streams video=\"true\" audio=\"false\" video_multicast_v2=\"true\" "
              "video_unicast_port_v2=\"6000\" video_unicast_id_v2=\"100\" video_quic_port_v1=\"6002\" "
              "video_quic_id_v1=\"102\"/>");
    EXPECT_EQ(target.sent[0].second, 77);
    EXPECT_EQ(target.groups, (std::set{e_multicast_group::video_high}));
    EXPECT_TRUE(target.wanted[e_stream::video]);
    EXPECT_FALSE(target.wanted[e_stream::audio]);
    // The stream lock must be released again once the request is handled.
    EXPECT_FALSE(target.locked);

    // Both streams, every transport, an attribute already there replaced in place.
    fake_target both;
    both.sw = all_on();
    // Quality 0 selects the low video group in place of the high one.
    both.quality = 0;
    both.endpoints = {e_multicast_group::video_low, e_multicast_group::audio};
    // Both "1" and "TRUE" switch a stream on. The old audio id stands first and must keep that
    // place with its new value 110, not appear a second time behind the audio port. The child
    // element has to survive the rewrite.
    handle(both, "<zav_enabled_streams audio_unicast_id_v2=\"old\" video=\"1\" audio=\"TRUE\"><x/></zav_enabled_streams>");
    ASSERT_EQ(both.sent.size(), 1u);
    EXPECT_EQ(both.sent[0].first,
              "<zav_enabled_streams audio_unicast_id_v2=\"110\" video=\"1\" audio=\"TRUE\" video_multicast_v2=\"true\" "
              "video_unicast_port_v2=\"6000\" video_unicast_id_v2=\"100\" video_tcp_port_v1=\"6001\" "
              "video_quic_port_v1=\"6002\" video_quic_id_v1=\"102\" audio_multicast_v2=\"true\" "
              "audio_unicast_port_v2=\"6010\" audio_tcp_port_v1=\"6011\" audio_quic_port_v1=\"6012\" "
              "audio_quic_id_v1=\"112\"><x/></zav_enabled_streams>");
    EXPECT_EQ(both.groups, (std::set{e_multicast_group::video_low, e_multicast_group::audio}));
}

TEST(OutgoingRewrite, StreamValuesAndTransportsThatCannotBeUsed)
{
    // "yes" is off: every video transport goes.
    fake_target off;
    off.sw = all_on();
    off.groups = {e_multicast_group::video_low, e_multicast_group::video_high, e_multicast_group::audio};
    off.open = {{e_stream::video, e_transport::udp}, {e_stream::video, e_transport::quic},
                {e_stream::audio, e_transport::tcp}};
    // The request does not mention audio, so the audio group and the audio TCP receiver seeded
    // above must stay as they are.
    handle(off, "<zav_enabled_streams video=\"yes\"/>");
    EXPECT_EQ(off.groups, (std::set{e_multicast_group::audio}));
    EXPECT_EQ(off.open, (std::set{std::pair{e_stream::audio, e_transport::tcp}}));
    EXPECT_FALSE(off.wanted[e_stream::video]);
    EXPECT_EQ(off.sent[0].first, "<zav_enabled_streams video=\"yes\"/>");

    // A source on this machine without the loopback switches: no unicast
    // transport is offered, multicast still is.
    fake_target loopback;
    loopback.sw = all_on();
    loopback.sw.source_is_loopback = true;
    // QUIC alone may be used with a loopback source, so it is the one unicast transport left in
    // the result.
    loopback.sw.quic_loopback = true;
    // A UDP receiver already running must be closed, since UDP is no longer usable.
    loopback.open = {{e_stream::audio, e_transport::udp}};
    // An empty value counts as on. No endpoint is known here, yet the multicast attribute is still
    // expected: offering multicast does not depend on having joined a group.
    handle(loopback, "<zav_enabled_streams audio=\"\"/>");
    EXPECT_EQ(loopback.sent[0].first,
              "<zav_enabled_streams audio=\"\" audio_multicast_v2=\"true\" audio_quic_port_v1=\"6012\" "
              "audio_quic_id_v1=\"112\"/>");
    EXPECT_EQ(loopback.open, (std::set{std::pair{e_stream::audio, e_transport::quic}}));

    // A receiver that does not start leaves its attributes out; a failed QUIC
    // receiver ends the stream's steps, and the stream is still wanted.
    fake_target failing;
    failing.sw = all_on();
    failing.sw.multicast_allowed = false;
    // UDP fails first and TCP must still be tried after it, hence the lone TCP port in the text
    // sent.
    failing.failing = {e_transport::udp, e_transport::quic};
    handle(failing, "<zav_enabled_streams video=\"true\"/>");
    EXPECT_EQ(failing.sent[0].first, "<zav_enabled_streams video=\"true\" video_tcp_port_v1=\"6001\"/>");
    EXPECT_TRUE(failing.wanted[e_stream::video]);
}

TEST(OutgoingRewrite, CodecRequestsAreConsumedHere)
{
    fake_target target;
    target.sw = all_on();
    // A codec request without a GPU list clears the stored one. That is a change, so the
    // generation goes from 0 to 1.
    target.prefs.gpus = {{"old", true}};
    EXPECT_EQ(handle(target, "<zav_video_codec type=\"licensed\"/>"), e_outgoing_result::consumed);
    EXPECT_EQ(target.prefs.flags, 4u);
    EXPECT_TRUE(target.prefs.gpus.empty());
    EXPECT_EQ(target.prefs.generation, 1);
    EXPECT_TRUE(target.sent.empty());

    // Covers the parsing rules in one text: the element name matches in capitals, and
    // "software,hardware" sets bits 1 and 0, giving 3. "SUB" alone makes a match inexact, while
    // "substring" counts as exact. The GPU without a name and the element that is no gpu are
    // skipped, which leaves A, B and C.
    const std::string gpus =
        "<ZAV_VIDEO_CODEC type=\"software,hardware\"><preferred_gpus><gpu name=\"A\" compare=\"SUB\"/>"
        "<gpu name=\"\"/><gpu name=\"B\" compare=\"exact\"/><gpu name=\"C\" compare=\"substring\"/>"
        "<other name=\"D\"/></preferred_gpus></ZAV_VIDEO_CODEC>";
    handle(target, gpus);
    EXPECT_EQ(target.prefs.flags, 3u);
    EXPECT_EQ(target.prefs.gpus, (std::vector<preferred_gpu>{{"A", false}, {"B", true}, {"C", true}}));
    EXPECT_EQ(target.prefs.generation, 2);
    handle(target, gpus);  // the same list: no new generation
    EXPECT_EQ(target.prefs.generation, 2);
    // Three GPUs become one, so the list differs and the generation moves on to 3.
    handle(target, "<zav_video_codec><preferred_gpus><gpu name=\"A\" compare=\"s\"/></preferred_gpus></zav_video_codec>");
    EXPECT_EQ(target.prefs.flags, 3u);  // no type: the flags stay
    EXPECT_EQ(target.prefs.generation, 3);
    EXPECT_TRUE(target.sent.empty());

    // Without any transport of its own, the connection sends even these on.
    fake_target plain;
    EXPECT_EQ(handle(plain, "<zav_video_codec type=\"licensed\"/>"), e_outgoing_result::sent);
    EXPECT_EQ(plain.prefs.flags, 0u);
    ASSERT_EQ(plain.sent.size(), 1u);
}

// Each value starts from the high group. "low" and the empty value must swap it for the low group,
// "HIGH" matches despite its capitals, and any other word gives quality 2 and keeps the high
// group.
TEST(OutgoingRewrite, QualityRequestsSwitchTheMulticastGroupAndGoOut)
{
    struct {
        const char* value;
        std::int32_t quality;
        std::set<e_multicast_group> groups;
    } cases[] = {
        {"low", 0, {e_multicast_group::video_low}},
        {"", 0, {e_multicast_group::video_low}},
        {"HIGH", 1, {e_multicast_group::video_high}},
        {"medium", 2, {e_multicast_group::video_high}},
    };
    for (const auto& c : cases) {
        fake_target target;
        target.sw.multicast_allowed = true;
        target.groups = {e_multicast_group::video_high};
        // The timestamp is read leniently: the leading space is skipped and reading stops at the
        // x, which leaves -42.
        const std::string text = std::string("<zav_video quality=\"") + c.value + "\" quality_timestamp=\" -42x\"/>";
        EXPECT_EQ(handle(target, text, 5), e_outgoing_result::sent) << c.value;
        EXPECT_EQ(target.quality, c.quality) << c.value;
        EXPECT_EQ(target.groups, c.groups) << c.value;
        EXPECT_EQ(target.quality_timestamp, -42);
        ASSERT_EQ(target.sent.size(), 1u);
        // Unlike codec requests, a quality request is acted on and still goes out, with text and
        // timecode unchanged.
        EXPECT_EQ(target.sent[0], (std::pair{text, std::int64_t{5}}));
    }
    // Without multicast it is an ordinary message.
    fake_target unicast;
    // UDP gives the connection a transport of its own, so it is the missing multicast that leaves
    // the quality at 1.
    unicast.sw.udp_enabled = true;
    handle(unicast, "<zav_video quality=\"low\"/>");
    EXPECT_EQ(unicast.quality, 1);
}

TEST(OutgoingRewrite, SendResults)
{
    // Disconnected: the message cannot go, and the result says so.
    fake_target down;
    down.connected = false;
    EXPECT_EQ(handle(down, "<anything/>"), e_outgoing_result::failed);
    down.sw = all_on();
    // A rewritten request that cannot go is tried once more as it was.
    EXPECT_EQ(handle(down, "<zav_enabled_streams video=\"true\"/>"), e_outgoing_result::failed);
    // One attempt for the first message and two for the stream request: the rewritten text, then
    // the original, which is why index 2 holds the plain text.
    ASSERT_EQ(down.sent.size(), 3u);
    EXPECT_EQ(down.sent[2].first, "<zav_enabled_streams video=\"true\"/>");

    // No XML, no root: out as it is.
    fake_target target;
    target.sw = all_on();
    // Each text contains a name the rewrite looks for, but none parses to a root element: text
    // before a tag, an element never closed, a bare word and a lone comment.
    for (const char* text : {"zav_enabled_streams <", "<zav_enabled_streams video=\"true\">", "zav_video_codec",
                             "<!-- zav_video_codec -->"}) {
        EXPECT_EQ(handle(target, text), e_outgoing_result::sent) << text;
        EXPECT_EQ(target.sent.back().first, text);
    }
    // The second text asks for video, so an empty set shows that no receiver was opened before
    // parsing failed.
    EXPECT_TRUE(target.open.empty());

    // A nested receiver takes everything but local messages.
    target.nested = true;
    // Forwarding comes before any rewriting: all transports are on, yet the nested receiver gets
    // the text without ports or ids.
    EXPECT_EQ(handle(target, "<zav_enabled_streams video=\"true\"/>", 9), e_outgoing_result::forwarded);
    EXPECT_EQ(target.forwarded.back(), (std::pair{std::string("<zav_enabled_streams video=\"true\"/>"), std::int64_t{9}}));
    const auto sent_before = target.sent.size();
    EXPECT_EQ(handle(target, "<mine/>", 0, true), e_outgoing_result::sent);
    EXPECT_EQ(target.sent.size(), sent_before + 1);
    target.nested_accepts = false;
    EXPECT_EQ(handle(target, "<x/>"), e_outgoing_result::failed);
}

TEST(OutgoingRewrite, DrainHandlesEveryMessageAndCountsFailures)
{
    outgoing_ring ring;
    fake_target target;
    ASSERT_TRUE(ring.post("<a/>", 1, false));
    ASSERT_TRUE(ring.post("<b/>", 2, false));
    auto summary = drain_outgoing_ring(ring, target);
    EXPECT_EQ(summary.handled, 2u);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_EQ(target.sent.size(), 2u);
    // The summary covers one drain call, so the earlier two messages are not counted again. A
    // failed message counts as handled as well as failed.
    target.connected = false;
    ASSERT_TRUE(ring.post("<c/>", 3, false));
    summary = drain_outgoing_ring(ring, target);
    EXPECT_EQ(summary.handled, 1u);
    EXPECT_EQ(summary.failed, 1u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
