#pragma once
// Per-thread start-up of the media platform and of COM. Every media-transform
// codec constructs both as its first members, on the constructing thread;
// neither is ever undone. A failed start-up leaves the thread's flag clear,
// so the next construction on that thread tries again.
#include "codec/codecs/mediafoundation/mediafoundation_dynamic_loading.h"

namespace Zurudezave::ZAV::Codecs::details {

class mf_initialize {
public:
    // Loads the entry points once per process, then starts the platform on
    // this thread unless it already is (or the platform is not available).
    mf_initialize();
    const mediafoundation_dynamic_loading& entry_points() const { return *table_; }

private:
    const mediafoundation_dynamic_loading* table_;
};

class com_initialize {
public:
    // Joins this thread to the multithreaded apartment unless it already did.
    com_initialize();
};

// Whether the calling thread has been started (for tests and diagnostics).
bool mf_started_on_this_thread();
bool com_initialized_on_this_thread();

}  // namespace Zurudezave::ZAV::Codecs::details
