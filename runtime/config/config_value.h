#pragma once
// The value record that every configuration layer stores per key and every
// lookup returns, and the entry lists of array values.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Config {

enum e_config_type : int32_t {
    e_config_bool = 0,
    e_config_number = 1,
    e_config_string = 2,
    e_config_array = 3,
    e_config_none = 4,
};

// One entry of an array value: lower-case member name to text.
using config_entry = std::map<std::string, std::string>;
using config_entry_list = std::vector<config_entry>;

// Runs on every value a layer is about to store for its key; may rewrite the
// text and the entries (null for keys that are not arrays). False drops the
// value from that layer.
using config_validator = bool (*)(std::string& text, config_entry_list* entries);

struct config_value {
    int32_t type = e_config_none;
    std::string text;          // "true"/"false", decimal digits, the string itself; empty for array and none
    int64_t array_index = -1;  // the value's entry list in its layer's arrays, for type 3
    // Only the key table's rows carry these; stored values have them cleared.
    bool list = false;         // also accepts a JSON array of strings, joined with ","
    bool trim = false;         // spaces (0x20) are removed from both ends
    config_validator validator = nullptr;
};

}  // namespace Zurudezave::ZAV::Config
