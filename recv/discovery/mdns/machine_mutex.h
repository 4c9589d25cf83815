#pragma once
// A machine-wide mutex taken with a bounded wait: a name claim (a lock on a
// file in the name directory, removed when given up), so that every process
// of the machine that uses the same name is serialised and a crashed holder
// releases it.
#include "platform/names/name_claim.h"

#include <string>

namespace Zurudezave::ZAV::Zivurav {

class machine_mutex {
public:
    explicit machine_mutex(std::string name) : name_(std::move(name)) {}
    machine_mutex(const machine_mutex&) = delete;
    machine_mutex& operator=(const machine_mutex&) = delete;

    // True when the mutex was obtained within the wait; the caller then
    // calls unlock. On false nothing is held.
    bool lock_for(unsigned milliseconds);
    void unlock();

private:
    std::string name_;
    platform::name_claim held_;
};

// The two mutexes of the mDNS engine: around the network start-up and
// around each gateway probe.
machine_mutex& udp_send_mutex();
machine_mutex& udp_ping_mutex();

}  // namespace Zurudezave::ZAV::Zivurav
