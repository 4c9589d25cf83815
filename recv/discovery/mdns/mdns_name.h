#pragma once
// Names as the mDNS engine holds them: a list of labels, each the bytes from
// the wire unchanged (no case folding, no escaping).
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

using mdns_label = std::string;
using mdns_name = std::vector<mdns_label>;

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
