#include "recv/discovery/tdns/tdns_instance.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {

struct tdns_registry {
    srw_lock lock;
    std::map<asio::ip::tcp::endpoint, std::weak_ptr<tdns_listener::tdns_instance>> instances;
};

tdns_registry& registry()
{
    static tdns_registry* const r = new tdns_registry;  // outlives every listener, also at exit
    return *r;
}

}  // namespace

tdns_listener::tdns_instance::tdns_instance(const asio::ip::tcp::endpoint& server, tDNS::client_timing timing)
    : server_(server), query_(std::make_unique<tDNS::client::query>())
{
    query_->set_notify([this] { notify_change(); });
    tDNS::client::query* q = query_.get();
    query_->set_client(std::make_unique<tDNS::client>(server, [q](const char* text) { q->on_text(text); }, timing));
}

tdns_listener::tdns_instance::~tdns_instance()
{
    // The client's thread is the only caller of the fan-out: stop it first.
    query_->reset_client();
    query_.reset();
}

void tdns_listener::tdns_instance::subscribe(subscriber* s)
{
    std::unique_lock guard(lock_);
    subscribers_.push_back(s);
}

void tdns_listener::tdns_instance::unsubscribe(subscriber* s)
{
    std::unique_lock guard(lock_);
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), s), subscribers_.end());
}

void tdns_listener::tdns_instance::notify_change()
{
    std::shared_lock guard(lock_);
    for (subscriber* s : subscribers_) s->on_change();
}

std::shared_ptr<tdns_listener::tdns_instance> tdns_listener::tdns_instance::acquire(const asio::ip::tcp::endpoint& server)
{
    tdns_registry& r = registry();
    std::unique_lock guard(r.lock);
    std::weak_ptr<tdns_instance>& slot = r.instances[server];
    if (std::shared_ptr<tdns_instance> live = slot.lock()) return live;
    auto created = std::make_shared<tdns_instance>(server);
    slot = created;
    return created;
}

}  // namespace Zurudezave::ZAV::Zivurav
