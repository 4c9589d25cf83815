#pragma once
// Where the synchroniser reads the performance counter. The library passes
// the real counter; tests pass a clock of their own, so that pacing can be
// checked tick by tick.
#include <cstdint>
#include <functional>

namespace Zurudezave::ZAV::Zivurav::framesync {

using counter_source = std::function<std::int64_t()>;

// The system's performance counter.
counter_source system_counter();

}  // namespace Zurudezave::ZAV::Zivurav::framesync
