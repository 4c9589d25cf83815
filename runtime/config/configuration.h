#pragma once
// The layered configuration. A key's value comes from the first
// of: the application layer (a caller's own configuration, made from JSON),
// the environment layer, the registry layer, the file layer, the key table's
// default. Layers 2 to 4 belong to the process-wide object, loaded once on
// first use under the process-wide mutex and never reloaded.
#include "platform/env/env_lookup.h"
#include "platform/registry/registry_store.h"
#include "runtime/config/config_tables.h"
#include "runtime/config/config_value.h"
#include "runtime/config/validation_context.h"

#include <rapidjson/fwd.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::Config {

// Where the process-wide layers come from. The production sources are the
// real environment, the registry store of the settings and the candidate
// files of the settings; tests give their own.
struct layer_sources {
    platform::env_lookup getenv;              // the environment layer, ZAV_CONFIG_DIR and the key file settings
    platform::registry::store registry;       // the registry layer and the optional-entropy setting
    std::vector<std::string> candidates;      // configuration files, tried in order
    ipv4_resolver resolve_ipv4;               // for the discovery list; empty: the system resolver

    static layer_sources production();
};

// What flattening a document did besides storing values.
struct flatten_info {
    int apps_skipped = 0;  // zav.networks.apps members left out because the source may not launch programs
};

class configuration {
public:
    using value_map = std::map<std::string, config_value, std::less<>>;

    // An empty configuration; makes sure the process-wide object is loaded.
    configuration();
    ~configuration();
    configuration(const configuration&) = delete;
    configuration& operator=(const configuration&) = delete;

    // A configuration holding the values of a JSON text (the application
    // layer). Unless no_global is set, first makes sure the process-wide
    // object is loaded. A null or empty text gives an empty object that is not
    // marked loaded; a text that does not parse gives an empty object.
    static std::unique_ptr<configuration> from_json(const char* text, bool no_global = false);

    // The process-wide object, loaded on the first call (from
    // layer_sources::production() unless load_global_from came first).
    static configuration& global();

    // Loads the process-wide object from the given sources when nothing has
    // loaded it yet; false (and nothing changes) when it is already loaded.
    // For tests and embedders that must not read the machine's own settings.
    static bool load_global_from(const layer_sources& sources);

    // The value of key: from config (skipped when null or the process-wide
    // object), the environment layer, the registry layer, the file layer, else
    // the key table's row or the none value. defaults_only asks the table alone.
    static const config_value& find(const configuration* config, std::string_view key, bool defaults_only = false);
    // The entry list of an array key: from config, else the file layer, else empty.
    static const config_entry_list& find_array(const configuration* config, std::string_view key);
    // zav.machinename in capitals, or the computer name; "(" and ")" removed.
    static std::string machine_name(const configuration* config);

    // The same lookups against a given process-wide object, such as one made
    // by load_layers; find(config, key) is find_in(global(), config, key).
    static const config_value& find_in(const configuration& process, const configuration* config,
                                       std::string_view key, bool defaults_only = false);
    static const config_entry_list& find_array_in(const configuration& process, const configuration* config,
                                                  std::string_view key);
    static std::string machine_name_in(const configuration& process, const configuration* config);

    // The host name in capitals, cut before its first "." (the DNS host name).
    static std::string computer_name();

    // The configuration files to try, in order: "$ZAV_CONFIG_DIR/" when that
    // is set and non-empty (trailing "/" removed first), then "/etc/zav/";
    // each with the configuration file name.
    static std::vector<std::string> config_file_candidates(const platform::env_lookup& getenv);

    // Builds what the process-wide load builds, from the given sources, into a
    // new object: the file layer from the first candidate that opens, then
    // the environment and registry layers; marked loaded.
    static std::unique_ptr<configuration> load_layers(const layer_sources& sources);

    // The layers, each made with no_global set; null when no value was taken.
    static std::unique_ptr<configuration> environment_layer(const platform::env_lookup& getenv);
    static std::unique_ptr<configuration> registry_layer(const platform::registry::store& registry);

    // Reads a configuration file into this object's values. False when it
    // does not open (also when it is not a regular file); true when it opened,
    // even when it did not parse. When the file may be changed by another user
    // (writable by group or others, or owned by neither root nor this process's
    // user) its zav.networks.apps entries are not used and a warning is logged.
    bool load_file(const std::string& path);

    // Stores the values of a parsed document (the flattening).
    // apps_allowed false leaves zav.networks.apps out.
    flatten_info flatten_json(const rapidjson::Value& root, bool apps_allowed = true);

    bool loaded() const { return loaded_; }
    const value_map& values() const { return values_; }
    const std::vector<config_entry_list>& arrays() const { return arrays_; }
    const configuration* environment() const { return environment_layer_.get(); }
    const configuration* registry() const { return registry_layer_.get(); }

private:
    friend void load_config_tables();
    struct no_global_tag {};
    explicit configuration(no_global_tag);
    static configuration& process_wide_object();
    void load_from(const layer_sources& sources);

    std::unique_ptr<configuration> environment_layer_;
    std::unique_ptr<configuration> registry_layer_;
    bool loaded_ = false;
    value_map values_;
    std::vector<config_entry_list> arrays_;
};

// Builds the configuration's process-wide tables and the empty process-wide
// object in the load-time order (the library's load-time set-up calls it).
void load_config_tables();

}  // namespace Zurudezave::ZAV::Config
