#include "tools/zav-test-source/source_settings.h"

#include "tools/zav-test-source/capture_target.h"

#include <arpa/inet.h>

namespace Zurudezave::ZAV::TestSource {

std::string check_settings(const source_settings& s)
{
    if (s.width < 16 || s.width > 7680 || s.height < 16 || s.height > 4320 || s.width % 2 || s.height % 2)
        return "the picture size must be even, from 16x16 to 7680x4320";
    if (s.frame_rate_n < 1 || s.frame_rate_d < 1 || s.frame_rate_n > 240 * s.frame_rate_d ||
        s.frame_rate_d > 1001 * s.frame_rate_n)
        return "the frame rate must lie between 1/1001 and 240 frames per second";
    if (s.codec == e_codec::kvq2 && !s.encoder.empty()) return "an encoder name is for H.264 only, not KVQ2";
    if (s.colour > 0xffffff) return "the colour must be RRGGBB";
    in_addr a{};
    if (inet_pton(AF_INET, s.bind_address.c_str(), &a) != 1) return "the bind address must be an IPv4 address";
    if (s.udp_drop_one_in != 0 && (s.udp_drop_one_in < 2 || s.udp_drop_one_in > 1000))
        return "the UDP drop rate must be one in 2 to one in 1000";
    if (s.audio_rate != 8000 && s.audio_rate != 12000 && s.audio_rate != 16000 && s.audio_rate != 24000 &&
        s.audio_rate != 48000)
        return "the audio rate must be 8000, 12000, 16000, 24000 or 48000 Hz";
    if (s.audio_channels < 1 || s.audio_channels > 8) return "the audio must have 1 to 8 channels";
    if (s.close_after_ms < 0) return "the close delay cannot be negative";
    if (s.periodic_metadata.size() > 16 * 1024) return "the periodic metadata is limited to 16 KiB";
    // The three groups are the given one and the next two, all multicast.
    in_addr g{};
    if (inet_pton(AF_INET, s.multicast_group.c_str(), &g) != 1 || (ntohl(g.s_addr) >> 28) != 0xe ||
        ((ntohl(g.s_addr) + 2) >> 28) != 0xe)
        return "the multicast group must be an IPv4 multicast address with two more after it";
    if (s.multicast_port != 0 && (s.multicast_port < 1 || s.multicast_port > 65533))
        return "the multicast port must lie between 1 and 65533 (three ports from it)";
    if (!s.multicast_interface.empty() && inet_pton(AF_INET, s.multicast_interface.c_str(), &a) != 1)
        return "the multicast interface must be an IPv4 address";
    if (!s.capture.empty() && !read_capture_target(s.capture))
        return "the capture must be root, window:TITLE or region:X,Y,WxH";
    if (s.display.size() > 1024) return "the display name is limited to 1 KiB";
    for (const auto* t : {&s.failover, &s.routing})
        if (*t && (t->value().name.size() + t->value().address.size() > 1024))
            return "a failover or routing name and address are limited to 1 KiB";
    return {};
}

}  // namespace Zurudezave::ZAV::TestSource
