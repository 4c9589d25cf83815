#include "kelvo/ipc/debug_switches.h"

#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

constexpr uint32_t switch_on = 0x5E2A7C0D;

bool read_switch(const platform::registry::hive_data& hive, const char* name)
{
    const auto* v = hive.find("Software\\Tarvix\\Debugging", name);
    // Read into a zeroed four-byte buffer: a longer value does not fit, a
    // shorter one is padded; its type is never looked at.
    if (!v || v->data.size() > 4) return false;
    uint8_t buffer[4] = {};
    for (size_t i = 0; i < v->data.size(); ++i) buffer[i] = v->data[i];
    const uint32_t number = uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                            uint32_t(buffer[3]) << 24;
    return number == switch_on;
}

}  // namespace

debug_switches read_debug_switches(const platform::registry::store& store)
{
    const auto hive = store.load(platform::registry::hive::local_machine);
    debug_switches s;
    s.time_critical = read_switch(hive, "KC3_AUDIO_TIME_CRITICAL");
    s.use_mmcss = read_switch(hive, "KC3_AUDIO_USE_MMCSS");
    s.strict = read_switch(hive, "KC3_AUDIO_STRICT");
    return s;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
