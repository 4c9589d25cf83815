#pragma once
// How the tests steer the test plugin module: a request whose argument points
// at this record. The plugin answers every command with 1.
#include "recv/discovery/plugins/plugin_interface.h"

#include <cstdint>

namespace plugin_test {

using Zurudezave::ZAV::Zivurav::ZAV_plugin_interface_v2;

enum e_test_command : uint32_t {
    e_set_sources = 1,  // sources / source_count; tells the listeners
    e_set_demand = 2,   // demand to every live send instance
    e_complete = 3,     // completes every held item
    e_query = 4,        // fills the counters below
};

struct test_plugin_control {
    uint32_t command = 0;
    const ZAV_plugin_interface_v2::find_interface::source_pair* sources = nullptr;
    uint32_t source_count = 0;
    uint8_t demand[3] = {0, 0, 0};
    // e_query
    uint32_t instance_id = 0;      // which entry-point call made this plugin
    uint32_t receivers = 0;        // live receivers
    uint32_t send_instances = 0;   // live send instances
    uint32_t frames = 0;           // frames that reached the plugin
    uint32_t held = 0;             // items waiting for e_complete
    uint32_t listeners = 0;        // registered change listeners
    const char* last_control = nullptr;
    const void* last_user = nullptr;  // the user field of the last send settings
};

}  // namespace plugin_test
