// zav-test-source: a ZAV source for tests and demos. Sends H.264 or KVQ2 video from a
// generator or a capture of the X screen to the receiver that connects,
// until stopped by a signal; by default announces itself by mDNS, and
// registers with a discovery server when given one. With --screenshot,
// grabs the screen once into a file instead.
#include "tools/zav-test-source/command_line.h"
#include "tools/zav-test-source/discovery_registration.h"
#include "tools/zav-test-source/mdns_responder.h"
#include "tools/zav-test-source/screen_capture.h"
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
    if (!c.screenshot_file.empty()) {
        bgrx_picture picture;
        std::string error;
        if (!capture_once(c.settings.display, *read_capture_target(c.screenshot_target), picture,
                          std::chrono::milliseconds(c.screenshot_wait_ms), &error) ||
            !write_ppm(c.screenshot_file, picture, &error)) {
            std::fprintf(stderr, "%s: no screenshot: %s\n", argv[0], error.c_str());
            return 1;
        }
        if (c.settings.log)
            std::fprintf(stderr, "%s: %dx%d written to %s\n", argv[0], picture.width, picture.height,
                         c.screenshot_file.c_str());
        return 0;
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
    // Announcing is a help to receivers, not a condition of serving them: a
    // machine without multicast or an absent server only costs a log line.
    std::unique_ptr<mdns_responder> responder;
    mdns_responder_settings announce;
    announce.name = c.settings.name;
    announce.port = s->port();
    announce.interface_address = c.settings.bind_address;
    announce.log = c.settings.log;
    if (c.mdns) {
        responder = mdns_responder::start(announce, &error);
        if (!responder) std::fprintf(stderr, "%s: not announced by mDNS: %s\n", argv[0], error.c_str());
    }
    std::unique_ptr<discovery_registration> registration;
    if (!c.discovery.empty()) {
        discovery_registration_settings r;
        r.server = c.discovery;
        r.name = (announce.machine.empty() ? local_machine_name() : announce.machine) + " (" + c.settings.name + ")";
        r.port = s->port();
        if (c.settings.bind_address != "0.0.0.0") r.address = c.settings.bind_address;
        r.log = c.settings.log;
        registration = discovery_registration::start(r, &error);
        if (!registration) std::fprintf(stderr, "%s: not registered: %s\n", argv[0], error.c_str());
    }
    int signal = 0;
    sigwait(&signals, &signal);
    if (c.settings.log) std::fprintf(stderr, "[%s] stopping on signal %d\n", c.settings.name.c_str(), signal);
    if (registration) registration->stop();
    if (responder) responder->stop();
    s->stop();
    return 0;
}
