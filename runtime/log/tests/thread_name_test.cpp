/*
 * Checks that naming a thread logs the whole name while the kernel keeps a shortened one, and that
 * naming reports success even for an unknown thread or a null name. Names that take effect are set
 * on worker threads, so the test program's own thread keeps its name.
 */
#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

std::string kernel_name()
{
    // thread-self stands for the calling thread, so this must run on the thread whose name is
    // wanted.
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

TEST(set_thread_name, logs_the_whole_name_and_the_kernel_keeps_fifteen_bytes)
{
    std::vector<std::string> lines;
    set_log_sink([&](const char* line) { lines.emplace_back(line); });
    std::string expected_line, seen;
    std::thread worker([&] {
        EXPECT_TRUE(set_thread_name("zav:io worker number 3"));
        expected_line = "[THREAD] ID=" + std::to_string(gettid()) + " Name=zav:io worker number 3\n";
        seen = kernel_name();
    });
    worker.join();
    set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], expected_line);
    // The first 15 of the name's 22 bytes.
    EXPECT_EQ(seen, "zav:io worker n");
}

TEST(name_thread_for_debugger, never_fails_loudly)
{
    EXPECT_TRUE(name_thread_for_debugger(0x7fffffff, "gone"));
    EXPECT_TRUE(name_thread_for_debugger(0, nullptr));
    std::thread worker([] {
        EXPECT_TRUE(set_thread_name(nullptr));
        EXPECT_TRUE(name_thread_for_debugger(static_cast<unsigned long>(gettid()), "zav:named"));
        EXPECT_EQ(kernel_name(), "zav:named");
    });
    worker.join();
}
