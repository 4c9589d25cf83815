#pragma once
// The process-wide plugin set. Made by the first p_get: it reads the plugin
// file, loads the plugin modules listed there and the built-in plugin, keeps
// the sources configured in the file, and then offers all plugins as one
// plugin: a merged source list, receivers from the first plugin that accepts,
// send instances that fan out to every plugin, plugins added at run time, and
// requests forwarded to the plugins. It lives while someone holds it; the next
// p_get after the last holder left loads everything again.
#include "platform/protect/protect.h"
#include "recv/discovery/plugins/plugin_interface.h"
#include "runtime/config/config_tables.h"
#include "runtime/url/parser.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::plugins {

using Zivurav::ZAV_plugin_interface_v2;
using Zivurav::ZAV_plugin_interface_v2_ex;
using Zivurav::ZAV_recv_create_settings;

// What the set loads from. The production settings read the real environment
// and machine; tests and embedders give their own.
struct plugin_load_settings {
    std::vector<std::string> candidates;              // plugin files, tried in order
    std::vector<Config::builtin_plugin> builtins;     // the built-in plugin table
    std::string source_entropy;                       // opens protected source addresses
    platform::protect::key_files key_files;

    static plugin_load_settings production();
};

class plugin_detection final : public ZAV_plugin_interface_v2::recv_interface,
                         public ZAV_plugin_interface_v2::find_interface,
                         public ZAV_plugin_interface_v2::find_interface::find_changed_interface,
                         public ZAV_plugin_interface_v2::send_interface,
                         public ZAV_plugin_interface_v2_ex {
public:
    using receiver_type = ZAV_plugin_interface_v2::recv_interface::receiver_type;
    using source_pair = ZAV_plugin_interface_v2::find_interface::source_pair;
    using send_inst_interface = ZAV_plugin_interface_v2::send_interface::send_inst_interface;
    using send_settings = ZAV_plugin_interface_v2::send_interface::send_settings;
    using find_changed_interface = ZAV_plugin_interface_v2::find_interface::find_changed_interface;

    // The shared set, loaded on first use.
    static std::shared_ptr<plugin_detection> p_get();
    // The settings the next load through p_get uses; nothing restores the
    // production settings.
    static void use_load_settings(std::optional<plugin_load_settings> settings);

    // Loads everything (the constructor does all the loading).
    explicit plugin_detection(const plugin_load_settings& settings);
    ~plugin_detection();
    plugin_detection(const plugin_detection&) = delete;
    plugin_detection& operator=(const plugin_detection&) = delete;

    // ZAV_plugin_interface_v2_ex
    bool is_valid() override { return true; }
    ZAV_plugin_interface_v2::recv_interface* get_recv() override;
    ZAV_plugin_interface_v2::send_interface* get_send() override;
    ZAV_plugin_interface_v2::find_interface* get_find() override;
    uintptr_t request(uintptr_t arg) override { return request_named(nullptr, arg); }
    bool add_plugin(const char* name, std::shared_ptr<ZAV_plugin_interface_v2> plugin) override;
    uintptr_t request_named(const char* name, uintptr_t arg) override;

    // find_interface
    void add_listener(find_changed_interface* listener) override;
    void remove_listener(find_changed_interface* listener) override;
    const source_pair* get_sources(uint32_t* count) override;
    void release_sources() override;

    // find_changed_interface
    void changed() override;

    // recv_interface
    bool create(receiver_type** out, const ZAV_recv_create_settings* settings) override;
    void destroy(receiver_type* receiver) override;

    // send_interface
    bool create(send_inst_interface** out, const send_settings* settings) override;
    void destroy(send_inst_interface* instance) override;

    // The names of the plugins, in list order (diagnostics).
    std::vector<std::string> plugin_names() const;

private:
    struct plugin_record {
        std::string name;
        void* module = nullptr;  // null for plugins added at run time
        std::shared_ptr<ZAV_plugin_interface_v2> plugin;
        ZAV_plugin_interface_v2::recv_interface* recv = nullptr;
        ZAV_plugin_interface_v2::find_interface* find = nullptr;
        ZAV_plugin_interface_v2::send_interface* send = nullptr;
    };

    bool load_module_plugin(const std::string& name, const std::string& file);
    bool has_plugin_named(const std::string& name) const;
    void enable_facilities(plugin_record& record);

    mutable std::shared_mutex plugin_lock_;
    std::vector<plugin_record> plugins_;
    std::atomic<bool> find_enabled_{false};
    std::atomic<bool> recv_enabled_{false};
    std::atomic<bool> send_enabled_{false};

    std::shared_mutex listener_lock_;
    std::vector<find_changed_interface*> listeners_;

    std::shared_mutex source_lock_;
    std::atomic<uint8_t> changed_{1};
    int sources_handed_out_ = 0;
    std::vector<std::pair<std::string, std::string>> plugin_sources_;
    std::vector<std::pair<std::string, std::string>> configured_sources_;
    std::vector<Plugins::Lib::URL::parser> configured_addresses_;
    std::vector<source_pair> output_;

    std::shared_mutex receiver_lock_;
    std::map<receiver_type*, ZAV_plugin_interface_v2::recv_interface*> receivers_;
};

}  // namespace Zurudezave::ZAV::plugins
