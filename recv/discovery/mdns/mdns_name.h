#pragma once
// Names as the mDNS engine holds them: a list of labels, each the bytes from
// the wire unchanged (no case folding, no escaping).
#include <cstddef>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

using mdns_label = std::string;
using mdns_name = std::vector<mdns_label>;

// A label takes at most 63 bytes and a whole name at most 255 on the wire
// (each label's length byte and bytes, then the closing 0).
inline constexpr std::size_t max_label_bytes = 63;
inline constexpr std::size_t max_name_wire_bytes = 255;

// The uncompressed wire length of the name.
inline std::size_t name_wire_length(const mdns_name& name)
{
    std::size_t n = 1;
    for (const auto& l : name) n += 1 + l.size();
    return n;
}

// Whether the name can be written as it stands: every label 1 to 63 bytes,
// 255 bytes in all.
inline bool name_encodable(const mdns_name& name)
{
    for (const auto& l : name)
        if (l.empty() || l.size() > max_label_bytes) return false;
    return name_wire_length(name) <= max_name_wire_bytes;
}

// Same number of labels and every label byte-for-byte equal.
inline bool labels_equal(const mdns_name& a, const mdns_name& b) { return a == b; }

// True when the name has a first label and it equals label exactly.
inline bool first_label_is(const mdns_name& name, const mdns_label& label)
{
    return !name.empty() && name.front() == label;
}

// The first labels of two names match (both names non-empty).
inline bool first_labels_equal(const mdns_name& a, const mdns_name& b)
{
    return !a.empty() && !b.empty() && a.front() == b.front();
}

// The protocol's service type: "_zav" "_tcp" "local".
inline const mdns_name& zav_service_name()
{
    static const mdns_name name{"_zav", "_tcp", "local"};
    return name;
}

}  // namespace Zurudezave::ZAV::Zivurav
