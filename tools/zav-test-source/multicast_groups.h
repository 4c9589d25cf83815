#pragma once
// The source's multicast groups: one for the high-quality video, one for the
// low-quality (half-size) video and one for the audio, each with the stream
// id its datagrams carry, and the message that tells a receiver where they
// are. Both video groups are fed at once; a receiver picks a quality by the
// group it joins.
#include "tools/zav-test-source/source_settings.h"

#include <array>
#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::TestSource {

enum class e_multicast_stream { video_high, video_low, audio };

struct multicast_group {
    const char* type;     // "vmchq", "vmclq" or "amc"
    std::string address;  // IPv4 group
    std::uint16_t port = 0;
    std::uint32_t id = 0;
};

using multicast_groups = std::array<multicast_group, 3>;  // indexed by e_multicast_stream

// The settings' group and the next two, on its port and the next two (or,
// for port 0, free UDP ports of this host), with ids first_id, +1, +2.
// Empty addresses when the settings' group does not read.
multicast_groups plan_multicast_groups(const source_settings& settings, std::uint32_t first_id);

// <zav_multicast_v2> with a <stream type= address="IP:port" id=/> for each
// group that is sent to (`sent`, indexed by e_multicast_stream).
std::string multicast_announcement(const multicast_groups& groups, const std::array<bool, 3>& sent);

}  // namespace Zurudezave::ZAV::TestSource
