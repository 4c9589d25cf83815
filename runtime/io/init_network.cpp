#include "runtime/io/init_network.h"

#include "platform/sockets/socket_startup.h"
#include "runtime/shared/shared_instance.h"

namespace Zurudezave::ZAV::Plugins::Lib::network::details {

namespace {

Zivurav::shared_instance<init_network>& the_registry()
{
    static Zivurav::shared_instance<init_network> r;
    return r;
}

}  // namespace

init_network::init_network() { (void)platform::sockets_startup(0x0202); }

init_network::~init_network() { (void)platform::sockets_cleanup(); }

std::shared_ptr<init_network> init_network::acquire()
{
    return the_registry().acquire();
}

void init_network_registry() { (void)the_registry(); }

}  // namespace Zurudezave::ZAV::Plugins::Lib::network::details
