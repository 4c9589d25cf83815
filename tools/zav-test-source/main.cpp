// zav-test-source: a ZAV source for tests and demos. Sends H.264 video from a
// generator to the receiver that connects, until stopped by a signal.
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/test_source.h"

#include <csignal>
#include <cstdio>

using namespace Zurudezave::ZAV::TestSource;

int main(int argc, char** argv)
{
    const command_line c = read_command_line(argc, argv);
    if (c.help) {
        std::fputs(usage_text(argv[0]).c_str(), stdout);
        return 0;
    }
    if (!c.error.empty()) {
        std::fprintf(stderr, "%s: %s (see --help)\n", argv[0], c.error.c_str());
        return 2;
    }
    // The signals are waited for here; blocked before the worker starts, so
    // that it never takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    std::unique_ptr<source> s = source::start(c.settings, &error);
    if (!s) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&signals, &signal);
    if (c.settings.log) std::fprintf(stderr, "[%s] stopping on signal %d\n", c.settings.name.c_str(), signal);
    s->stop();
    return 0;
}
