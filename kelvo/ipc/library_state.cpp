// What runs when the library loads and unloads, in this order: stale objects
// of killed processes are swept, the switch copies are read (the multi-queue
// receivers' first), the counters are made (the debug channel's pool with
// its class); the shutdown object is made last so that global_shutdown runs
// first at unload, before the pools and counters go, and the run ends then.
#include "kelvo/ipc/debug_switches.h"
#include "kelvo/ipc/object_counter.h"
#include "kelvo/ipc/process_run.h"
#include "kelvo/ipc/registries.h"

#include "platform/named/named_mapping.h"

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

struct sweep_at_load {
    sweep_at_load() { platform::named::sweep_stale(); }
} g_sweep;

const debug_switches g_multi_zivurav_switches =
    read_debug_switches(platform::registry::store::from_environment());
const debug_switches g_zivurav_switches = read_debug_switches(platform::registry::store::from_environment());

object_counter g_audio_counter(L"KC3::audio::message");
object_counter g_video_counter(L"KC3::video::message");
object_counter g_xml_counter(L"KC3::xml::message");

struct shutdown_at_unload {
    ~shutdown_at_unload()
    {
        global_shutdown();
        // Once nothing of this process is named in shared memory (at once
        // when everything was given back, else when the last holder lets
        // go), its run's marker goes.
        end_run_when_free();
    }
} g_shutdown;

}  // namespace

const debug_switches& zivurav_switches() { return g_zivurav_switches; }
const debug_switches& multi_zivurav_switches() { return g_multi_zivurav_switches; }
object_counter& audio_message_counter() { return g_audio_counter; }
object_counter& video_message_counter() { return g_video_counter; }
object_counter& xml_message_counter() { return g_xml_counter; }

}  // namespace Kelvo::Zuzuzerodured3::implementation
