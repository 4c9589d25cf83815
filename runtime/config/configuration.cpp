#include "runtime/config/configuration.h"

#include "runtime/config/json_syntax.h"

#include <rapidjson/document.h>

#include <mutex>

namespace Zurudezave::ZAV::Config {

namespace {

std::mutex& process_wide_mutex()
{
    static std::mutex m;
    return m;
}

unsigned char ascii_upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace

configuration::configuration(no_global_tag) {}

configuration::configuration() { global(); }

configuration::~configuration() = default;

configuration& configuration::process_wide_object()
{
    static configuration object{no_global_tag{}};
    return object;
}

std::unique_ptr<configuration> configuration::from_json(const char* text, bool no_global)
{
    if (!no_global) global();
    std::unique_ptr<configuration> c(new configuration(no_global_tag{}));
    if (text && *text) {
        rapidjson::Document doc;
        doc.Parse<k_config_json_flags>(text);
        if (!doc.HasParseError()) c->flatten_json(doc);
        c->loaded_ = true;
    }
    return c;
}

void configuration::load_from(const layer_sources& sources)
{
    // The validators of this load see the sources' settings, not the
    // machine's defaults.
    const scoped_validation_context context(
        make_validation_context(sources.getenv, sources.registry, sources.resolve_ipv4));
    for (const std::string& path : sources.candidates)
        if (load_file(path)) break;
    environment_layer_ = environment_layer(sources.getenv);
    registry_layer_ = registry_layer(sources.registry);
    loaded_ = true;
}

configuration& configuration::global()
{
    configuration& object = process_wide_object();
    const std::lock_guard lock(process_wide_mutex());
    if (!object.loaded_) object.load_from(layer_sources::production());
    return object;
}

bool configuration::load_global_from(const layer_sources& sources)
{
    configuration& object = process_wide_object();
    const std::lock_guard lock(process_wide_mutex());
    if (object.loaded_) return false;
    object.load_from(sources);
    return true;
}

std::unique_ptr<configuration> configuration::load_layers(const layer_sources& sources)
{
    std::unique_ptr<configuration> c(new configuration(no_global_tag{}));
    c->load_from(sources);
    return c;
}

const config_value& configuration::find_in(const configuration& process, const configuration* config,
                                           std::string_view key, bool defaults_only)
{
    if (!defaults_only) {
        const configuration* const order[] = {config != &process ? config : nullptr, process.environment(),
                                              process.registry(), &process};
        for (const configuration* layer : order) {
            if (!layer) continue;
            const auto it = layer->values_.find(key);
            if (it != layer->values_.end()) return it->second;
        }
    }
    const config_value* row = find_key_row(key);
    return row ? *row : config_none_value();
}

const config_value& configuration::find(const configuration* config, std::string_view key, bool defaults_only)
{
    return find_in(global(), config, key, defaults_only);
}

const config_entry_list& configuration::find_array_in(const configuration& process, const configuration* config,
                                                      std::string_view key)
{
    // The environment and the registry never hold arrays.
    const configuration* const order[] = {config != &process ? config : nullptr, &process};
    for (const configuration* layer : order) {
        if (!layer) continue;
        const auto it = layer->values_.find(key);
        if (it == layer->values_.end()) continue;
        const int64_t index = it->second.array_index;
        if (index < 0 || uint64_t(index) >= layer->arrays_.size()) return config_empty_entry_list();
        return layer->arrays_[size_t(index)];
    }
    return config_empty_entry_list();
}

const config_entry_list& configuration::find_array(const configuration* config, std::string_view key)
{
    return find_array_in(global(), config, key);
}

std::string configuration::machine_name_in(const configuration& process, const configuration* config)
{
    std::string name = find_in(process, config, "zav.machinename").text;
    if (name.empty()) {
        name = computer_name();
    } else {
        for (char& c : name) c = char(ascii_upper(static_cast<unsigned char>(c)));
    }
    std::string result;
    result.reserve(name.size());
    for (const char c : name)
        if (c != '(' && c != ')') result.push_back(c);
    return result;
}

std::string configuration::machine_name(const configuration* config) { return machine_name_in(global(), config); }

void load_config_tables()
{
    // The load-time order: each is built on first touch and destroyed in
    // the reverse order at unload.
    (void)config_file_name();
    (void)config_none_value();
    (void)config_empty_entry_list();
    (void)config_key_table();
    (void)longest_key_length();
    (void)config_registry_map();
    (void)configuration::process_wide_object();
    (void)process_wide_mutex();
    (void)log_level_names();
    (void)builtin_plugin_table();
}

}  // namespace Zurudezave::ZAV::Config
