/*
 * Checks the narrow log functions against a replaceable sink: the "[tag] text" shape with a single
 * line feed, no formatting work without a sink, and security lines that fall back to standard
 * error. The sink is process-wide state, so each test installs or clears it before it logs.
 */
#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

struct captured_sink {
    std::vector<std::string> lines;
    captured_sink()
    {
        set_log_sink([this](const char* line) { lines.emplace_back(line); });
    }
    // The installed callback holds this, so it is taken out before the lines it appends to are
    // destroyed.
    ~captured_sink() { set_log_sink({}); }
};

}  // namespace

TEST(log_printf, ends_every_line_with_exactly_one_line_feed)
{
    captured_sink sink;
    // Both trailing CR LF pairs are dropped before the one line feed is added, so no \r is left in
    // the result.
    log_printf("ZAVR", "two breaks\r\n\r\n");
    log_printf("ZAVR", "none");
    log_printf("THREAD", "ID=%d Name=%s", 7, "zav:io");
    log_printf("T", "%s", "");
    ASSERT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[0], "[ZAVR] two breaks\n");
    EXPECT_EQ(sink.lines[1], "[ZAVR] none\n");
    EXPECT_EQ(sink.lines[2], "[THREAD] ID=7 Name=zav:io\n");
    EXPECT_EQ(sink.lines[3], "[T] \n");
}

TEST(log_printf, without_a_sink_formats_nothing)
{
    set_log_sink({});
    // A %n would write through the pointer if anything were formatted.
    int written = -1;
    log_printf("ZAVR", "abc%n", &written);
    EXPECT_EQ(written, -1);
}

TEST(log_security_printf, goes_to_the_sink_or_else_to_standard_error)
{
    {
        captured_sink sink;
        testing::internal::CaptureStderr();
        log_security_printf("CONFIG", "ignored: %s", "writable by all users");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0], "[CONFIG] ignored: writable by all users\n");
    }
    set_log_sink({});
    testing::internal::CaptureStderr();
    log_security_printf("CONFIG", "ignored: %s", "writable by its group");
    log_printf("CONFIG", "an ordinary line stays silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[CONFIG] ignored: writable by its group\n");
}
