// Testing.ZAV.Latency: the latency tester's dialog in a GTK window, or
// without a display driven by a script. Every results-list line is also
// written to standard output as it is added.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialog/gtk_window.h"
#include "app/dialog/headless_script.h"
#include "app/dialog/headless_window.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/tester_automation.h"
#include "app/tester/tester_ui.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

namespace {

const char usage[] =
    "Usage: Testing.ZAV.Latency [options]\n"
    "  (no options)              the tester's window on the display\n"
    "  --headless --script FILE  no window: run the dialog from a script (commands below)\n"
    "  --headless                no window and no script: run until an automated test ends\n"
    "  --fake-clock              with --headless: the dialog's and the tests' clock moves\n"
    "                            only when the script waits, so long tests take no time\n"
    "  --source NAME             select the source listed as NAME (or containing it) as soon\n"
    "                            as it is found, and connect\n"
    "  --source-address HOST:PORT  connect to that address without searching\n"
    "  --run-latency-test SECONDS  once connected, run a latency test that long, save its\n"
    "                            results and close; prints where the CSV files went\n"
    "  --folder DIR              where --run-latency-test saves (default: current directory)\n"
    "  --help                    this text\n"
    "Exit code 0 when everything asked for was done; otherwise a message says what failed.\n\n";

int bad_usage(const char* why) {
    std::fprintf(stderr, "Testing.ZAV.Latency: %s (see --help)\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The intra codec the decode thread finds through the codec factory: the
    // receive library keeps its own, out of reach of this program.
    (void)vantrel::init_intra_decoding();
    bool headless = false, fake_clock = false;
    std::string script_path;
    latency_app::automation_options automation;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string seconds;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::fputs(zav_dialog::script_help(), stdout);
            return 0;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--fake-clock") {
            fake_clock = true;
        } else if (arg == "--script") {
            if (!value(script_path)) return bad_usage("--script needs a file");
        } else if (arg == "--source") {
            if (!value(automation.source)) return bad_usage("--source needs a name");
        } else if (arg == "--source-address") {
            if (!value(automation.source_address)) return bad_usage("--source-address needs HOST:PORT");
        } else if (arg == "--folder") {
            if (!value(automation.folder)) return bad_usage("--folder needs a folder");
        } else if (arg == "--run-latency-test") {
            char* end = nullptr;
            if (!value(seconds)) return bad_usage("--run-latency-test needs a number of seconds");
            const long n = std::strtol(seconds.c_str(), &end, 10);
            if (*end || n < 0 || n > 24 * 3600) return bad_usage("--run-latency-test takes 0 to 86400 seconds");
            automation.run_seconds = static_cast<int>(n);
        } else {
            return bad_usage(("unknown option " + arg).c_str());
        }
    }
    if (!script_path.empty() && !headless) return bad_usage("--script needs --headless");
    if (fake_clock && !headless) return bad_usage("--fake-clock needs --headless");

    if (headless) {
        std::vector<zav_dialog::script_command> commands;
        if (!script_path.empty()) {
            std::ifstream file(script_path, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "Testing.ZAV.Latency: cannot read the script %s\n", script_path.c_str());
                return 2;
            }
            std::ostringstream text;
            text << file.rdbuf();
            std::string error;
            if (!zav_dialog::parse_script(text.str(), commands, error)) {
                std::fprintf(stderr, "Testing.ZAV.Latency: %s: %s\n", script_path.c_str(), error.c_str());
                return 2;
            }
        }
        if (fake_clock) latency_app::set_monotonic_clock(&zav_dialog::headless_fake_clock_ns);
        latency_app::tester_ui ui;
        latency_app::tester_automation driver(ui, automation, stdout, stderr);
        int rc = 0;
        {
            zav_dialog::headless_window window(latency_app::tester_dialog(), {fake_clock});
            window.echo_list_lines(stdout);
            window.open(driver);
            if (!script_path.empty()) rc = zav_dialog::run_script(window, commands, stderr);
            else window.run_until_ended(-1);
            window.close();
        }
        latency_app::set_monotonic_clock(nullptr);
        return rc != 0 ? rc : driver.exit_code();
    }

    if (!zav_dialog::gtk_backend_init(&argc, &argv)) {
        std::fprintf(stderr,
                     "Testing.ZAV.Latency: cannot open a display (is DISPLAY set?); "
                     "without one use --headless --script FILE, or run under Xvfb\n");
        return 2;
    }
    latency_app::tester_ui ui;
    latency_app::tester_automation driver(ui, automation, stdout, stderr);
    zav_dialog::gtk_window window(latency_app::tester_dialog());
    window.echo_list_lines(stdout);
    window.run(driver);
    return driver.exit_code();
}
