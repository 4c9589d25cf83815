/*
 * Decides the priority of a receive thread from its task kind and the debug switches, and prepares
 * the thread when it starts. The decision functions only compute; apply_priority and
 * start_up_receive_thread act on the calling thread, so they must run on the receive thread
 * itself.
 */
#include "kelvo/ipc/receive_thread.h"

#include "kelvo/ipc/object_names.h"

#include "platform/thread/thread_name.h"
#include "platform/thread/thread_priority.h"

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cstdio>

namespace Kelvo::Zuzuzerodured3::implementation {

bool audio_critical(e_task_kind kind, const debug_switches& switches)
{
    // Combined audio and video counts as audio only while strict is off; pure audio always does.
    return kind == task_audio || (kind == task_audio_video && !switches.strict);
}

int priority_for_new_thread(int stored, e_task_kind kind, const debug_switches& switches)
{
    return switches.time_critical && audio_critical(kind, switches) ? priority_time_critical : stored;
}

bool registers_pro_audio(e_task_kind kind, const debug_switches& switches)
{
    return switches.use_mmcss && audio_critical(kind, switches);
}

void apply_priority(int p)
{
    using platform::thread_priority;
    // Values between the named levels fall to a neighbouring class: 5 is highest, -7 is lowest,
    // and -15 or less is idle.
    const thread_priority cls = p >= 15  ? thread_priority::time_critical
                                : p >= 2 ? thread_priority::highest
                                : p == 1 ? thread_priority::above_normal
                                : p == 0 ? thread_priority::normal
                                : p == -1 ? thread_priority::below_normal
                                : p > -15 ? thread_priority::lowest
                                          : thread_priority::idle;
    platform::set_current_thread_priority(cls);
}

void start_up_receive_thread(const std::wstring& name, int priority, bool pro_audio)
{
    // These modes live in a per-thread register, so setting them on the creating thread alone
    // wouldn't do. The first covers results, the second inputs.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    const std::string text = kernel_name(name) + " [KC3]";
    platform::name_thread(platform::current_thread_id(), text.c_str());
    // Pro audio overrides the given priority: 0 becomes 15.
    apply_priority(pro_audio ? priority_time_critical : priority);
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
