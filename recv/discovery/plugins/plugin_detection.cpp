/*
 * Builds one shared set of plugins and presents it to the host as a single plugin. The constructor
 * loads the modules and the configured sources; the plugins' receive, send and find interfaces are
 * fetched later, on the first get_recv, get_send or get_find, and kept in the records that create
 * and get_sources walk. A create made before the matching get call therefore finds no plugin to
 * ask. Each receiver is remembered with the interface that made it, so destroy can hand it back
 * there. The source lock stays held from a non-null get_sources until release_sources, so those
 * calls must be paired.
 */
#include "recv/discovery/plugins/plugin_detection.h"

#include "platform/env/env_lookup.h"
#include "platform/registry/registry_store.h"
#include "recv/discovery/plugins/module_trust.h"
#include "recv/discovery/plugins/plugin_file.h"
#include "recv/discovery/plugins/send_fan_out.h"
#include "recv/discovery/plugins/source_address.h"
#include "runtime/log/log.h"
#include "runtime/util/dynamic_library.h"

#include <strings.h>

#include <algorithm>
#include <mutex>

namespace Zurudezave::ZAV::plugins {

namespace {

bool same_name(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

bool same_text_ignoring_case(const std::string& a, const std::string& b)
{
    // strcasecmp stops at the first NUL, so the lengths are compared too: "cam" and a
    // five-character text holding "cam", a NUL and "x" would otherwise count as equal.
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

struct singleton {
    std::mutex mutex;
    // Weak, so the set goes away with its last outside holder instead of living until process
    // exit.
    std::weak_ptr<plugin_detection> set;
    // Empty means that p_get builds the set from production().
    std::optional<plugin_load_settings> settings;
};

singleton& the_singleton()
{
    static singleton s;
    return s;
}

}  // namespace

plugin_load_settings plugin_load_settings::production()
{
    const platform::registry::store registry = platform::registry::store::from_environment(platform::real_getenv);
    return plugin_load_settings{plugin_file_candidates(platform::real_getenv), Config::builtin_plugin_table(),
                                plugins::source_entropy(registry), platform::protect::key_files_from(platform::real_getenv)};
}

// ---- the singleton ----

std::shared_ptr<plugin_detection> plugin_detection::p_get()
{
    // One mutex for lookups and creation: a weak reference is not safe to
    // read while another thread stores it.
    singleton& s = the_singleton();
    std::lock_guard lock(s.mutex);
    if (std::shared_ptr<plugin_detection> set = s.set.lock()) return set;
    // The mutex stays held while the modules load, so a second thread waits for the finished set
    // instead of loading another. For the same reason a module's entry point must not call p_get.
    // If construction throws, nothing is stored and the next call tries again.
    std::shared_ptr<plugin_detection> set =
        std::make_shared<plugin_detection>(s.settings ? *s.settings : plugin_load_settings::production());
    s.set = set;
    return set;
}

void plugin_detection::use_load_settings(std::optional<plugin_load_settings> settings)
{
    singleton& s = the_singleton();
    std::lock_guard lock(s.mutex);
    // A set that is still alive keeps what it loaded; the new settings count from the next build.
    // Passing an empty optional goes back to production().
    s.settings = std::move(settings);
}

// ---- loading ----

plugin_detection::plugin_detection(const plugin_load_settings& settings)
{
    const plugin_file_contents file = read_plugin_file(settings.candidates);
    // Module paths come from the plugin file (when only its owner and root
    // may change it) and from the built-in table, nowhere else.
    if (file.usable && file.may_load_modules)
        for (const plugin_file_plugin& p : file.plugins) {
            const module_choice module = choose_module_file(file.folder, p.dll);
            if (!module.refused.empty())
                Zivurav::log_security_printf("PLUGINS",
                                             "The plugin %s is not loaded: %s; only its owner and root may change "
                                             "a module or its folder",
                                             p.name.c_str(), module.refused.c_str());
            if (!module.file.empty()) load_module_plugin(p.name, module.file);
        }

    // Built-ins come second, so a module from the plugin file takes precedence over a built-in of
    // the same name. If the file's module failed to load, no record carries its name and the
    // built-in is tried after all.
    for (const Config::builtin_plugin& b : settings.builtins)
        if (!has_plugin_named(b.stream_type)) load_module_plugin(b.stream_type, b.dll_file_name);

    // Sources need just a usable file; may_load_modules governs the modules alone.
    if (!file.usable) return;
    for (const plugin_file_source& source : file.sources) {
        try {
            // The source is listed before its address is read, so one whose address cannot be read
            // still reaches the host. It merely takes no part in the duplicate check of
            // get_sources.
            configured_sources_.emplace_back(source.name, source.ip);
            if (std::optional<Plugins::Lib::URL::parser> address =
                    read_source_address(source.ip, settings.source_entropy, settings.key_files))
                configured_addresses_.push_back(std::move(*address));
        } catch (const std::exception&) {
            // The next source.
        }
    }
}

// Takes no lock itself: add_plugin calls it with plugin_lock_ held, and the constructor runs
// before the set is shared.
bool plugin_detection::has_plugin_named(const std::string& name) const
{
    return std::any_of(plugins_.begin(), plugins_.end(),
                       [&](const plugin_record& r) { return same_text_ignoring_case(r.name, name); });
}

// Appends a record only when the library loads, exports the entry point and hands back a plugin.
// The interface pointers stay null here, because no facility is enabled yet during construction.
bool plugin_detection::load_module_plugin(const std::string& name, const std::string& file)
{
    // The path as written: the module-name rule maps "X.dll" to the shared
    // object's name, and no search folder of the process is changed.
    Zivurav::dynamic_library library;
    const char* names[] = {file.c_str()};
    Zivurav::load_first_library(library, names, 1);
    if (!library.module) return false;
    const auto entry = reinterpret_cast<Zivurav::plugin_entry_point>(
        Zivurav::library_symbol(library, Zivurav::k_plugin_entry_point));
    if (!entry) return false;
    std::shared_ptr<ZAV_plugin_interface_v2> plugin;
    bool ok = false;
    try {
        // A throwing entry point counts as a refusal, so one bad module does not stop the others
        // from loading.
        ok = entry(&plugin);
    } catch (...) {
        ok = false;
    }
    if (!ok || !plugin) return false;
    plugins_.push_back(plugin_record{name, library.module, std::move(plugin)});
    return true;
}

// ---- destruction ----

plugin_detection::~plugin_detection()
{
    {
        // Unsubscribing comes first, so the plugins are told to stop reporting changes to this
        // object before its parts are taken down.
        std::shared_lock lock(plugin_lock_);
        for (plugin_record& r : plugins_)
            if (r.find) r.find->remove_listener(this);
    }
    {
        std::shared_lock lock(listener_lock_);
        if (!listeners_.empty())
            Zivurav::log_printf("ERROR", "Host application did nore remove all of it's find instances.");
    }
    std::map<receiver_type*, ZAV_plugin_interface_v2::recv_interface*> receivers;
    {
        std::unique_lock lock(receiver_lock_);
        // The map is emptied under the lock and the receivers are destroyed outside it, so no
        // plugin code runs while receiver_lock_ is held. This has to precede the reset of the
        // plugins below, since the owners are interfaces of those plugins.
        receivers.swap(receivers_);
    }
    for (const auto& [receiver, owner] : receivers) owner->destroy(receiver);
    // Modules stay mapped for the life of the process (the platform never
    // unloads one), so a plugin thread still winding down cannot lose its code.
    for (plugin_record& r : plugins_) {
        r.recv = nullptr;
        r.find = nullptr;
        r.send = nullptr;
        r.plugin.reset();
    }
}

// ---- facilities ----

ZAV_plugin_interface_v2::recv_interface* plugin_detection::get_recv()
{
    if (!recv_enabled_.load()) {
        std::unique_lock lock(plugin_lock_);
        // Asked again under the lock, because another thread may have filled the records between
        // the first test and the lock.
        if (!recv_enabled_.load()) {
            for (plugin_record& r : plugins_) r.recv = r.plugin->get_recv();
            // Set last: a caller that sees true skips the lock and relies on the pointers being
            // filled in. A plugin without this facility leaves a null pointer, which create passes
            // over.
            recv_enabled_.store(true);
        }
    }
    return this;
}

ZAV_plugin_interface_v2::send_interface* plugin_detection::get_send()
{
    if (!send_enabled_.load()) {
        std::unique_lock lock(plugin_lock_);
        if (!send_enabled_.load()) {
            for (plugin_record& r : plugins_) r.send = r.plugin->get_send();
            send_enabled_.store(true);
        }
    }
    return this;
}

ZAV_plugin_interface_v2::find_interface* plugin_detection::get_find()
{
    if (!find_enabled_.load()) {
        std::unique_lock lock(plugin_lock_);
        if (!find_enabled_.load()) {
            for (plugin_record& r : plugins_) {
                r.find = r.plugin->get_find();
                // The set listens to each plugin's finder, so a plugin's change arrives in
                // changed() and marks the merged list as stale.
                if (r.find) r.find->add_listener(this);
            }
            find_enabled_.store(true);
        }
    }
    return this;
}

// Gives a late plugin the facilities the host has already asked for; the rest are fetched by the
// get call that enables them. The caller holds plugin_lock_ exclusively, so no flag can flip
// between these tests and the insertion.
void plugin_detection::enable_facilities(plugin_record& record)
{
    if (find_enabled_.load()) {
        record.find = record.plugin->get_find();
        if (record.find) record.find->add_listener(this);
    }
    if (recv_enabled_.load()) record.recv = record.plugin->get_recv();
    if (send_enabled_.load()) record.send = record.plugin->get_send();
}

bool plugin_detection::add_plugin(const char* name, std::shared_ptr<ZAV_plugin_interface_v2> plugin)
{
    if (!name || !plugin || !plugin->is_valid()) return false;
    std::unique_lock lock(plugin_lock_);
    if (has_plugin_named(name)) return false;
    plugin_record record{name, nullptr, std::move(plugin)};
    enable_facilities(record);
    plugins_.push_back(std::move(record));
    return true;
}

uintptr_t plugin_detection::request_named(const char* name, uintptr_t arg)
{
    std::shared_lock lock(plugin_lock_);
    for (const plugin_record& r : plugins_) {
        if (name && !same_name(r.name, name)) continue;
        // A zero answer passes the request on to the next matching plugin, and a null name matches
        // them all. The shared lock is held during the call, so a plugin must not call add_plugin
        // from inside its request.
        if (const uintptr_t answer = r.plugin->request(arg)) return answer;
    }
    return 0;
}

std::vector<std::string> plugin_detection::plugin_names() const
{
    std::shared_lock lock(plugin_lock_);
    std::vector<std::string> names;
    for (const plugin_record& r : plugins_) names.push_back(r.name);
    return names;
}

// ---- find ----

void plugin_detection::add_listener(find_changed_interface* listener)
{
    std::unique_lock lock(listener_lock_);
    listeners_.push_back(listener);
}

void plugin_detection::remove_listener(find_changed_interface* listener)
{
    std::unique_lock lock(listener_lock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void plugin_detection::changed()
{
    // Set before the listeners run, so one that reacts by fetching the sources gets a rebuilt
    // list. Listeners run under the shared lock and must not add or remove listeners from this
    // call.
    changed_.store(1);
    std::shared_lock lock(listener_lock_);
    for (find_changed_interface* listener : listeners_) listener->changed();
}

const plugin_detection::source_pair* plugin_detection::get_sources(uint32_t* count)
{
    source_lock_.lock();
    // The flag starts at 1, so the first call builds the list. It is cleared before collecting: a
    // change reported halfway sets it again and the next call rebuilds, whereas clearing it
    // afterwards would lose that change.
    if (changed_.exchange(0) == 1) {
        plugin_sources_.clear();
        {
            std::shared_lock lock(plugin_lock_);
            for (const plugin_record& r : plugins_) {
                if (!r.find) continue;
                uint32_t n = 0;
                const source_pair* list = r.find->get_sources(&n);
                // A null list took no hold on the plugin's finder, so release_sources must not
                // follow it.
                if (!list) continue;
                for (uint32_t i = 0; i < n; ++i) {
                    if (!list[i].name || !list[i].address) continue;
                    Plugins::Lib::URL::parser address{std::string(list[i].address)};
                    bool duplicate = false;
                    try {
                        if (address.try_parse())
                            duplicate = std::any_of(
                                configured_addresses_.begin(), configured_addresses_.end(),
                                [&](const Plugins::Lib::URL::parser& c) {
                                    // Only host and scheme count: a plugin source on host "CAM1"
                                    // is dropped when a configured one has "cam1" and the same
                                    // scheme, even if the rest of the address differs. An address
                                    // that does not parse is kept.
                                    return same_text_ignoring_case(c.host, address.host) &&
                                           same_text_ignoring_case(c.scheme, address.scheme);
                                });
                    } catch (const std::exception&) {
                        duplicate = false;
                    }
                    if (!duplicate) plugin_sources_.emplace_back(list[i].name, list[i].address);
                }
                r.find->release_sources();
            }
        }
        // The output holds pointers into the strings of the two source vectors, so it is built
        // once plugin_sources_ is complete; further growth could move the strings.
        output_.clear();
        for (const auto& [name, address] : plugin_sources_) output_.push_back({name.c_str(), address.c_str()});
        for (const auto& [name, ip] : configured_sources_) output_.push_back({name.c_str(), ip.c_str()});
    }
    if (count) *count = uint32_t(output_.size());
    if (output_.empty()) {
        // An empty list is returned as null with the lock already released, so the caller must not
        // call release_sources for it.
        source_lock_.unlock();
        return nullptr;
    }
    ++sources_handed_out_;
    return output_.data();
}

void plugin_detection::release_sources()
{
    --sources_handed_out_;
    // This ends the exclusive hold taken in get_sources, so it must run on the same thread, after
    // the caller's last use of the array.
    source_lock_.unlock();
}

// ---- receivers ----

bool plugin_detection::create(receiver_type** out, const ZAV_recv_create_settings* settings)
{
    if (!out) return false;
    *out = nullptr;
    if (!settings || !settings->callbacks) return false;
    ZAV_plugin_interface_v2::recv_interface* owner = nullptr;
    {
        std::shared_lock lock(plugin_lock_);
        for (const plugin_record& r : plugins_) {
            if (r.recv && r.recv->create(out, settings)) {
                owner = r.recv;
                break;
            }
        }
    }
    if (!owner) return false;
    // A plugin may accept and yet store no receiver; then there is nothing to record.
    if (*out) {
        std::unique_lock lock(receiver_lock_);
        receivers_.emplace(*out, owner);
    }
    return true;
}

void plugin_detection::destroy(receiver_type* receiver)
{
    ZAV_plugin_interface_v2::recv_interface* owner = nullptr;
    {
        std::unique_lock lock(receiver_lock_);
        const auto it = receivers_.find(receiver);
        if (it == receivers_.end()) return;
        owner = it->second;
        // Removed before the owner frees it: the plugin may reuse the address at once for a new
        // receiver, whose entry would collide with the old one. An unknown or already destroyed
        // receiver is ignored above.
        receivers_.erase(it);
    }
    owner->destroy(receiver);
}

// ---- send ----

bool plugin_detection::create(send_inst_interface** out, const send_settings* settings)
{
    if (!out) return false;
    *out = nullptr;
    if (!settings || !settings->callbacks) return false;
    auto* parent = new send_parent_instance(settings->callbacks);
    *out = parent;
    {
        std::shared_lock lock(plugin_lock_);
        for (const plugin_record& r : plugins_) {
            if (!r.send) continue;
            auto* child = new send_child_instance(parent, r.send);
            // The plugin gets the caller's user pointer unchanged but the child as its callbacks,
            // so its notifications come in through the child and not straight to the host.
            const send_settings copy{settings->user, child};
            const bool took = r.send->create(&child->plugin_instance, &copy);
            // A child joins only with an instance to send to; without one it
            // would be freed while the parent still listed it.
            if (took && child->plugin_instance)
                parent->add_child(child);
            else
                delete child;
        }
    }
    // No plugin took part, so the caller gets false and a null instance.
    if (!parent->has_children()) {
        delete parent;
        *out = nullptr;
        return false;
    }
    // Done only after the loop, when each child that will join has joined.
    parent->set_creating(false);
    return true;
}

void plugin_detection::destroy(send_inst_interface* instance)
{
    if (!instance) return;
    // Every instance this interface hands out is a parent.
    auto* parent = static_cast<send_parent_instance*>(instance);
    parent->destroy_children();
    delete parent;
}

}  // namespace Zurudezave::ZAV::plugins
