#include "recv/runtime/io/init_network.h"

#include "platform/sockets/socket_startup.h"

#include <mutex>
#include <shared_mutex>

namespace Zurudezave::ZAV::Plugins::Lib::network::details {

namespace {

struct registry {
    std::shared_mutex lock;
    // Never keeps the instance alive; it only finds the live one.
    std::weak_ptr<init_network> current;
};

registry& the_registry()
{
    static registry r;
    return r;
}

}  // namespace

init_network::init_network() { (void)platform::sockets_startup(0x0202); }

init_network::~init_network() { (void)platform::sockets_cleanup(); }

std::shared_ptr<init_network> init_network::acquire()
{
    registry& r = the_registry();
    std::unique_lock guard(r.lock);
    // Fails once the last holder has let go, even while the block lingers.
    if (std::shared_ptr<init_network> live = r.current.lock()) return live;
    auto created = std::make_shared<init_network>();
    r.current = created;
    return created;
}

void init_network_registry() { (void)the_registry(); }

}  // namespace Zurudezave::ZAV::Plugins::Lib::network::details
