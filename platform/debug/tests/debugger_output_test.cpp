/*
 * Checks the status parser on literal texts, then the whole output path in forked children whose
 * standard error is a pipe. A child may ask its parent to trace it, so the same output call is
 * observed with and without a tracer. The piped text and the child's exit status together decide
 * the outcome.
 */
#include "platform/debug/debugger_output.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

TEST(debugger_attached, reads_the_tracer_from_the_status_text)
{
    struct row {
        const char* status;
        bool traced;
    };
    const row rows[] = {
        {"Name:\tx\nState:\tR\nTracerPid:\t0\nUid:\t0\n", false},
        {"Name:\tx\nTracerPid:\t4242\nUid:\t0\n", true},
        {"TracerPid:\t10\n", true},
        {"TracerPid:\t00\n", false},
        {"Name:\tTracerPid:\t7\nTracerPid:\t0\n", false},  // only a line's own key counts
        {"Name:\tx\n", false},
        {"", false},
    };
    for (const row& r : rows) EXPECT_EQ(platform::status_names_tracer(r.status), r.traced) << r.status;
}

namespace {

// Runs the output in a child, traced by this process when traced is set, and
// returns what the child wrote to standard error ("!" when tracing is refused).
std::string child_output(bool traced)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // Redirected before the trace request, so that the "!" marker also reaches the parent.
        dup2(pipe_fds[1], STDERR_FILENO);
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            (void)!write(STDERR_FILENO, "!", 1);
            _exit(0);
        }
        // Exit code 3 comes back to the caller as "child failed", which tells a wrong detection
        // apart from missing output.
        if (traced != platform::debugger_attached()) _exit(3);
        platform::debugger_output("frame hash mismatch\n");
        _exit(0);
    }
    // While the parent holds its own copy of the write end, read never reports the end of the
    // stream and the loop below would hang.
    close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child cannot block on a full pipe while the
    // parent waits for it.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return out;
}

}  // namespace

TEST(debugger_output, reaches_standard_error_only_under_a_debugger)
{
    EXPECT_EQ(child_output(false), "");
    const std::string traced = child_output(true);
    if (traced == "!") GTEST_SKIP() << "tracing is not permitted here";
    EXPECT_EQ(traced, "frame hash mismatch\n");
}
