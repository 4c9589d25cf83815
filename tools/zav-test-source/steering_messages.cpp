#include "tools/zav-test-source/steering_messages.h"

namespace Zurudezave::ZAV::TestSource {

namespace {

std::string steering_message(const char* element, const steering_target& t)
{
    return std::string("<") + element + " name=\"" + xml_escaped(t.name) + "\" ip=\"" + xml_escaped(t.address) +
           "\"/>";
}

}  // namespace

std::string failover_message(const steering_target& target) { return steering_message("zav_failover", target); }
std::string routing_message(const steering_target& target) { return steering_message("zav_routing", target); }

}  // namespace Zurudezave::ZAV::TestSource
