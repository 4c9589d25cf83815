#pragma once
// The texts a source sends to steer its receiver elsewhere: a failover
// source to use while this one cannot be reached, or a source to take the
// streams from now.
#include "tools/zav-test-source/source_settings.h"
#include "tools/zav-test-source/xml_element.h"

#include <string>
#include <string_view>

namespace Zurudezave::ZAV::TestSource {

// <zav_failover name="..." ip="..."/> and <zav_routing name="..." ip="..."/>.
std::string failover_message(const steering_target& target);
std::string routing_message(const steering_target& target);

}  // namespace Zurudezave::ZAV::TestSource
