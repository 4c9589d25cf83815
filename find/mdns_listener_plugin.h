#pragma once
// One finder of the find library: the mDNS listener extended with the
// discovery-server clients, the plugin handler, the receive groups that decide
// whether plugin sources are shown, the source-name filter and the configured
// source applications. Every change of any of its lists sets its update event.
#include "find/find_update_event.h"
#include "find/source_filter.h"
#include "recv/discovery/mdns/mdns_listener.h"
#include "recv/discovery/plugins/zav_plugin_handler.h"
#include "recv/discovery/tdns/tdns_instance.h"
#include "recv/discovery/tdns/tdns_listener.h"
#include "runtime/config/config_value.h"
#include "runtime/io/init_network.h"

#include <memory>
#include <string>
#include <stop_token>
#include <thread>

namespace Zurudezave::ZAV::Find {

// The mDNS listener is a member rather than a base: its engine calls it from
// its own thread from the moment it is built until it is destroyed, so no
// part of the finder may still be under construction or destruction then.
class mdns_listener_plugin {
    using find_interface = Zivurav::ZAV_plugin_interface_v2::find_interface;

public:
    mdns_listener_plugin(std::shared_ptr<Config::configuration> config, bool local_filter, const char* groups,
                         const char* extra_addresses, const char* discovery_servers);
    ~mdns_listener_plugin();
    mdns_listener_plugin(const mdns_listener_plugin&) = delete;
    mdns_listener_plugin& operator=(const mdns_listener_plugin&) = delete;

    // True when no filter is in force or the whole name matches it.
    bool matches(const char* name) const { return filter_->matches(name); }

    find_update_event& event() { return event_; }
    Zivurav::mdns_listener& mdns() { return *mdns_; }
    // Null when plugin sources are not shown to this finder.
    find_interface* plugin_find() { return plugins_enabled_ ? plugins_.get_find() : nullptr; }
    Zivurav::tdns_listener& servers() { return *servers_; }
    const Config::config_entry_list& applications() const { return applications_; }

private:
    // Plugins and discovery servers tell of changes on their own threads; both
    // only set the event.
    struct change_listener : find_interface::find_changed_interface,
                             Zivurav::tdns_listener::tdns_instance::subscriber {
        explicit change_listener(find_update_event& e) : event(e) {}
        void changed() override { event.set(); }
        void on_change() override { event.set(); }
        find_update_event& event;
    };

    void forward_mdns_updates(std::stop_token stop);
    void stop_listening();

    std::shared_ptr<Plugins::Lib::network::details::init_network> network_;
    std::unique_ptr<Zivurav::mdns_listener> mdns_;
    find_update_event event_;
    change_listener listener_{event_};
    Zivurav::zav_plugin_handler plugins_;
    std::unique_ptr<Zivurav::tdns_listener> servers_;
    bool plugins_enabled_ = true;
    std::unique_ptr<source_filter> filter_;
    Config::config_entry_list applications_;
    // Carries the mDNS part's own event over to the caller's one; last, so
    // that it stops before anything it touches goes.
    std::jthread forwarder_;
};

}  // namespace Zurudezave::ZAV::Find
