#pragma once
// The finder's update event as callers see it: an auto-reset event on an
// eventfd, so that an application can wait on it with poll() and take it with
// read() (see zav_find.h).
#include "include/zav_find.h"

namespace Zurudezave::ZAV::Find {

class find_update_event {
public:
    // The descriptor is made at once; when the system refuses one, fd is -1
    // and set does nothing (waits on it then never see the event).
    find_update_event();
    ~find_update_event();
    find_update_event(const find_update_event&) = delete;
    find_update_event& operator=(const find_update_event&) = delete;

    // Any thread; sets pile up into one.
    void set();
    // True when it was set; it is clear afterwards.
    bool take();
    ZAV_find_update_event* handle() { return &record_; }

private:
    ZAV_find_update_event record_{-1};
};

}  // namespace Zurudezave::ZAV::Find
