#include "recv/discovery/tdns/tdns_listener.h"

#include "recv/discovery/tdns/server_endpoints.h"
#include "recv/discovery/tdns/tdns_instance.h"
#include "runtime/config/server_list.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <strings.h>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// "%s:%d" over the numeric address text; IPv6 keeps its "%scope" number.
std::string address_text(const tDNS::discovery_source& source)
{
    std::string text;
    if (source.address.is_v6()) {
        const asio::ip::address_v6 v6 = source.address.to_v6();
        text = asio::ip::address_v6(v6.to_bytes()).to_string();
        if (v6.scope_id() != 0) text += "%" + std::to_string(v6.scope_id());
    } else {
        text = source.address.to_string();
    }
    return text + ":" + std::to_string(source.port);
}

}  // namespace

tdns_listener::tdns_listener(std::shared_ptr<Config::configuration> config, const char* groups, const char* server_list)
{
    if (!config) config = std::make_shared<Config::configuration>();
    std::string servers = server_list ? server_list : "";
    if (servers.empty()) servers = Config::configuration::find(config.get(), "zav.networks.discovery").text;
    if (servers.empty()) return;
    for (const asio::ip::tcp::endpoint& endpoint : parse_server_list(servers))
        instances_.push_back(tdns_instance::acquire(endpoint));
    if (instances_.empty()) return;

    if (groups == all_groups()) {
        all_groups_ = true;
        return;
    }
    std::string text = groups ? groups : "";
    if (text.empty()) text = Config::configuration::find(config.get(), "zav.groups.recv").text;
    groups_ = Config::split_server_list(text.data(), text.size());
    if (groups_.empty()) groups_.emplace_back("public");
}

tdns_listener::~tdns_listener() = default;

const tdns_listener::source_record* tdns_listener::get_sources(size_t* count)
{
    if (count) *count = 0;
    if (instances_.empty()) return nullptr;
    list_lock_.lock();
    pairs_.clear();
    records_.clear();
    for (const std::shared_ptr<tdns_instance>& instance : instances_) {
        const tDNS::client::query& q = instance->query();
        std::shared_lock guard(q.source_lock());
        for (const tDNS::discovery_source& source : q.sources()) {
            bool take = all_groups_;
            for (size_t i = 0; !take && i < groups_.size(); ++i)
                for (const std::string& g : source.groups)
                    if (::strcasecmp(groups_[i].c_str(), g.c_str()) == 0) take = true;
            if (take) pairs_.emplace_back(source.name, address_text(source));
        }
    }
    // By name without case; ties ordered by bytes so that equal pairs meet.
    std::sort(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) {
        const int c = ::strcasecmp(a.first.c_str(), b.first.c_str());
        if (c != 0) return c < 0;
        return a < b;
    });
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    for (const auto& p : pairs_) records_.push_back({p.first.c_str(), p.second.c_str()});
    if (records_.empty()) {
        list_lock_.unlock();
        return nullptr;
    }
    if (count) *count = records_.size();
    return records_.data();
}

void tdns_listener::release()
{
    if (!instances_.empty()) list_lock_.unlock();
}

}  // namespace Zurudezave::ZAV::Zivurav
