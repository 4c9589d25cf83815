#pragma once
// Reading the source's steering texts: where its multicast groups are, and
// which other source to fail over or route to.
#include "recv/receiver/outgoing/outgoing_target.h"

#include <asio/ip/udp.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

struct multicast_stream {
    e_multicast_group group;
    asio::ip::udp::endpoint endpoint;  // the unspecified address when it does not read
    std::string id;
};

// The usable "stream" children of the multicast text's root, in order;
// entries missing an attribute or of another type are left out. Nothing
// when the text is not XML or has no root.
std::optional<std::vector<multicast_stream>> multicast_streams_of(std::string_view text);

// The group a "type" value names: compared with each type name, ignoring
// case, over the value's own length, so a prefix picks the first name it
// begins.
std::optional<e_multicast_group> multicast_group_of(std::string_view type);

// "IP:port" as a multicast source writes it. The port is the number after
// the last ':', 0 without one.
asio::ip::udp::endpoint multicast_endpoint_of(std::string_view address);

// The name="..." and ip="..." values of a failover or routing text, searched
// for after its first `skip` characters. Nothing when a key or a quote is
// missing.
struct steering_target {
    std::string name;
    std::string ip;
};
std::optional<steering_target> steering_target_of(std::string_view text, std::size_t skip);

}  // namespace Zurudezave::ZAV::Zivurav
