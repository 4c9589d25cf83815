#pragma once
// The process-wide switches that turn on parallel coding for every context set
// up afterwards: named semaphores that another process creates. Only their
// existence counts; we open them without creating them and close them at once.
#include <string>

namespace vantrel {

inline constexpr const char* parallel_decode_switch = "TVX.Vantrel.Parallel.Decode";
inline constexpr const char* parallel_encode_switch = "TVX.Vantrel.Parallel.Encode";

// Whether the named switch exists now.
bool switch_is_on(const char* name);

// The switches a context looks for when it is set up.
struct parallel_switch_names {
    std::string decode;
    std::string encode;
};
// The two names above, unless set_parallel_switches has named others.
parallel_switch_names parallel_switches();
// Points this process's contexts at other names, or back at the two above
// when given nullptr. A test program uses names of its own, so that it
// neither follows nor touches the switches another process has made.
void set_parallel_switches(const parallel_switch_names* names);

}  // namespace vantrel
