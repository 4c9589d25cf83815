#pragma once
// The process-wide switches that turn on parallel coding for every context set
// up afterwards: named semaphores that another process creates. Only their
// existence counts; we open them without creating them and close them at once.
namespace vantrel {

inline constexpr const char* parallel_decode_switch = "TVX.Vantrel.Parallel.Decode";
inline constexpr const char* parallel_encode_switch = "TVX.Vantrel.Parallel.Encode";

// Whether the named switch exists now.
bool switch_is_on(const char* name);

}  // namespace vantrel
