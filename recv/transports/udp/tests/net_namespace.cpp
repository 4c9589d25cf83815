#include "recv/transports/udp/tests/net_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace zav_udp_test {

namespace {
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

std::string namespace_support()
{
    if (geteuid() != 0) return "needs root to make network namespaces";
    if (!run("ip -V")) return "needs the ip tool";
    net_namespace probe("zavprobe");
    if (!probe.ok()) return "cannot make a network namespace here";
    return {};
}

net_namespace::net_namespace(const std::string& base) : name_(base + std::to_string(getpid()))
{
    run("ip netns del " + name_);  // a leftover of a crashed run
    ok_ = run("ip netns add " + name_) && ip("link set lo up");
}

net_namespace::~net_namespace() { run("ip netns del " + name_); }

bool net_namespace::ip(const std::string& args) const { return run("ip -n " + name_ + " " + args); }

inside_namespace::inside_namespace(const net_namespace& ns)
{
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + ns.name()).c_str(), O_RDONLY | O_CLOEXEC);
    ok_ = original_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
}

inside_namespace::~inside_namespace()
{
    if (original_ >= 0) {
        (void)setns(original_, CLONE_NEWNET);
        close(original_);
    }
}

}  // namespace zav_udp_test
