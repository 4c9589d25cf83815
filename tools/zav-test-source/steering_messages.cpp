#include "tools/zav-test-source/steering_messages.h"

namespace Zurudezave::ZAV::TestSource {

namespace {

std::string steering_message(const char* element, const steering_target& t)
{
    return std::string("<") + element + " name=\"" + xml_escaped(t.name) + "\" ip=\"" + xml_escaped(t.address) +
           "\"/>";
}

}  // namespace

std::string xml_escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string failover_message(const steering_target& target) { return steering_message("zav_failover", target); }
std::string routing_message(const steering_target& target) { return steering_message("zav_routing", target); }

}  // namespace Zurudezave::ZAV::TestSource
