#pragma once
// The library's hold on the socket library: one process-wide instance that
// starts it when the first holder comes and cleans it up when the last goes.
#include <memory>

namespace Zurudezave::ZAV::Plugins::Lib::network::details {

class init_network {
public:
    // Start-up (version 2.2) and clean-up; their results are not checked, as
    // a failed start shows in the socket calls that follow.
    init_network();
    ~init_network();
    init_network(const init_network&) = delete;
    init_network& operator=(const init_network&) = delete;

    // The live instance, or a new one when none is alive. Keep the reference
    // for as long as sockets are needed. Any thread may call it.
    static std::shared_ptr<init_network> acquire();
};

// Builds the process-wide registry; the load-time set-up calls it first.
void init_network_registry();

}  // namespace Zurudezave::ZAV::Plugins::Lib::network::details
