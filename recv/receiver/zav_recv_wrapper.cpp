/*
 * Keeps one receiver instance connected to its source, through either a native client or a
 * receiver made by a plugin. The constructor tries both at once; if neither works, it may start a
 * configured application and leaves a retry thread running until an attempt succeeds or the
 * destructor stops it. Both attempts drop the current connection before making a new one, so the
 * native and the plugin connection are not held together. The retry thread holds lock_ exclusively
 * while it attempts, and senders hold it shared, so a connection cannot vanish during a send.
 * Until one exists, sending returns false.
 */
#include "recv/receiver/zav_recv_wrapper.h"

#include "recv/receiver/source_application.h"
#include "recv/receiver/source_finder.h"
#include "recv/receiver/split_host_port.h"
#include "runtime/config/configuration.h"
#include "runtime/log/log.h"
#include "runtime/url/parser.h"
#include "runtime/util/thread_priority.h"

#include <strings.h>

#include <cstdio>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {
std::string text_or_empty(const char* t) { return t ? t : ""; }
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

zav_recv_wrapper::zav_recv_wrapper(const ::ZAV_recv_create_settings& settings, const failover_record* failover,
                                   source_finder* finder, std::shared_ptr<logger> log)
    : client_callback(settings.callbacks, settings.receiver_name, std::move(log)),
      finder_(finder),
      receiver_name_(text_or_empty(settings.receiver_name)),
      source_name_(text_or_empty(settings.source_name)),
      source_address_(text_or_empty(settings.source_address)),
      option_(settings.option)
{
    const Config::config_entry_list& apps = Config::configuration::find_array(nullptr, "zav.networks.apps");
    applications_.assign(apps.begin(), apps.end());
    if (!applications_.empty()) {
        const std::string machine = Config::configuration::machine_name(nullptr);
        for (auto& entry : applications_) {
            auto name = entry.find("name");
            // Changes only this instance's copy of the list. On machine "HOST" an entry named
            // "Player" becomes "HOST (Player)"; entries without a name stay as they are.
            if (name != entry.end() && !name->second.empty()) name->second = machine + " (" + name->second + ")";
        }
    }
    if (failover) {
        failover_name_ = failover->name;
        failover_address_ = failover->address;
        failover_depth_ = failover->depth;
    }
    // Nobody else sees the instance yet, so the lock is not needed here.
    if (try_native() || try_plugin()) return;
    // Must come before the thread starts: it changes source_name_ and source_address_ without the
    // lock, and the retries read both.
    start_source_application();
    retry_thread_.start(receiver_thread::min_stack_bytes, [this] { retry_loop(); });
}

zav_recv_wrapper::~zav_recv_wrapper()
{
    // Still true after the loop has ended by itself, so a finished thread is joined too. Joining
    // comes first because the thread could otherwise install a connection during the teardown
    // below.
    if (retry_thread_.joinable()) {
        // Set before the event, so that the woken loop sees it and stops instead of trying a
        // plugin.
        stop_flag_ = true;
        wake_event_.set();
        retry_thread_.join();
    }
    // The client was given this object as its callbacks, so it is ended here, while the wrapper's
    // members still exist.
    native_.reset();
    if (plugin_) {
        if (auto* recv = plugins_.get_recv()) recv->destroy(plugin_);
        plugin_ = nullptr;
    }
}

bool zav_recv_wrapper::has_native_connection()
{
    std::shared_lock lock(lock_);
    return native_ != nullptr;
}

// The caller holds lock_ exclusively, or is the constructor's thread before the instance is
// shared. A plugin's receiver goes back to the interface that created it.
void zav_recv_wrapper::drop_current()
{
    if (plugin_) {
        if (auto* recv = plugins_.get_recv()) recv->destroy(plugin_);
        plugin_ = nullptr;
    }
    native_.reset();
}

// Returns true once a native client is made. A false return leaves any current connection as it
// was, since drop_current runs only after the decision to connect. Locking is as for drop_current.
bool zav_recv_wrapper::try_native()
{
    const bool zav_url = starts_with(source_address_, "zav://");
    // Another scheme, or a drive path such as "C:\clip", is not for the native client and is left
    // to try_plugin.
    if (!zav_url && (source_address_.find("://") != std::string::npos ||
                     source_address_.find(":\\") != std::string::npos))
        return false;
    uint32_t ipv4 = 0, local_bind = 0, found_ipv4 = 0;
    uint16_t port = 0;
    int found_port = -1;
    bool connect = false;
    auto lookup = [&] {
        const bool found =
            find_source_address(finder_, source_name_, source_address_, local_bind, found_ipv4, found_port);
        ipv4 = found_ipv4;
        return found;
    };
    if (!source_name_.empty()) {
        // With a name, a host and port is enough if the port reaches first_direct_port; ipv4 is
        // then passed as 0 and the client gets the address as text. A lower port, or text that
        // does not split, goes to the lookup instead.
        if (zav_url) connect = true;
        else if (split_host_port(source_address_, ipv4, port) && port >= first_direct_port) connect = true, ipv4 = 0;
        else connect = lookup();
    } else if (zav_url) {
        lookup();
        connect = lookup();
    } else if (split_host_port(source_address_, ipv4, port)) {
        // An address alone is where the source is: it is connected to as
        // given. Its name is taken from what discovery already knows, but a
        // receiver told where its source is never starts the search itself,
        // so that it asks the network nothing.
        if (finder_ && finder_->started()) lookup();
        connect = true;
    } else {
        connect = lookup();
    }
    if (!connect) return false;
    drop_current();
    const failover_record record{failover_depth_, failover_name_, failover_address_};
    // The failover record is passed only for a depth of 0 or more; a negative depth means there is
    // none.
    native_ = std::make_unique<zivurav_client>(source_name_.c_str(), source_address_.c_str(), ipv4,
                                               static_cast<::ZAV_recv_callbacks*>(this), finder_,
                                               receiver_name_.c_str(), failover_depth_ >= 0 ? &record : nullptr,
                                               option_, callback_logger_);
    if (!receiver_name_.empty())
        log_printf("ZAVR", "native receiver created successfully for %s", receiver_name_.c_str());
    return true;
}

// Needs both plugin interfaces, and matches by name only. Locking is as for drop_current.
bool zav_recv_wrapper::try_plugin()
{
    auto* find = plugins_.get_find();
    auto* recv = plugins_.get_recv();
    if (!find || !recv) return false;
    uint32_t count = 0;
    const auto* sources = find->get_sources(&count);
    bool matched = false;
    if (sources) {
        for (uint32_t i = 0; i < count && !matched; ++i) {
            // Case is ignored, so "host (cam)" finds "HOST (Cam)". The plugin's own spelling and
            // address then replace the stored ones.
            if (sources[i].name && strcasecmp(sources[i].name, source_name_.c_str()) == 0) {
                source_name_ = sources[i].name;
                source_address_ = text_or_empty(sources[i].address);
                matched = true;
            }
        }
        // The matched strings have been copied by now, so nothing points into the list once it is
        // released.
        find->release_sources();
    }
    if (!matched) return false;
    drop_current();
    // Plugins see the receiver's callbacks as the opaque object it is.
    ZAV_recv_create_settings settings{
        source_name_.c_str(), source_address_.c_str(),
        reinterpret_cast<Zivurav::ZAV_recv_callbacks*>(static_cast<::ZAV_recv_callbacks*>(this)), option_, nullptr};
    plugin_receiver* created = nullptr;
    if (!recv->create(&created, &settings) || !created) return false;
    plugin_ = created;
    if (!receiver_name_.empty())
        log_printf("ZAVR", "plugin receiver created successfully for %s", receiver_name_.c_str());
    return true;
}

// Takes the application's name from source_name_ or, when that is empty, from the path of a
// "zav-app:" address. Without a name or a matching entry it returns and changes nothing.
void zav_recv_wrapper::start_source_application()
{
    std::string name = source_name_;
    if (name.empty() && starts_with(source_address_, "zav-app:")) {
        Plugins::Lib::URL::parser url(source_address_);
        if (url.try_parse()) name = url.path;
    }
    if (name.empty()) return;
    const auto* app = find_application(applications_, name);
    if (!app) return;
    auto path = app->find("path");
    if (path != app->end() && !path->second.empty()) {
        auto args = app->find("args");
        const std::string arguments = args != app->end() ? args->second : std::string();
        // Path and arguments are stored protected, so only the entry's name
        // is logged.
        log_printf("ZAVR", "starting the configured application %s", name.c_str());
        // The qualifier is needed: the member function of the same name hides the free one.
        Zivurav::start_source_application(path->second, arguments);
    }
    if (source_name_.empty()) source_name_ = name;
    // The later attempts then work from the name alone. This also happens for an entry without a
    // path, where nothing was started.
    source_address_.clear();
}

void zav_recv_wrapper::retry_loop()
{
    set_thread_priority_level(-100);
    {
        // One attempt before any waiting, plugins first. Returning here is fine without
        // remove_listener, as the listener is not yet added.
        std::unique_lock lock(lock_);
        if (try_plugin() || try_native()) return;
    }
    auto* find = plugins_.get_find();
    if (find) find->add_listener(this);
    while (!stop_flag_) {
        const bool woken = wake_event_.wait_for(std::chrono::milliseconds(retry_interval_ms));
        // The destructor sets the same event, so the flag is checked before a wake-up is taken for
        // a plugin change.
        if (stop_flag_) break;
        std::unique_lock lock(lock_);
        // A wake-up means the plugin sources changed, so only plugins are tried; a timeout after
        // retry_interval_ms tries only the native way.
        if (woken ? try_plugin() : try_native()) break;
    }
    // Reached on success and on stop alike. The destructor's join waits for this, so the listener
    // is removed before the object goes.
    if (find) find->remove_listener(this);
}

// Only signals, so the plugin's calling thread neither takes lock_ nor creates a connection.
void zav_recv_wrapper::changed() { wake_event_.set(); }

// The result is the native client's own; for a plugin it is true whatever control did.
bool zav_recv_wrapper::send(const char* text, int64_t timecode)
{
    std::shared_lock lock(lock_);
    if (native_) return native_->post_outgoing(text, timecode, false);
    if (plugin_) {
        plugin_->control(text, &timecode);
        return true;
    }
    return false;
}

bool zav_recv_wrapper::enable(bool video, bool audio, bool metadata)
{
    if (!receiver_name_.empty())
        log_printf("ZAVR", "changing stream states for %s [video:%d audio:%d text:%d]", receiver_name_.c_str(),
                   video ? 1 : 0, audio ? 1 : 0, metadata ? 1 : 0);
    // Ample room: with all three flags false, the longest case, the text has 105 characters.
    char text[512];
    std::snprintf(text, sizeof text,
                  "<zav_enabled_streams video=\"%s\" audio=\"%s\" text=\"%s\" kvq_skip_block=\"true\" "
                  "kvq_short_dc=\"true\"/>",
                  video ? "true" : "false", audio ? "true" : "false", metadata ? "true" : "false");
    std::shared_lock lock(lock_);
    if (native_) return native_->post_outgoing(text, 0, false);
    if (plugin_) {
        plugin_->control(text, nullptr);
        return true;
    }
    return false;
}

// Posts the text to the native client as well as passing it on to the base class. The inner block
// releases lock_ first, so the base class's handling runs without it.
void zav_recv_wrapper::xml(const char* text)
{
    {
        std::shared_lock lock(lock_);
        if (native_) native_->post_outgoing(text, 0, true);
    }
    client_callback::xml(text);
}

}  // namespace Zurudezave::ZAV::Zivurav
