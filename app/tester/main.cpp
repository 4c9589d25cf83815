// Testing.ZAV.Latency: the latency tester's dialog in a GTK window, or
// without a display driven by a script. Every results-list line is also
// written to standard output as it is added.
#include <cerrno>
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
#include "app/tester/interrupt_watcher.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/tester_automation.h"
#include "app/tester/tester_ui.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "platform/env/x_display_text.h"

namespace {

// The flip count in this text rounds down: a 10 s test flips at 2, 4, 6 and 8 s, leaves out the
// one due at 10 s, and (10 - 1) / 2 gives those 4.
const char usage[] =
    "Usage: Testing.ZAV.Latency [options]\n"
    "  (no options)              the tester's window on the display\n"
    "  --headless --script FILE  no window: run the dialog from a script (commands below)\n"
    "  --headless --run-latency-test SECONDS --source NAME|--source-address HOST:PORT\n"
    "                            no window and no script: one automated test, then exit.\n"
    "                            With no window there is no swatch on any screen: the\n"
    "                            delays measure nothing of the screen-to-camera path,\n"
    "                            only the wait from each flip to the next arriving frame\n"
    "                            whose picture has the flip's colour (a source that always\n"
    "                            shows red gives \"Red detected in 26 ms\" on flips to red,\n"
    "                            and exit 0). It checks that receiving, decoding and colour\n"
    "                            detection work on the source's own pictures; the same\n"
    "                            holds for a latency test run by a script\n"
    "  --fake-clock              with --headless: the dialog's and the tests' clock moves\n"
    "                            only when the script waits, so long tests take no time\n"
    "  --source NAME             select the source listed as NAME (or containing it) as soon\n"
    "                            as it is found (waiting up to 30 s), and connect\n"
    "  --source-address HOST:PORT  connect to that address without searching (HOST an IPv4\n"
    "                            address or a name, PORT 1 to 65535): no source list is\n"
    "                            kept and nothing asks the network for sources; a --source\n"
    "                            NAME given with it only names the source\n"
    "  --run-latency-test SECONDS  once connected (waiting up to 30 s), run a latency test\n"
    "                            of 3 to 86400 s, save its results and close; prints where\n"
    "                            the CSV files went. The swatch flips every 2 s from the\n"
    "                            2nd second on and the test ends just before the flip due\n"
    "                            at its end: (SECONDS - 1) / 2 flips. Without a source in\n"
    "                            the window, waits up to 30 s for the user to choose one\n"
    "                            and press Connect\n"
    "  --folder DIR              where --run-latency-test saves (default: the current\n"
    "                            directory); made if missing, refused at once if unusable.\n"
    "                            When saving fails at the end all the same, the files go\n"
    "                            to the current directory or else the temporary folder\n"
    "  --help                    this text\n"
    "Exit codes: 0 everything asked for was done (for a latency test: video arrived, a\n"
    "flip was measured, the source was still connected at the end, the files went into\n"
    "the folder); 1 something failed while it ran (a source lost and not back by the\n"
    "end still has its results saved); 2 refused before anything started (options,\n"
    "test length, address, folder); 130 stopped by SIGINT (Ctrl-C), 143 by SIGTERM: a\n"
    "running test ends there, what it measured is saved as at its end and the message\n"
    "names the folder (nothing is saved when no video had arrived); without\n"
    "--run-latency-test the window closes as by its close box. A second signal ends the\n"
    "program at once. A message on standard error says what failed or stopped the run.\n\n"
    "Control identifiers for scripts (ID) and the notification codes of 'command':\n"
    "  1001 source list (combo box: select, dropdown, closeup; CBN_SELCHANGE 1,\n"
    "       CBN_DROPDOWN 7, CBN_CLOSEUP 8)\n"
    "  1002 Connect   1003 Disconnect   1005 Latency Test   1012 Keyframe Test\n"
    "  1006 Stop Test   1011 Save   1010 Clear (buttons: click; BN_CLICKED 0)\n"
    "  1009 results list (list box: select, expect-line; LBN_SELCHANGE 1)\n"
    "  1013 test length in minutes (edit: type)   1014 its up-down (updown)\n"
    "  1007 colour swatch (expect-swatch)   timers: 1004 source list, 1008 flips\n"
    "  2 the close box (command 2 0)\n\n";

// Prints the reason and hands back the refusal code, so that a caller can refuse and leave main in
// one return statement.
int bad_usage(const char* why) {
    std::fprintf(stderr, "Testing.ZAV.Latency: %s (see --help)\n", why);
    return latency_app::exit_refused;
}

}  // namespace

// Works in stages: read the options, check how they combine, then run the dialog headless or in
// GTK. The early stages return on the first problem, before a tester_ui exists. Both ways of
// running build the same chain, the ui, the driver around it, then a window and its interrupt
// watcher, and take the exit code from the driver once the window has finished.
int main(int argc, char** argv) {
    // Before anything starts, so that no stop request is lost.
    latency_app::take_interrupt_signals();
    // The intra codec the decode thread finds through the codec factory: the
    // receive library keeps its own, out of reach of this program.
    (void)vantrel::init_intra_decoding();
    bool headless = false, fake_clock = false;
    std::string script_path;
    // Collects what the automated run needs. A run_seconds below zero stands for no latency test
    // asked for, which the checks after the loop rely on.
    latency_app::automation_options automation;
    // Options may come in any order, and one given twice keeps its last value. Checks that involve
    // two options therefore wait until the loop is over.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Fetches the value that follows an option and moves i past it, so that the loop does not
        // read the value as an option of its own. At the end of the command line it returns false
        // and leaves the target as it was. The value is taken as it stands, even when it begins
        // with dashes.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string seconds;
        // Answers as soon as it is met: options after it are never looked at, while a bad one
        // before it has already ended the program with a refusal.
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
            if (!value(automation.source) || automation.source.empty()) return bad_usage("--source needs a name");
        } else if (arg == "--source-address") {
            // Only a missing or empty value is refused at this point; being non-empty is also what
            // later turns the search for sources off.
            if (!value(automation.source_address) || automation.source_address.empty())
                return bad_usage("--source-address needs HOST:PORT");
        } else if (arg == "--folder") {
            if (!value(automation.folder) || automation.folder.empty()) return bad_usage("--folder needs a folder");
        } else if (arg == "--run-latency-test") {
            char* end = nullptr;
            if (!value(seconds)) return bad_usage("--run-latency-test needs a number of seconds");
            // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE
            // from an earlier call would make a good number look too large.
            errno = 0;
            const long n = std::strtol(seconds.c_str(), &end, 10);
            // The whole text must be a number: for "30s" strtol stops at the s, so *end is not the
            // terminator. The empty text needs its own test, because there *end is the terminator
            // although no digit was read.
            if (seconds.empty() || *end || errno == ERANGE)
                return bad_usage("--run-latency-test takes a number of seconds");
            // The length is checked as a long, before the cast to int below. With a 64-bit long,
            // 4294967300 is thus judged as typed; cast first, it would become 4 and look like a
            // valid length.
            if (const std::string why = latency_app::check_test_length(n); !why.empty()) return bad_usage(why.c_str());
            automation.run_seconds = static_cast<int>(n);
        } else {
            // The joined string is a temporary that lives until the end of the full return
            // expression, so the pointer stays valid while bad_usage prints it.
            return bad_usage(("unknown option " + arg).c_str());
        }
    }
    // Neither the script nor the fake clock is used on the GTK path, so both are refused there
    // instead of being silently ignored.
    if (!script_path.empty() && !headless) return bad_usage("--script needs --headless");
    if (fake_clock && !headless) return bad_usage("--fake-clock needs --headless");
    if (!automation.folder.empty() && automation.run_seconds < 0) return bad_usage("--folder needs --run-latency-test");
    // Without a window and a script only an automated test ends the run, and
    // only a source named on the command line can start it.
    if (headless && script_path.empty()) {
        if (automation.run_seconds < 0)
            return bad_usage("--headless needs --script FILE or --run-latency-test SECONDS: nothing would end the run");
        if (automation.source.empty() && automation.source_address.empty())
            return bad_usage("--headless --run-latency-test needs --source NAME or --source-address HOST:PORT: "
                             "there is no window to choose a source in");
    }
    // An empty answer means the options are acceptable. This comes after the checks on
    // combinations and before any dialog object is made, so a refusal has nothing to tear down.
    if (const std::string why = latency_app::check_automation_options(automation); !why.empty()) {
        std::fprintf(stderr, "Testing.ZAV.Latency: %s\n", why.c_str());
        return latency_app::exit_refused;
    }

    // A source given by its address needs no search: no finder is made,
    // so that nothing listens or asks for sources on the network.
    const bool find_sources = automation.source_address.empty();

    if (headless) {
        // Stays empty for an automated run without a script. A script is parsed whole before the
        // ui is built, so an error in its last line is reported before its first command runs.
        std::vector<zav_dialog::script_command> commands;
        if (!script_path.empty()) {
            std::ifstream file(script_path, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "Testing.ZAV.Latency: cannot read the script %s\n", script_path.c_str());
                return 2;
            }
            std::ostringstream text;
            // Copies the file in one go. For an empty file this insertion sets the failbit of
            // text, but text.str() still gives an empty string, so the parser simply receives no
            // text.
            text << file.rdbuf();
            std::string error;
            if (!zav_dialog::parse_script(text.str(), commands, error)) {
                std::fprintf(stderr, "Testing.ZAV.Latency: %s: %s\n", script_path.c_str(), error.c_str());
                return 2;
            }
        }
        // Must come before the ui is built: the clock may only be replaced while no test object
        // exists, or one test could mix times from two clocks.
        if (fake_clock) latency_app::set_monotonic_clock(&zav_dialog::headless_fake_clock_ns);
        latency_app::tester_ui ui(latency_app::default_video_decoder_factory(), find_sources);
        // The driver works on the ui by reference, so it is declared after it and destroyed before
        // it.
        latency_app::tester_automation driver(ui, automation, stdout, stderr);
        // Lives outside the block below because it is read after the window is gone; without a
        // script it stays 0.
        int rc = 0;
        {
            // The block destroys the watcher first and then the window it was given, both before
            // the system clock comes back. The ui and the driver are declared outside and outlive
            // them.
            zav_dialog::headless_window window(latency_app::tester_dialog(), {fake_clock});
            latency_app::interrupt_watcher watcher(window);
            // Turned on before the dialog opens, so that a line added during opening is echoed
            // too.
            window.echo_list_lines(stdout);
            window.open(driver);
            // A script brings its own result in rc; without one the run's outcome comes from the
            // driver's exit code alone.
            if (!script_path.empty()) rc = zav_dialog::run_script(window, commands, stderr);
            else window.run_until_ended(-1);
            window.close();
        }
        // Also runs when no fake clock was set; null then just stores the system clock again.
        latency_app::set_monotonic_clock(nullptr);
        // A script stopped by a signal fails at its next command; the signal is the reason.
        if (driver.interrupted_by() != 0) return driver.exit_code();
        // A failed script outranks the driver: rc 1 gives 1 even if the driver would report 0, and
        // only rc 0 lets the driver's code through.
        return rc != 0 ? rc : driver.exit_code();
    }

    // GTK would also take a display from --display, but the options above
    // refuse every one they do not know, so it only ever has DISPLAY's.
    if (!zav_dialog::gtk_backend_init(&argc, &argv)) {
        // Only reached without --headless, hence the hints on how to run where no display can be
        // opened.
        std::fprintf(stderr,
                     "Testing.ZAV.Latency: %s; "
                     "without one use --headless --script FILE, or run under Xvfb; "
                     "bash scripts/run.sh in the source tree runs the demo on a private Xvfb itself\n",
                     platform::x_display_not_opened_text("", platform::real_getenv).c_str());
        return 2;
    }
    // Same order of construction as in the headless branch, for the same lifetimes: at the return
    // the watcher goes first, then the window, the driver and the ui.
    latency_app::tester_ui ui(latency_app::default_video_decoder_factory(), find_sources);
    latency_app::tester_automation driver(ui, automation, stdout, stderr);
    zav_dialog::gtk_window window(latency_app::tester_dialog());
    latency_app::interrupt_watcher watcher(window);
    // Has to precede run, which does not come back until the dialog is finished.
    window.echo_list_lines(stdout);
    window.run(driver);
    return driver.exit_code();
}
