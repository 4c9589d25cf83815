#include "runtime/config/config_tables.h"
#include "runtime/config/validators.h"

#include "platform/registry/registry_store.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zurudezave::ZAV::Config;

TEST(config_tables, the_file_name_and_the_none_value)
{
    EXPECT_EQ(config_file_name(), "zav-config.v1.json");
    const config_value& none = config_none_value();
    EXPECT_EQ(none.type, e_config_none);
    EXPECT_TRUE(none.text.empty());
    EXPECT_EQ(none.array_index, -1);
    EXPECT_FALSE(none.list);
    EXPECT_FALSE(none.trim);
    EXPECT_EQ(none.validator, nullptr);
    EXPECT_TRUE(config_empty_entry_list().empty());
}

struct key_case {
    const char* key;
    int32_t type;
    const char* default_text;
    bool list;
    bool trim;
    config_validator validator;
};

class config_key_row : public ::testing::TestWithParam<key_case> {};

TEST_P(config_key_row, has_the_type_default_flags_and_validator_of_the_table)
{
    const key_case& c = GetParam();
    const config_value* row = find_key_row(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->type, c.type) << c.key;
    EXPECT_EQ(row->text, c.default_text) << c.key;
    EXPECT_EQ(row->array_index, -1) << c.key;
    EXPECT_EQ(row->list, c.list) << c.key;
    EXPECT_EQ(row->trim, c.trim) << c.key;
    EXPECT_EQ(row->validator, c.validator) << c.key;
}

constexpr bool Y = true, N = false;
INSTANTIATE_TEST_SUITE_P(
    all_36, config_key_row,
    ::testing::Values(
        key_case{"zav.machinename", 2, "", N, Y, nullptr},
        key_case{"zav.networks.apps", 3, "", N, N, validate_apps},
        key_case{"zav.networks.discovery", 2, "", N, N, validate_discovery_servers},
        key_case{"zav.networks.ips", 2, "", Y, N, nullptr},
        key_case{"zav.adapters.allowed", 2, "", Y, N, nullptr},
        key_case{"zav.groups.recv", 2, "", Y, N, nullptr},
        key_case{"zav.groups.send", 2, "", Y, N, nullptr},
        key_case{"zav.send.metadata", 2, "", N, N, nullptr},
        key_case{"zav.sourcefilter.regex", 2, "", N, N, nullptr},
        key_case{"zav.multicast.send.enable", 0, "false", N, N, nullptr},
        key_case{"zav.multicast.send.netprefix", 2, "239.255.0.0", N, N, nullptr},
        key_case{"zav.multicast.send.netmask", 2, "255.255.0.0", N, N, nullptr},
        key_case{"zav.multicast.send.ttl", 1, "1", N, N, nullptr},
        key_case{"zav.multicast.send.congestion_control", 0, "true", N, N, nullptr},
        key_case{"zav.multicast.recv.enable", 0, "true", N, N, nullptr},
        key_case{"zav.multicast.recv.subnets", 2, "", Y, N, nullptr},
        key_case{"zav.unicast.send.enable", 0, "true", N, N, nullptr},
        key_case{"zav.unicast.send.congestion_control", 0, "true", N, N, nullptr},
        key_case{"zav.unicast.recv.enable", 0, "true", N, N, nullptr},
        key_case{"zav.unicast.recv.loopback", 0, "false", N, N, nullptr},
        key_case{"zav.tcp.send.enable", 0, "true", N, N, nullptr},
        key_case{"zav.tcp.send.congestion_control", 0, "true", N, N, nullptr},
        key_case{"zav.tcp.recv.enable", 0, "true", N, N, nullptr},
        key_case{"zav.tcp.recv.loopback", 0, "false", N, N, nullptr},
        key_case{"zav.rudp.send.enable", 0, "true", N, N, nullptr},
        key_case{"zav.rudp.recv.enable", 0, "true", N, N, nullptr},
        key_case{"zav.rudp.recv.loopback", 0, "false", N, N, nullptr},
        key_case{"zav.embedded.send.always_copy", 0, "false", N, N, nullptr},
        key_case{"zav.embedded.send.max_copy_size", 1, "0", N, N, nullptr},
        key_case{"zav.vendor.name", 2, "", N, Y, nullptr},
        key_case{"zav.vendor.id", 2, "", N, Y, nullptr},
        key_case{"zav.log.enable", 0, "false", N, N, nullptr},
        key_case{"zav.log.level", 2, "info", N, N, validate_log_level},
        key_case{"zav.log.dir", 2, "", N, N, nullptr},
        key_case{"zav.codec.kvq.quality", 1, "100", N, N, nullptr},
        key_case{"zav.codec.kvq.mode", 2, "auto", N, N, nullptr}));

TEST(config_tables, the_key_table_has_exactly_36_lower_case_rows)
{
    EXPECT_EQ(config_key_table().size(), 36u);
    for (const auto& [name, row] : config_key_table())
        for (const char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    EXPECT_EQ(find_key_row("ZAV.MACHINENAME"), nullptr) << "lookups are case-sensitive";
    EXPECT_EQ(find_key_row("zav.machinename "), nullptr);
    EXPECT_EQ(find_key_row("zav"), nullptr);
    EXPECT_EQ(longest_key_length(), std::string("zav.multicast.send.congestion_control").size());
}

TEST(config_tables, the_registry_map_has_29_rows_in_order_of_the_part)
{
    namespace reg = platform::registry;
    const std::vector<config_registry_row>& rows = config_registry_map();
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_STREQ(rows.front().subkey, "SOFTWARE\\ZAV");
    EXPECT_STREQ(rows.front().value_name, "MachineName");
    EXPECT_EQ(rows.front().value_type, reg::rrf_rt_reg_sz);
    EXPECT_EQ(rows.front().value_type, 2u);
    EXPECT_STREQ(rows[11].value_name, "TTL");
    EXPECT_EQ(rows[11].value_type, 0x18u);
    EXPECT_STREQ(rows.back().subkey, "SOFTWARE\\ZAV\\Codec\\KVQ");
    EXPECT_STREQ(rows.back().value_name, "Mode");
    EXPECT_EQ(rows.back().value_type, reg::rrf_rt_reg_sz);

    std::set<std::string> keys;
    for (const config_registry_row& row : rows) {
        const config_value* key = find_key_row(row.key);
        ASSERT_NE(key, nullptr) << row.key;
        keys.insert(row.key);
        // String keys are read as REG_SZ, bool and number keys as DWORD.
        EXPECT_EQ(row.value_type, key->type == e_config_string ? reg::rrf_rt_reg_sz : reg::rrf_rt_dword) << row.key;
        // "Mode" is DWORD under every transport and REG_SZ under the codec.
        if (std::string(row.value_name) == "Mode") {
            EXPECT_EQ(row.value_type == reg::rrf_rt_reg_sz, std::string(row.subkey) == "SOFTWARE\\ZAV\\Codec\\KVQ");
        }
    }
    EXPECT_EQ(keys.size(), 29u);
    for (const char* without : {"zav.networks.apps", "zav.sourcefilter.regex", "zav.vendor.name", "zav.vendor.id",
                                "zav.log.enable", "zav.log.level", "zav.log.dir"})
        EXPECT_EQ(keys.count(without), 0u) << without;
}

TEST(config_tables, log_level_names)
{
    const auto& names = log_level_names();
    ASSERT_EQ(names.size(), 7u);
    const std::pair<const char*, int> expected[] = {{"trace", 0}, {"debug", 1}, {"info", 2}, {"warning", 3},
                                                    {"error", 4}, {"critical", 5}, {"off", 6}};
    for (const auto& [name, level] : expected) {
        ASSERT_EQ(names.count(name), 1u) << name;
        EXPECT_EQ(names.at(name), level) << name;
    }
}

struct plugin_case {
    const char* what;
    uint32_t max_leaf;
    uint32_t leaf1_ecx;
    uint32_t leaf7_ebx;
    uint64_t xcr0;
    const char* dll;
};

class builtin_plugin_choice : public ::testing::TestWithParam<plugin_case> {};

TEST_P(builtin_plugin_choice, follows_usable_avx2)
{
    const plugin_case& c = GetParam();
    platform::cpuid_regs leaf1, leaf7;
    leaf1.ecx = c.leaf1_ecx;
    leaf7.ebx = c.leaf7_ebx;
    EXPECT_STREQ(builtin_plugin_dll_for(platform::decode_cpu_features(c.max_leaf, leaf1, leaf7, c.xcr0)), c.dll)
        << c.what;
}

constexpr uint32_t avx_osxsave = (1u << 28) | (1u << 27) | (1u << 19) | (1u << 9);
constexpr uint32_t avx2_bit = 1u << 5;
INSTANTIATE_TEST_SUITE_P(
    cases, builtin_plugin_choice,
    ::testing::Values(
        plugin_case{"AVX2 with the YMM state saved", 7, avx_osxsave, avx2_bit, 0x7,
                    "Zurudezave.ZAV.Plugins.IPCam.x64.dll"},
        plugin_case{"AVX2 but the OS does not save YMM", 7, avx_osxsave, avx2_bit, 0x3,
                    "Zurudezave.ZAV.Plugins.IPCam.AnyCPU.x64.dll"},
        plugin_case{"AVX2 without OSXSAVE", 7, avx_osxsave & ~(1u << 27), avx2_bit, 0x7,
                    "Zurudezave.ZAV.Plugins.IPCam.AnyCPU.x64.dll"},
        plugin_case{"highest leaf 6", 6, avx_osxsave, avx2_bit, 0x7, "Zurudezave.ZAV.Plugins.IPCam.AnyCPU.x64.dll"},
        plugin_case{"no AVX2", 13, avx_osxsave, 0, 0x7, "Zurudezave.ZAV.Plugins.IPCam.AnyCPU.x64.dll"}));

TEST(config_tables, the_builtin_plugin_table_has_one_row_for_this_processor)
{
    const std::vector<builtin_plugin>& table = builtin_plugin_table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].stream_type, "ZAV-RZ-1");
    EXPECT_EQ(table[0].dll_file_name, builtin_plugin_dll_for(platform::host_cpu_features()));
}
