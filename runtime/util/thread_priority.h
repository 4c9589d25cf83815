#pragma once
// Thread priority on the system's -100 (idle) to 100 (time critical) scale.
#include "platform/thread/thread_priority.h"

namespace Zurudezave::ZAV::Zivurav {

// Sets the calling thread's priority for the level; a refusal is ignored.
void set_thread_priority_level(int level);

// The priority class a level stands for: -75 or less idle, to -50 lowest, to
// -25 below normal, -24 to 24 normal, from 25 above normal, from 50 highest,
// 75 or more time critical.
platform::thread_priority thread_priority_for_level(int level);

}  // namespace Zurudezave::ZAV::Zivurav
