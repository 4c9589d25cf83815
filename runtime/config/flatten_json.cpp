// Flattening a JSON document into a configuration's values and arrays, with
// the key table.
#include "runtime/config/configuration.h"

#include <rapidjson/document.h>

#include <deque>

namespace Zurudezave::ZAV::Config {

namespace {

using rapidjson::Value;
using member = Value::Member;

constexpr std::string_view apps_key = "zav.networks.apps";

void append_lower(std::string& out, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out.push_back(char((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c));
    }
}

std::string_view text_of(const Value& v) { return std::string_view(v.GetString(), v.GetStringLength()); }

// Skipped before the name is even formed.
bool is_empty_value(const Value& v)
{
    return v.IsNull() || (v.IsObject() && v.MemberCount() == 0) || (v.IsString() && v.GetStringLength() == 0) ||
           (v.IsArray() && v.Empty());
}

// The entries of an array key: each object element with at least one string
// or bool member under a non-empty name.
config_entry_list entries_of(const Value& array)
{
    config_entry_list list;
    for (const Value& element : array.GetArray()) {
        if (!element.IsObject() || element.MemberCount() == 0) continue;
        config_entry entry;
        for (const member& m : element.GetObject()) {
            if (m.name.GetStringLength() == 0) continue;
            std::string name;
            append_lower(name, m.name.GetString(), m.name.GetStringLength());
            if (m.value.IsString())
                entry[name] = std::string(text_of(m.value));
            else if (m.value.IsBool())
                entry[name] = m.value.GetBool() ? "true" : "false";
        }
        if (!entry.empty()) list.push_back(std::move(entry));
    }
    return list;
}

// A list key's array: its non-empty strings joined with ",", each one that
// holds a comma in double quotes.
std::string joined_list(const Value& array)
{
    std::string text;
    for (const Value& element : array.GetArray()) {
        if (!element.IsString() || element.GetStringLength() == 0) continue;
        const std::string_view s = text_of(element);
        if (s.find(',') != std::string_view::npos) {
            text.push_back('"');
            text.append(s);
            text.push_back('"');
        } else {
            text.append(s);
        }
        text.push_back(',');
    }
    if (!text.empty()) text.pop_back();
    return text;
}

void trim_spaces(std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

}  // namespace

flatten_info configuration::flatten_json(const rapidjson::Value& root, bool apps_allowed)
{
    flatten_info info;
    if (!root.IsObject()) return info;

    struct work_item {
        const member* m;
        std::string prefix;
    };
    std::deque<work_item> queue;
    const size_t longest = longest_key_length();

    for (const member& top : root.GetObject()) {
        queue.push_back({&top, std::string()});
        while (!queue.empty()) {
            const work_item item = std::move(queue.front());
            queue.pop_front();
            const Value& v = item.m->value;
            if (is_empty_value(v)) continue;

            std::string name = item.prefix;
            if (!name.empty()) name.push_back('.');
            append_lower(name, item.m->name.GetString(), item.m->name.GetStringLength());

            if (v.IsObject()) {
                // Every member's name is longer than this one by at least its
                // "."; past the longest key none can be a key, so the walk may
                // stop there without changing what is stored.
                if (!name.empty() && name.size() + 1 > longest) continue;
                for (const member& child : v.GetObject()) queue.push_back({&child, name});
                continue;
            }

            const config_value* row = find_key_row(name);
            if (!row) continue;
            if (!apps_allowed && name == apps_key) {
                ++info.apps_skipped;
                continue;
            }

            config_value value;
            bool list_appended = false;
            if (v.IsBool()) {
                value.type = e_config_bool;
                value.text = v.GetBool() ? "true" : "false";
            } else if (v.IsNumber()) {
                if (v.IsInt()) {
                    value.type = e_config_number;
                    value.text = std::to_string(v.GetInt());
                }
            } else if (v.IsString()) {
                value.type = e_config_string;
                value.text = std::string(text_of(v));
            } else if (v.IsArray()) {
                if (row->type == e_config_array) {
                    value.type = e_config_array;
                    config_entry_list list = entries_of(v);
                    if (!list.empty()) {
                        arrays_.push_back(std::move(list));
                        list_appended = true;
                        value.array_index = int64_t(arrays_.size() - 1);
                    }
                } else if (row->list) {
                    value.type = e_config_string;
                    value.text = joined_list(v);
                }
            }

            const auto drop = [&] {
                if (list_appended) arrays_.pop_back();
            };
            if (value.type != row->type) {
                drop();
                continue;
            }
            if (row->trim) trim_spaces(value.text);
            if (row->validator) {
                config_entry_list* entries = list_appended ? &arrays_.back() : nullptr;
                if (!row->validator(value.text, entries)) {
                    drop();
                    continue;
                }
            }
            values_.insert_or_assign(std::move(name), config_value{value.type, std::move(value.text),
                                                                   value.array_index, false, false, nullptr});
        }
    }
    return info;
}

}  // namespace Zurudezave::ZAV::Config
