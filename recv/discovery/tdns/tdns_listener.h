#pragma once
// The sources of every configured discovery server ("zav.networks.discovery"),
// merged, filtered by the owner's groups and sorted by name. Listeners of one
// library share one connection per server.
#include "runtime/config/configuration.h"
#include "runtime/shared/srw_lock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class tdns_listener {
public:
    class tdns_instance;
    struct source_record {
        const char* name;
        const char* address;  // "address:port", IPv6 with "%scope" when it has one
    };

    // The groups value that takes every source.
    static const char* all_groups() { return reinterpret_cast<const char*>(UINTPTR_MAX); }

    // config: empty makes an empty one, so only the process-wide layers apply.
    // groups: names split as server lists are; null or empty reads
    // "zav.groups.recv"; no group at all means "public". server_list, when
    // given and not empty, is used instead of "zav.networks.discovery".
    explicit tdns_listener(std::shared_ptr<Config::configuration> config = {}, const char* groups = nullptr,
                           const char* server_list = nullptr);
    ~tdns_listener();
    tdns_listener(const tdns_listener&) = delete;
    tdns_listener& operator=(const tdns_listener&) = delete;

    // The merged list. When it is not empty the listener's list lock stays
    // held and the records stay valid until release(); when it is empty the
    // count is 0, the result null and no lock is held.
    const source_record* get_sources(size_t* count);
    void release();

    const std::vector<std::shared_ptr<tdns_instance>>& instances() const { return instances_; }
    bool takes_all_groups() const { return all_groups_; }
    const std::vector<std::string>& groups() const { return groups_; }

private:
    std::vector<std::shared_ptr<tdns_instance>> instances_;
    bool all_groups_ = false;
    std::vector<std::string> groups_;
    srw_lock list_lock_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::vector<source_record> records_;
};

}  // namespace Zurudezave::ZAV::Zivurav
