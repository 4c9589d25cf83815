#include "runtime/log/debug_sink.h"

#include "platform/dynlib/dynamic_module.h"
#include "platform/dynlib/module_path.h"
#include "platform/registry/registry_store.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// The switch as the registry store holds it.
std::optional<uint32_t> read_enabled_from_store(debug_registry_hive h)
{
    namespace reg = platform::registry;
    const auto v = reg::store::from_environment().get_value(
        h == debug_registry_hive::current_user ? reg::hive::current_user : reg::hive::local_machine,
        "SOFTWARE\\ZAV\\Debug", "Enabled", reg::rrf_rt_dword);
    if (!v || v->data.size() != 4) return std::nullopt;
    return uint32_t(v->data[0]) | uint32_t(v->data[1]) << 8 | uint32_t(v->data[2]) << 16 |
           uint32_t(v->data[3]) << 24;
}

struct debug_state {
    std::once_flag once;
    std::atomic<debug_sink_function> sink{&debug_sink_no_op};
    std::mutex reader_lock;
    debug_registry_reader reader{&read_enabled_from_store};
};

debug_state& state()
{
    static debug_state s;
    return s;
}

}  // namespace

void debug_sink_no_op(const wchar_t*, const wchar_t*, ...) {}

void set_debug_registry_reader(debug_registry_reader reader)
{
    debug_state& s = state();
    std::lock_guard guard(s.reader_lock);
    s.reader = std::move(reader);
}

bool host_program_refuses_debug_sink(const std::string& host_program)
{
    const size_t separator = host_program.find_last_of("/\\");
    const std::string file = separator == std::string::npos ? host_program : host_program.substr(separator + 1);
    for (size_t i = 0; i + 3 <= file.size(); ++i)
        if (strncasecmp(file.c_str() + i, "JRX", 3) == 0) return true;
    return false;
}

debug_sink_function choose_debug_sink(const debug_registry_reader& read_enabled, const std::string& host_program,
                                      const std::string& library_directory)
{
    // The user's switch counts first; the machine's only when the user has none.
    std::optional<uint32_t> enabled;
    if (read_enabled) {
        enabled = read_enabled(debug_registry_hive::current_user);
        if (!enabled) enabled = read_enabled(debug_registry_hive::local_machine);
    }
    if (enabled && *enabled == 0) return &debug_sink_no_op;
    if (host_program_refuses_debug_sink(host_program)) return &debug_sink_no_op;

    // Only the library's own directory is searched (or, when it cannot be
    // had, the system's search), never the working directory. The module is
    // kept for the life of the process.
    const std::string path = library_directory + "Kelvo.Debug.x64.dll";
    const platform::module_handle module = platform::load_module(path.c_str());
    if (!module) return &debug_sink_no_op;
    auto* bound = reinterpret_cast<debug_sink_function>(platform::module_symbol(module, "debug_api_output"));
    return bound ? bound : &debug_sink_no_op;
}

void debug_output_init()
{
    debug_state& s = state();
    std::call_once(s.once, [&s] {
        debug_registry_reader reader;
        {
            std::lock_guard guard(s.reader_lock);
            reader = s.reader;
        }
        static const int inside_this_library = 0;
        s.sink.store(choose_debug_sink(reader, platform::main_program_path(),
                                       platform::module_directory(&inside_this_library)),
                     std::memory_order_release);
    });
}

debug_sink_function debug_sink()
{
    debug_output_init();
    return state().sink.load(std::memory_order_acquire);
}

void debug_output_multicast(const wchar_t* text)
{
    // The wide %s of the system's own format is %ls in this C library.
    debug_sink()(L"ZAVR", L"multicast is %ls", text);
}

void debug_output(const wchar_t* format)
{
    debug_sink()(L"ZAVR", format);
}

}  // namespace Zurudezave::ZAV::Zivurav
