#pragma once
// Tells whether the machine's IPv4 addresses may have changed since it was
// last asked, without waiting. The production form listens on an rtnetlink
// socket; tests give their own.
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

class address_change_notifier {
public:
    virtual ~address_change_notifier() = default;
    // true when a change was reported (or reports were lost) since the last
    // call. Never blocks; safe from several threads at once.
    virtual bool changed() = 0;
};

// Subscribes to the kernel's IPv4 address and link reports of this network
// namespace. Null when the socket cannot be made; the caller then refreshes
// by age.
std::unique_ptr<address_change_notifier> make_rtnetlink_notifier();

}  // namespace Zurudezave::ZAV::Zivurav
