#pragma once
// The optional outside debug sink.
//
// The export "debug_api_output" of "Kelvo.Debug.x64.dll", found beside this
// library, receives the receiver's "ZAVR" messages. It is bound once per
// process, on the first send; without it every send goes to a function that
// does nothing. The registry value "Enabled" under "SOFTWARE\ZAV\Debug" set to
// 0, or a host program whose file name holds "JRX" (any case), keeps it out.
//
// Formats are wide printf formats of this C library: a wide text is %ls, a
// narrow text %s.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace Zurudezave::ZAV::Zivurav {

using debug_sink_function = void (*)(const wchar_t* tag, const wchar_t* format, ...);

// The sink in place while no outside library is bound.
void debug_sink_no_op(const wchar_t* tag, const wchar_t* format, ...);

// Where the switch is read: HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE.
enum class debug_registry_hive { current_user, local_machine };

// Reads the DWORD (hive, "SOFTWARE\ZAV\Debug", "Enabled"); nothing when the
// value is absent, of another type or unreadable.
using debug_registry_reader = std::function<std::optional<uint32_t>(debug_registry_hive hive)>;

// Places the reader that debug_output_init uses in place of the registry
// store. Must happen before the first send to take effect.
void set_debug_registry_reader(debug_registry_reader reader);

// The set-up's decision for the given switch, host program path and
// directory of this library (ending in '/', or empty for the system's
// search): the bound export, or debug_sink_no_op.
debug_sink_function choose_debug_sink(const debug_registry_reader& read_enabled, const std::string& host_program,
                                      const std::string& library_directory);

// True when the host program's file name (after the last '/' or '\') holds
// "JRX" in any case.
bool host_program_refuses_debug_sink(const std::string& host_program);

// The one-time set-up of the process's sink; every sender runs it first, so
// the first one pays for it. Later calls do nothing.
void debug_output_init();

// The process's sink, after the one-time set-up.
debug_sink_function debug_sink();

// The three forwarders: each sends to the sink under the tag "ZAVR".
template <class A, class B>
void debug_output(const wchar_t* format, A first, B second)
{
    static_assert(std::is_scalar_v<A> && std::is_scalar_v<B>, "only numbers and pointers pass through a variadic call");
    debug_sink()(L"ZAVR", format, first, second);
}
void debug_output_multicast(const wchar_t* text);  // "multicast is <text>"
void debug_output(const wchar_t* format);

}  // namespace Zurudezave::ZAV::Zivurav
