#pragma once
// The base of every mDNS listener. Constructing one takes a reference on the
// library's single mDNS engine (the first listener creates it), destroying
// one gives the reference back (the last one stops it). A derived class
// registers itself at the end of its constructor and unregisters at the
// start of its destructor, so that the engine never calls a half-built or
// half-destroyed listener.
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {
class mdns_message;
}

namespace Zurudezave::ZAV::Utilities::mDNS {

class mDNS_interface_desc {
public:
    mDNS_interface_desc();
    virtual ~mDNS_interface_desc();
    mDNS_interface_desc(const mDNS_interface_desc&) = delete;
    mDNS_interface_desc& operator=(const mDNS_interface_desc&) = delete;

    // Null for an idle tick, else a received, cached or interfaces-changed
    // message, valid only during the call. Returns the milliseconds after
    // which the listener wants to be called again.
    virtual uint32_t on_message(const Zivurav::mdns_message* m);

protected:
    void register_listener();
    void unregister_listener();
};

}  // namespace Zurudezave::ZAV::Utilities::mDNS
