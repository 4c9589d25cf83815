/*
 * Gathers word of new sources from mDNS, discovery servers, a plugin finder when there is one, and
 * the applications in the configuration, and signals it through one event. The constructor works
 * out groups, filter and applications first, then starts the forwarding thread and subscribes its
 * listener. Whatever is already known by then sets the event too, so a caller that waits first
 * still wakes. Teardown runs the other way: thread, subscriptions, then the listeners themselves.
 */
#include "find/mdns_listener_plugin.h"

#include "runtime/config/configuration.h"
#include "runtime/config/server_list.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Find {

namespace {

// The groups text, else "zav.groups.recv", else the single group "public".
std::vector<std::string> groups_of(const Config::configuration* config, const char* text, const char* key)
{
    std::string g = (text && *text) ? std::string(text) : Config::configuration::find(config, key).text;
    std::vector<std::string> groups = Config::split_server_list(g.c_str(), g.size());
    // The result is never empty: with neither text nor configured groups, both receiving and
    // sending fall back to "public" and so match each other.
    if (groups.empty()) groups.emplace_back("public");
    return groups;
}

bool contains_nocase(const std::vector<std::string>& list, const std::string& item)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return ::strcasecmp(s.c_str(), item.c_str()) == 0; });
}

}  // namespace

mdns_listener_plugin::mdns_listener_plugin(std::shared_ptr<Config::configuration> config, bool local_filter,
                                           const char* groups, const char* extra_addresses,
                                           const char* discovery_servers)
    : network_(Plugins::Lib::network::details::init_network::acquire()),
      mdns_(std::make_unique<Zivurav::mdns_listener>(config, local_filter, groups, extra_addresses)),
      servers_(std::make_unique<Zivurav::tdns_listener>(config, local_filter ? groups : nullptr, discovery_servers))
{
    const Config::configuration* c = config.get();
    const std::vector<std::string> receive_groups = groups_of(c, groups, "zav.groups.recv");
    plugins_enabled_ = contains_nocase(receive_groups, "public");

    filter_ = std::make_unique<source_filter>(Config::configuration::find(c, "zav.sourcefilter.regex").text);

    applications_ = Config::configuration::find_array(c, "zav.networks.apps");
    if (!applications_.empty()) {
        const std::vector<std::string> send_groups = groups_of(c, nullptr, "zav.groups.send");
        // One shared group is enough, compared without case: receiving {public, Studio} and
        // sending {studio} keeps the applications.
        const bool visible = std::any_of(receive_groups.begin(), receive_groups.end(),
                                         [&](const std::string& g) { return contains_nocase(send_groups, g); });
        if (!visible) {
            applications_.clear();
        } else {
            const std::string machine = Config::configuration::machine_name(c);
            for (Config::config_entry& entry : applications_) {
                // On machine STUDIO an entry named Cam becomes "STUDIO (Cam)"; an entry with a
                // missing or empty name stays as it is.
                const auto name = entry.find("name");
                if (name != entry.end() && !name->second.empty())
                    name->second = machine + " (" + name->second + ")";
            }
            event_.set();
        }
    }

    forwarder_ = std::jthread([this](std::stop_token stop) { forward_mdns_updates(stop); });
    try {
        if (find_interface* find = plugin_find()) {
            // Subscribing comes before asking for the current list, so a source that appears
            // between the two steps is not missed.
            find->add_listener(&listener_);
            uint32_t count = 0;
            if (find->get_sources(&count)) {
                event_.set();
                find->release_sources();
            }
        }
        for (const auto& instance : servers_->instances()) instance->subscribe(&listener_);
    } catch (...) {
        // Nothing may still call a finder that was never made.
        stop_listening();
        throw;
    }
    size_t count = 0;
    if (servers_->get_sources(&count)) {
        event_.set();
        servers_->release();
    }
}

mdns_listener_plugin::~mdns_listener_plugin()
{
    // The stop must be requested before the event is set: the woken thread then sees it and ends
    // without signalling event_. Joining before the resets keeps the thread from using mdns_ after
    // it is gone.
    forwarder_.request_stop();
    mdns_->update_event().set();
    forwarder_.join();
    stop_listening();
    applications_.clear();
    filter_.reset();
    servers_.reset();
    // The plugin handler goes with the members; the mDNS part stops its
    // threads before the network hold is let go.
    mdns_.reset();
}

// Needs servers_ still alive, and can run when the constructor failed after making just some of
// the subscriptions.
void mdns_listener_plugin::stop_listening()
{
    if (find_interface* find = plugin_find()) find->remove_listener(&listener_);
    for (const auto& instance : servers_->instances()) instance->unsubscribe(&listener_);
}

void mdns_listener_plugin::forward_mdns_updates(std::stop_token stop)
{
    // The wait is bounded only so that a stop is seen within a second even
    // without the wake-up that destroy sends.
    while (!stop.stop_requested()) {
        if (mdns_->update_event().wait_for(std::chrono::milliseconds(1000)) && !stop.stop_requested()) event_.set();
    }
}

}  // namespace Zurudezave::ZAV::Find
