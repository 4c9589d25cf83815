#pragma once
// Runs the test source program as a user would, through the shell, and keeps
// what it printed on both streams with its exit code.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zav_source_test {

struct program_run {
    int status = -1;
    std::string out;
};

// prefix goes before the program: an environment, or a time limit.
inline program_run run_program(const std::string& args, const std::string& prefix = "")
{
    program_run r;
    const std::string command = prefix + " '" + ZAV_TEST_SOURCE_PROGRAM + "' " + args + " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

}  // namespace zav_source_test
