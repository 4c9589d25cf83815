/*
 * Checks how a debug sink is chosen from a registry switch, the host program's name and the
 * directory of the library, and that the process-wide sink is set up once. The outcome is observed
 * from outside: the returned function is compared with the no-op, the dynamic loader is asked
 * whether the library is in the process, and the library reports the last message it got. The
 * cases use separate directories, so that a library loaded for one cannot disturb the check that
 * another was kept out.
 */
#include "runtime/log/debug_sink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

const std::string sink_dir = ZAV_TEST_SINK_DIR;
const std::string bound_dir = sink_dir + "bound/";      // has debug_api_output
const std::string unbound_dir = sink_dir + "unbound/";  // loads, lacks the export
const std::string refused_dir = sink_dir + "refused/";  // no test case may load it

bool loaded(const std::string& dir)
{
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking does
    // not load it.
    void* m = dlopen((dir + "libKelvo.Debug.x64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (m) dlclose(m);  // drops only the reference taken here
    return m != nullptr;
}

std::wstring last_message(const std::string& dir)
{
    void* m = dlopen((dir + "libKelvo.Debug.x64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!m) return L"<not loaded>";
    auto* last = reinterpret_cast<const wchar_t* (*)()>(dlsym(m, "zav_test_sink_last"));
    // Copied before dlclose, because the pointer refers to text that the library owns.
    std::wstring text = last ? last() : L"<no getter>";
    dlclose(m);
    return text;
}

// The switch as the registry holds it: the value under each hive, when any.
debug_registry_reader registry(std::map<debug_registry_hive, uint32_t> values)
{
    // The map is captured by value, so the reader outlives the argument. A missing hive gives
    // nullopt, which is not the same as a stored 0.
    return [values](debug_registry_hive hive) -> std::optional<uint32_t> {
        auto it = values.find(hive);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

constexpr auto user = debug_registry_hive::current_user;
constexpr auto machine = debug_registry_hive::local_machine;
const std::string host = "/opt/zav/bin/Testing.ZAV.Latency";

}  // namespace

TEST(debug_sink, the_switch_and_the_host_name_keep_the_library_out)
{
    struct row {
        const char* what;
        debug_registry_reader reader;
        std::string host_program;
    };
    // The user's value decides before the machine's, so its 0 wins over the 1. The name check
    // ignores case and refuses even where the switch says 1.
    const row rows[] = {
        {"0 for the user, 1 for the machine", registry({{user, 0}, {machine, 1}}), host},
        {"0 for the machine alone", registry({{machine, 0}}), host},
        {"jrx in the host name", registry({}), "/usr/local/bin/viewer-jrx"},
        {"JRX in the host name", registry({{user, 1}}), "/usr/local/bin/JRXplayer"},
        {"JRX after a backslash", registry({}), "C:\\apps\\Jrx.exe"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(choose_debug_sink(r.reader, r.host_program, refused_dir), &debug_sink_no_op) << r.what;
        // The no-op alone would not prove this: it is also the result when a library was loaded
        // but lacks the export.
        EXPECT_FALSE(loaded(refused_dir)) << r.what;
    }
}

TEST(debug_sink, is_bound_when_the_switch_allows_it_and_the_library_is_there)
{
    struct row {
        const char* what;
        debug_registry_reader reader;
        std::string host_program;
    };
    const row rows[] = {
        {"absent from both hives", registry({}), host},
        {"no registry reader at all", debug_registry_reader(), host},
        {"1 for the user decides over 0 for the machine", registry({{user, 1}, {machine, 0}}), host},
        {"any value other than 0", registry({{machine, 7}}), host},
        {"JRX only in a directory name", registry({}), "/opt/JRX/bin/viewer"},
        {"no host name", registry({}), ""},
    };
    for (const row& r : rows) {
        const debug_sink_function sink = choose_debug_sink(r.reader, r.host_program, bound_dir);
        ASSERT_NE(sink, &debug_sink_no_op) << r.what;
        sink(L"ZAVR", L"%ls %d", L"sent", 42);
        EXPECT_EQ(last_message(bound_dir), L"ZAVR: sent 42") << r.what;
    }
}

TEST(debug_sink, a_library_without_the_export_or_no_library_leaves_the_no_op)
{
    EXPECT_EQ(choose_debug_sink(registry({}), host, unbound_dir), &debug_sink_no_op);
    EXPECT_TRUE(loaded(unbound_dir));  // it was looked for and loaded, then left unused
    EXPECT_EQ(choose_debug_sink(registry({}), host, sink_dir + "missing/"), &debug_sink_no_op);
}

TEST(debug_sink, the_process_sink_is_set_up_once_for_every_thread)
{
    std::atomic<int> reads{0};
    set_debug_registry_reader([&](debug_registry_hive) -> std::optional<uint32_t> {
        ++reads;
        return std::nullopt;
    });
    std::vector<std::thread> senders;
    // Sized before the threads start, so that each one writes its own element and needs no lock.
    std::vector<debug_sink_function> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        senders.emplace_back([&, i] {
            debug_output(L"connected to %ls on port %d", L"source", 5960);
            debug_output_multicast(L"on");
            debug_output(L"receiver started");
            seen[i] = debug_sink();
        });
    for (std::thread& t : senders) t.join();
    // Both hives were asked, once; no library lies beside this test program.
    EXPECT_EQ(reads.load(), 2);
    for (debug_sink_function s : seen) EXPECT_EQ(s, &debug_sink_no_op);
    // The reader refers to the local counter, so it is taken out before this test returns.
    set_debug_registry_reader({});
    // Another init after the set-up asks no hive again, so the count stays at 2.
    debug_output_init();
    EXPECT_EQ(reads.load(), 2);
}
