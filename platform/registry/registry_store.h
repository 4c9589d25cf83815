#pragma once
// The registry stand-in: one JSON file per hive, read and written with
// RapidJSON. Values keep their names and types; subkey and value names compare
// without regard to (ASCII) case, as on the platform, and keep the case they
// were first written with. A missing or malformed hive file reads as an empty
// hive; a malformed value inside a readable file is skipped on its own.
//
// Hive file layout ("HKEY_LOCAL_MACHINE.json", "HKEY_CURRENT_USER.json"):
//   { "SOFTWARE\\ZAV\\Multicast\\Send": {
//       "NetPrefix": { "type": "REG_SZ",     "data": "239.255.0.0" },
//       "TTL":       { "type": "REG_DWORD",  "data": 4 },
//       "Mode":      { "type": "REG_BINARY", "data": "01000000" } } }
// REG_SZ and REG_EXPAND_SZ hold a JSON string, REG_DWORD and REG_QWORD an
// unsigned JSON integer, REG_BINARY a text of hex digit pairs, REG_MULTI_SZ an
// array of strings.
#include "platform/env/env_lookup.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class hive { local_machine, current_user };

// The file name of a hive: "HKEY_LOCAL_MACHINE.json" or "HKEY_CURRENT_USER.json".
const char* hive_file_name(hive h);

// Value types, with the platform's numbers.
inline constexpr uint32_t reg_sz = 1;
inline constexpr uint32_t reg_expand_sz = 2;
inline constexpr uint32_t reg_binary = 3;
inline constexpr uint32_t reg_dword = 4;
inline constexpr uint32_t reg_multi_sz = 7;
inline constexpr uint32_t reg_qword = 11;

// Type restrictions of the read call, with the platform's numbers.
inline constexpr uint32_t rrf_rt_reg_sz = 0x02;
inline constexpr uint32_t rrf_rt_reg_expand_sz = 0x04;
inline constexpr uint32_t rrf_rt_reg_binary = 0x08;
inline constexpr uint32_t rrf_rt_reg_dword = 0x10;
inline constexpr uint32_t rrf_rt_reg_multi_sz = 0x20;
inline constexpr uint32_t rrf_rt_reg_qword = 0x40;
inline constexpr uint32_t rrf_rt_dword = rrf_rt_reg_binary | rrf_rt_reg_dword;  // a REG_DWORD or a 4-byte REG_BINARY
inline constexpr uint32_t rrf_rt_qword = rrf_rt_reg_binary | rrf_rt_reg_qword;  // a REG_QWORD or an 8-byte REG_BINARY
inline constexpr uint32_t rrf_rt_any = 0xffff;

// A value as the read call hands it over: strings are UTF-8 bytes followed by
// one zero byte, a multi-string is its strings each followed by a zero byte and
// one more zero byte at the end, DWORD and QWORD are little-endian.
struct value {
    uint32_t type = 0;
    std::vector<uint8_t> data;

    static value string(std::string_view text, uint32_t type = reg_sz);
    static value dword(uint32_t number);
    static value qword(uint64_t number);
    static value binary(std::vector<uint8_t> bytes);
    static value multi_string(const std::vector<std::string>& texts);
};

// Whether a value passes a type restriction. Under rrf_rt_dword (and
// rrf_rt_qword) a REG_BINARY counts only when it is 4 (8) bytes long.
bool type_allowed(const value& v, uint32_t restriction);

// ASCII case-insensitive ordering for subkey and value names.
struct name_less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The contents of one hive in memory.
class hive_data {
public:
    using value_map = std::map<std::string, value, name_less>;
    using key_map = std::map<std::string, value_map, name_less>;

    // A text that is not a JSON object gives an empty hive.
    static hive_data parse(std::string_view json);
    // A file that is missing, unreadable or malformed gives an empty hive.
    static hive_data load(const std::string& path);
    std::string to_json() const;

    const value* find(std::string_view subkey, std::string_view name) const;
    // False when the value is not one this store can keep (an unknown type, or
    // a DWORD or QWORD of the wrong size).
    bool set(std::string_view subkey, std::string_view name, value v);
    bool erase(std::string_view subkey, std::string_view name);
    const key_map& keys() const { return keys_; }

private:
    key_map keys_;
};

// The store's directories. ZAV_REGISTRY_DIR, when set and non-empty, holds
// both hive files; otherwise HKEY_LOCAL_MACHINE lives in /etc/zav/registry and
// HKEY_CURRENT_USER in ${XDG_CONFIG_HOME:-$HOME/.config}/zav/registry.
std::string default_directory(hive h, const env_lookup& getenv = real_getenv);

class store {
public:
    store(std::string local_machine_dir, std::string current_user_dir);
    // Both hives in one directory.
    explicit store(std::string dir);
    static store from_environment(const env_lookup& getenv = real_getenv);

    const std::string& directory(hive h) const;
    std::string hive_file(hive h) const;

    // The read call: the value under (hive, subkey, name) when it exists and
    // passes the type restriction.
    std::optional<value> get_value(hive h, std::string_view subkey, std::string_view name,
                                   uint32_t restriction) const;
    // Reads the whole hive once, for callers that read many values.
    hive_data load(hive h) const;

    // The write call: read, change and write the hive file again, under a lock
    // on "<file>.lock"; the new file is written to a temporary file in the same
    // directory and renamed into place. The directory is created when missing.
    // False when the value cannot be kept or the file cannot be written.
    bool set_value(hive h, std::string_view subkey, std::string_view name, const value& v) const;
    bool delete_value(hive h, std::string_view subkey, std::string_view name) const;

private:
    std::string local_machine_dir_;
    std::string current_user_dir_;
};

// Reads a REG_SZ value from an already loaded hive (RRF_RT_REG_SZ): its text up
// to the first zero byte. Nothing when absent or of another type.
std::optional<std::string> get_string(const hive_data& data, std::string_view subkey, std::string_view name);
// Reads a DWORD (RRF_RT_DWORD: a REG_DWORD or a 4-byte REG_BINARY).
std::optional<uint32_t> get_dword(const hive_data& data, std::string_view subkey, std::string_view name);

}  // namespace platform::registry
