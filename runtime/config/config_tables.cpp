#include "runtime/config/config_tables.h"

#include "platform/registry/registry_store.h"
#include "runtime/config/validators.h"

#include <algorithm>
#include <iterator>

namespace Zurudezave::ZAV::Config {

namespace {

struct key_row {
    const char* name;
    e_config_type type;
    const char* default_text;
    bool list;
    bool trim;
    config_validator validator;
};

constexpr bool no = false;
constexpr bool yes = true;

// The 36 rows, in their fixed order.
const key_row key_rows[] = {
    {"zav.machinename", e_config_string, "", no, yes, nullptr},
    {"zav.networks.apps", e_config_array, "", no, no, validate_apps},
    {"zav.networks.discovery", e_config_string, "", no, no, validate_discovery_servers},
    {"zav.networks.ips", e_config_string, "", yes, no, nullptr},
    {"zav.adapters.allowed", e_config_string, "", yes, no, nullptr},
    {"zav.groups.recv", e_config_string, "", yes, no, nullptr},
    {"zav.groups.send", e_config_string, "", yes, no, nullptr},
    {"zav.send.metadata", e_config_string, "", no, no, nullptr},
    {"zav.sourcefilter.regex", e_config_string, "", no, no, nullptr},
    {"zav.multicast.send.enable", e_config_bool, "false", no, no, nullptr},
    {"zav.multicast.send.netprefix", e_config_string, "239.255.0.0", no, no, nullptr},
    {"zav.multicast.send.netmask", e_config_string, "255.255.0.0", no, no, nullptr},
    {"zav.multicast.send.ttl", e_config_number, "1", no, no, nullptr},
    {"zav.multicast.send.congestion_control", e_config_bool, "true", no, no, nullptr},
    {"zav.multicast.recv.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.multicast.recv.subnets", e_config_string, "", yes, no, nullptr},
    {"zav.unicast.send.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.unicast.send.congestion_control", e_config_bool, "true", no, no, nullptr},
    {"zav.unicast.recv.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.unicast.recv.loopback", e_config_bool, "false", no, no, nullptr},
    {"zav.tcp.send.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.tcp.send.congestion_control", e_config_bool, "true", no, no, nullptr},
    {"zav.tcp.recv.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.tcp.recv.loopback", e_config_bool, "false", no, no, nullptr},
    {"zav.rudp.send.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.rudp.recv.enable", e_config_bool, "true", no, no, nullptr},
    {"zav.rudp.recv.loopback", e_config_bool, "false", no, no, nullptr},
    {"zav.embedded.send.always_copy", e_config_bool, "false", no, no, nullptr},
    {"zav.embedded.send.max_copy_size", e_config_number, "0", no, no, nullptr},
    {"zav.vendor.name", e_config_string, "", no, yes, nullptr},
    {"zav.vendor.id", e_config_string, "", no, yes, nullptr},
    {"zav.log.enable", e_config_bool, "false", no, no, nullptr},
    {"zav.log.level", e_config_string, "info", no, no, validate_log_level},
    {"zav.log.dir", e_config_string, "", no, no, nullptr},
    {"zav.codec.kvq.quality", e_config_number, "100", no, no, nullptr},
    {"zav.codec.kvq.mode", e_config_string, "auto", no, no, nullptr},
};
static_assert(std::size(key_rows) == 36);

using platform::registry::rrf_rt_dword;
using platform::registry::rrf_rt_reg_sz;

}  // namespace

const std::string& config_file_name()
{
    static const std::string name = "zav-config.v1.json";
    return name;
}

const config_value& config_none_value()
{
    static const config_value none{};
    return none;
}

const config_entry_list& config_empty_entry_list()
{
    static const config_entry_list empty;
    return empty;
}

const config_key_map& config_key_table()
{
    static const config_key_map table = [] {
        config_key_map t;
        for (const key_row& row : key_rows) {
            config_value v;
            v.type = row.type;
            v.text = row.default_text;
            v.array_index = -1;
            v.list = row.list;
            v.trim = row.trim;
            v.validator = row.validator;
            t.emplace(row.name, std::move(v));  // a name already present keeps its first row
        }
        return t;
    }();
    return table;
}

const config_value* find_key_row(std::string_view key)
{
    const config_key_map& table = config_key_table();
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

size_t longest_key_length()
{
    static const size_t longest = [] {
        size_t n = 0;
        for (const auto& [name, row] : config_key_table()) n = std::max(n, name.size());
        return n;
    }();
    return longest;
}

const std::vector<config_registry_row>& config_registry_map()
{
    static const std::vector<config_registry_row> rows = {
        {"SOFTWARE\\ZAV", "MachineName", rrf_rt_reg_sz, "zav.machinename"},
        {"SOFTWARE\\ZAV\\Networks", "DiscoveryService", rrf_rt_reg_sz, "zav.networks.discovery"},
        {"SOFTWARE\\ZAV\\Networks", "IPs", rrf_rt_reg_sz, "zav.networks.ips"},
        {"SOFTWARE\\ZAV\\Send", "Metadata", rrf_rt_reg_sz, "zav.send.metadata"},
        {"SOFTWARE\\ZAV\\Adapters", "Allowed", rrf_rt_reg_sz, "zav.adapters.allowed"},
        {"SOFTWARE\\ZAV\\Groups", "Zivurav", rrf_rt_reg_sz, "zav.groups.recv"},
        {"SOFTWARE\\ZAV\\Groups", "Send", rrf_rt_reg_sz, "zav.groups.send"},
        {"SOFTWARE\\ZAV\\Multicast\\Send", "Mode", rrf_rt_dword, "zav.multicast.send.enable"},
        {"SOFTWARE\\ZAV\\Multicast\\Send", "NetPrefix", rrf_rt_reg_sz, "zav.multicast.send.netprefix"},
        {"SOFTWARE\\ZAV\\Multicast\\Send", "CongestionControl", rrf_rt_dword, "zav.multicast.send.congestion_control"},
        {"SOFTWARE\\ZAV\\Multicast\\Send", "NetMask", rrf_rt_reg_sz, "zav.multicast.send.netmask"},
        {"SOFTWARE\\ZAV\\Multicast\\Send", "TTL", rrf_rt_dword, "zav.multicast.send.ttl"},
        {"SOFTWARE\\ZAV\\Multicast\\Zivurav", "Mode", rrf_rt_dword, "zav.multicast.recv.enable"},
        {"SOFTWARE\\ZAV\\Multicast\\Zivurav", "SubnetOverrides", rrf_rt_reg_sz, "zav.multicast.recv.subnets"},
        {"SOFTWARE\\ZAV\\Unicast\\Send", "Mode", rrf_rt_dword, "zav.unicast.send.enable"},
        {"SOFTWARE\\ZAV\\Unicast\\Send", "CongestionControl", rrf_rt_dword, "zav.unicast.send.congestion_control"},
        {"SOFTWARE\\ZAV\\Unicast\\Zivurav", "Mode", rrf_rt_dword, "zav.unicast.recv.enable"},
        {"SOFTWARE\\ZAV\\Unicast\\Zivurav", "Loopback", rrf_rt_dword, "zav.unicast.recv.loopback"},
        {"SOFTWARE\\ZAV\\TCP\\Send", "Mode", rrf_rt_dword, "zav.tcp.send.enable"},
        {"SOFTWARE\\ZAV\\TCP\\Send", "CongestionControl", rrf_rt_dword, "zav.tcp.send.congestion_control"},
        {"SOFTWARE\\ZAV\\TCP\\Zivurav", "Mode", rrf_rt_dword, "zav.tcp.recv.enable"},
        {"SOFTWARE\\ZAV\\TCP\\Zivurav", "Loopback", rrf_rt_dword, "zav.tcp.recv.loopback"},
        {"SOFTWARE\\ZAV\\RUDP\\Send", "Mode", rrf_rt_dword, "zav.rudp.send.enable"},
        {"SOFTWARE\\ZAV\\RUDP\\Zivurav", "Mode", rrf_rt_dword, "zav.rudp.recv.enable"},
        {"SOFTWARE\\ZAV\\RUDP\\Zivurav", "Loopback", rrf_rt_dword, "zav.rudp.recv.loopback"},
        {"SOFTWARE\\ZAV\\Embedded\\Send", "AlwaysCopy", rrf_rt_dword, "zav.embedded.send.always_copy"},
        {"SOFTWARE\\ZAV\\Embedded\\Send", "MaxCopySize", rrf_rt_dword, "zav.embedded.send.max_copy_size"},
        {"SOFTWARE\\ZAV\\Codec\\KVQ", "Quality", rrf_rt_dword, "zav.codec.kvq.quality"},
        {"SOFTWARE\\ZAV\\Codec\\KVQ", "Mode", rrf_rt_reg_sz, "zav.codec.kvq.mode"},
    };
    return rows;
}

const std::map<std::string, int, std::less<>>& log_level_names()
{
    static const std::map<std::string, int, std::less<>> names = [] {
        std::map<std::string, int, std::less<>> m;
        const char* const ordered[] = {"trace", "debug", "info", "warning", "error", "critical", "off"};
        int level = 0;
        for (const char* name : ordered) m.emplace(name, level++);  // a name already present keeps its number
        return m;
    }();
    return names;
}

const char* builtin_plugin_dll_for(const platform::cpu_features& features)
{
    return features.avx2 ? "Zurudezave.ZAV.Plugins.IPCam.x64.dll" : "Zurudezave.ZAV.Plugins.IPCam.AnyCPU.x64.dll";
}

const std::vector<builtin_plugin>& builtin_plugin_table()
{
    static const std::vector<builtin_plugin> table = {
        {"ZAV-RZ-1", builtin_plugin_dll_for(platform::host_cpu_features())},
    };
    return table;
}

}  // namespace Zurudezave::ZAV::Config
