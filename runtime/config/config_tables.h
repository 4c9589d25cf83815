#pragma once
// The configuration's fixed vocabulary: the file name, the 36-row
// key table, the 29-row registry map, the log level names, the none value, the
// empty entry list and the built-in plugin table. Each is built once, on first
// touch (the library's load-time set-up touches them in their fixed order), and
// only read afterwards.
#include "platform/cpu/cpu_features.h"
#include "runtime/config/config_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::Config {

// "zav-config.v1.json".
const std::string& config_file_name();

// Type 4, empty text, array index -1, flags cleared, no validator.
const config_value& config_none_value();

const config_entry_list& config_empty_entry_list();

// Key name to row; names compare bytewise and case-sensitively.
using config_key_map = std::map<std::string, config_value, std::less<>>;
const config_key_map& config_key_table();

// The row of a key, or null when the name is not in the table.
const config_value* find_key_row(std::string_view key);

// Length of the longest key name: no longer dotted name can reach a key.
size_t longest_key_length();

struct config_registry_row {
    const char* subkey;      // under HKEY_LOCAL_MACHINE
    const char* value_name;
    uint32_t value_type;     // the read call's type restriction: RRF_RT_REG_SZ or RRF_RT_DWORD
    const char* key;
};
// Read in this order.
const std::vector<config_registry_row>& config_registry_map();

// "trace" 0 to "off" 6.
const std::map<std::string, int, std::less<>>& log_level_names();

struct builtin_plugin {
    std::string stream_type;
    std::string dll_file_name;
};
const std::vector<builtin_plugin>& builtin_plugin_table();

// The plugin DLL that a processor with these features gets: the AVX2 build
// only when AVX2 is usable: CPUID reports it and the operating system saves
// the YMM state; the processor bit alone is not enough.
const char* builtin_plugin_dll_for(const platform::cpu_features& features);

}  // namespace Zurudezave::ZAV::Config
