#pragma once
// What every receive thread does when it starts: flush denormals to zero,
// name itself "<name> [KC3]" and take its priority, audio receivers as the
// registry switches say. Priorities are best effort: a refused one leaves the
// thread as it was.
#include "kelvo/ipc/debug_switches.h"

#include <string>

namespace Kelvo::Zuzuzerodured3 {

enum e_task_kind : int { task_general = 0, task_audio = 1, task_video = 2, task_audio_video = 3 };

namespace implementation {

// The system priorities the setters store: 15 time critical, 2 highest,
// 1 above normal, 0 normal, -1 below normal, -2 lowest, -15 idle.
inline constexpr int priority_time_critical = 15;

bool audio_critical(e_task_kind kind, const debug_switches& switches);
// The priority a new thread gets: time critical for audio-critical receivers
// under the switch, the stored one otherwise.
int priority_for_new_thread(int stored, e_task_kind kind, const debug_switches& switches);
// Whether the thread registers with the audio scheduler class, carried out
// here as the time-critical class where the system permits it.
bool registers_pro_audio(e_task_kind kind, const debug_switches& switches);

void apply_priority(int system_priority);
void start_up_receive_thread(const std::wstring& name, int priority, bool pro_audio);

}  // namespace implementation
}  // namespace Kelvo::Zuzuzerodured3
