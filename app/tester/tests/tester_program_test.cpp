// The tester program as a user runs it without a window, against the real
// receive library and real peers on loopback: a peer that accepts and never
// speaks, one that closes at once, and the test source sending a solid
// picture. Each run must end with the reason of its outcome and an exit code
// that says it, and never claim a save it did not make.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tester/tests/scratch_folder.h"
#include "platform/testing/settings_sandbox.h"

extern char** environ;

namespace {

using latency_app::testing::scratch_folder;
using namespace std::chrono_literals;

// A program running with its output in files of a scratch folder.
class process {
public:
    process(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err,
            const std::filesystem::path& cwd)
        : out_(out), err_(err) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            wait_exit(10s);
        }
    }
    // The exit code, or -1 after the timeout (the program is then killed).
    int wait_exit(std::chrono::seconds timeout) {
        if (pid_ <= 0) return -1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What a terminal's Ctrl-C (SIGINT) or a service manager (SIGTERM) sends.
    void send_signal(int signal_number) const {
        if (pid_ > 0 && !exited_) kill(pid_, signal_number);
    }
    // Ends the program at once, as a crash or a pulled plug would.
    void kill_now() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGKILL);
        wait_exit(10s);
    }
    // Waits until standard output holds text; false after the timeout.
    bool wait_output(const std::string& text, std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::string out() const { return scratch_folder::read_file(out_); }
    std::string err() const { return scratch_folder::read_file(err_); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    std::filesystem::path out_, err_;
};

// A TCP listener on loopback that accepts every connection and then either
// holds it without a word or closes it at once.
class plain_peer {
public:
    explicit plain_peer(bool close_at_once) : close_(close_at_once) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                accepted_.fetch_add(1);
                if (close_) close(c);
                else held_.push_back(c);
            }
        });
    }
    ~plain_peer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
        for (int c : held_) close(c);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_.load(); }

private:
    const bool close_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::vector<int> held_;  // the accepting thread's alone
    std::thread thread_;
};

// The test source sending one solid colour; its port is read from its log.
class test_source {
public:
    test_source(const scratch_folder& work, const std::string& colour, const std::string& fps)
        : program_({ZAV_TEST_SOURCE_PROGRAM, "--port", "0", "--bind", "127.0.0.1", "--colour", colour, "--fps", fps},
                   work.path() / "source.out", work.path() / "source.log", work.path()) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (port_.empty() && std::chrono::steady_clock::now() < deadline) {
            const std::string log = program_.err() + program_.out();
            const size_t at = log.find("listening on ");
            const size_t colon = at == std::string::npos ? at : log.find(':', at);
            if (colon != std::string::npos) {
                size_t end = colon + 1;
                while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
                if (end < log.size()) port_ = log.substr(colon + 1, end - colon - 1);
            }
            if (port_.empty()) std::this_thread::sleep_for(20ms);
        }
    }
    std::string address() const { return "127.0.0.1:" + port_; }
    void kill_now() { program_.kill_now(); }

private:
    process program_;
    std::string port_;
};

TEST(tester_program, every_run_ends_with_its_reason_and_an_exit_code_that_says_it) {
    enum class peer { none, silent, closes_at_once, red_source, grey_source };
    struct program_case {
        const char* name;
        peer source;
        std::vector<std::string> args;  // $ADDRESS, $FOLDER and $FILE are replaced
        int exit_code;
        std::vector<std::string> said;  // in the error output, or in the output for exit 0
        bool saved;                     // the output tells of a save ("saved", "CSV file")
        // Once the test has started.
        std::function<void(const scratch_folder&, const process& tester, test_source* source)> during = {};
    };
    const std::string refused = "Testing.ZAV.Latency: ";
    const program_case cases[] = {
        {"headless alone", peer::none, {"--headless"}, 2, {"nothing would end the run"}, false},
        {"headless test without a source", peer::none, {"--headless", "--run-latency-test", "5"}, 2,
         {"needs --source NAME or --source-address HOST:PORT"}, false},
        // A test that can hold no flip, refused before anything connects.
        {"test of 2 s", peer::silent, {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "2"}, 2,
         {"--run-latency-test 2 can measure no flip: the swatch first flips 2 s into the test, so the shortest test "
          "is 3 s (see --help)\n"},
         false},
        {"test of 1 s", peer::silent, {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "1"}, 2,
         {"--run-latency-test 1 can measure no flip"}, false},
        {"test of 0 s", peer::silent, {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "0"}, 2,
         {"--run-latency-test takes 3 to 86400 seconds"}, false},
        {"empty address", peer::none, {"--source-address", ""}, 2, {"--source-address needs HOST:PORT"}, false},
        {"no port", peer::none, {"--headless", "--source-address", "foo", "--run-latency-test", "3"}, 2,
         {"the source address \"foo\" has no port"}, false},
        {"port out of range", peer::none, {"--headless", "--source-address", "127.0.0.1:99999", "--run-latency-test", "3"},
         2, {"the port \"99999\""}, false},
        {"port not a number", peer::none, {"--headless", "--source-address", "127.0.0.1:abc", "--run-latency-test", "3"},
         2, {"the port \"abc\""}, false},
        {"folder below a file", peer::silent,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "3", "--folder", "$FILE/results"}, 2,
         {"cannot be made: ", "/plain/results: Not a directory"}, false},
        {"silent peer", peer::silent,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "3", "--folder", "$FOLDER"}, 1,
         {"no video arrived from $ADDRESS during the 3 s test: the connection was up, but the source sent nothing"},
         false},
        {"peer that closes at once", peer::closes_at_once,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "3", "--folder", "$FOLDER"}, 1,
         {"the latency test did not start: the source $ADDRESS closed the connection as soon as it was made"}, false},
        {"source showing red", peer::red_source,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "8", "--folder", "$FOLDER"}, 0,
         {"Red detected in ", "Results saved", "CSV file: $FOLDER/", " Latency Tick Timings.csv"}, true},
        {"source showing no swatch", peer::grey_source,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "3", "--folder", "$FOLDER"}, 1,
         {"no flip of the swatch was detected in the video from $ADDRESS"}, true},
        // The source goes for good after its first measured flip (of the
        // two to red, as above): what was measured is saved, and the run
        // fails saying when the source went.
        {"source lost for good", peer::red_source,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "8", "--folder", "$FOLDER"}, 1,
         {"the source $ADDRESS was lost ", " s into the 8 s test and was not back by its end: 1 flip measured "
                                           "before it, the results up to then saved into $FOLDER/"},
         true,
         [](const scratch_folder&, const process& tester, test_source* source) {
             ASSERT_TRUE(tester.wait_output("Red detected in ", 10s)) << tester.out();
             source->kill_now();
         }},
        // Stopped by a signal: what was measured is saved, the message names
        // the folder, and the exit code is 128 + the signal's number.
        {"stopped by SIGINT", peer::red_source,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "20", "--folder", "$FOLDER"}, 130,
         {"Testing.ZAV.Latency: stopped by SIGINT ",
          " s into the 20 s test: 1 flip measured, the results up to then saved into $FOLDER/"},
         true,
         [](const scratch_folder&, const process& tester, test_source*) {
             ASSERT_TRUE(tester.wait_output("Red detected in ", 10s)) << tester.out();
             tester.send_signal(SIGINT);
         }},
        {"stopped by SIGTERM before any video", peer::silent,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "20", "--folder", "$FOLDER"}, 143,
         {"stopped by SIGTERM ", " s into the 20 s test, before any video arrived from $ADDRESS: nothing saved"},
         false,
         [](const scratch_folder&, const process& tester, test_source*) { tester.send_signal(SIGTERM); }},
        {"folder gone at the end", peer::red_source,
         {"--headless", "--source-address", "$ADDRESS", "--run-latency-test", "8", "--folder", "$FOLDER"}, 1,
         {"the results could not be saved into $FOLDER/; they were saved into $CWD/ instead",
          "Results[FT]: error opening file $FOLDER/"},
         true,
         [](const scratch_folder& work, const process&, test_source*) {
             std::filesystem::remove_all(work.path() / "results");
             std::ofstream(work.path() / "results") << "x";
         }},
    };
    for (const program_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder work;
        std::filesystem::create_directory(work.path() / "cwd");
        std::ofstream(work.path() / "plain") << "x";
        std::unique_ptr<plain_peer> plain;
        std::unique_ptr<test_source> source;
        std::string address = "127.0.0.1:1";
        if (c.source == peer::silent || c.source == peer::closes_at_once) {
            plain = std::make_unique<plain_peer>(c.source == peer::closes_at_once);
            address = plain->address();
        } else if (c.source == peer::red_source || c.source == peer::grey_source) {
            // A red source already shows the colour of the flip to red, so a
            // frame that arrived just before that flip and is analysed after it
            // consumes the flip unmeasured. 8 s hold two flips to red, 4 s
            // apart; at 1.875 frames a second that is 7.5 frame intervals, so
            // whatever the phase between the source's frame clock and the
            // tester's flips (it moves with how long connecting took), the two
            // fall half an interval apart in it, and at least one comes 133 ms
            // or more after the frame before it.
            source = c.source == peer::red_source ? std::make_unique<test_source>(work, "ff0000", "1.875")
                                                  : std::make_unique<test_source>(work, "808080", "30");
            address = source->address();
        }
        const std::string folder = (work.path() / "results").string();
        const std::string cwd = (work.path() / "cwd").string();
        auto expand = [&](std::string text) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"$ADDRESS", address},
                                             {"$FOLDER", folder},
                                             {"$FILE", (work.path() / "plain").string()},
                                             {"$CWD", cwd}})
                for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
                    text.replace(at, key.size(), value);
            return text;
        };
        std::vector<std::string> args{ZAV_TESTER_PROGRAM};
        for (const std::string& a : c.args) args.push_back(expand(a));
        process tester(args, work.path() / "tester.out", work.path() / "tester.err", cwd);
        if (c.during) {
            ASSERT_TRUE(tester.wait_output("Test started", 40s)) << tester.out() << tester.err();
            c.during(work, tester, source.get());
        }
        EXPECT_EQ(tester.wait_exit(90s), c.exit_code) << tester.out() << tester.err();
        const std::string told = c.exit_code == 0 ? tester.out() : tester.err();
        for (const std::string& text : c.said)
            EXPECT_NE(told.find(expand(text)), std::string::npos) << expand(text) << "\n" << told;
        if (c.exit_code != 0) {
            EXPECT_EQ(tester.err().rfind(refused, 0), 0u) << tester.err();
        }
        const bool says_saved = tester.out().find("saved") != std::string::npos ||
                                tester.out().find("CSV file") != std::string::npos;
        EXPECT_EQ(says_saved, c.saved) << tester.out();
        // Every CSV file the run names exists.
        const std::string out = tester.out();
        for (size_t at = out.find("CSV file: "); at != std::string::npos; at = out.find("CSV file: ", at + 1)) {
            const std::string file = out.substr(at + 10, out.find('\n', at) - at - 10);
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        }
        // A refusal comes before anything is connected.
        if (c.exit_code == 2 && plain) {
            EXPECT_EQ(plain->accepted(), 0);
        }
    }
}

// Without a display the window is refused with exit 2, naming the display it
// tried (DISPLAY's value, or that DISPLAY is not set) and what to use instead.
// GDK_BACKEND keeps GTK to X, so that a Wayland session the tests run in
// does not open the window after all. The display tried is :-1, which no X
// server can hold (they take numbers from 0 up), so that no other server on
// the machine opens it.
TEST(tester_program, a_display_that_does_not_open_is_named) {
    const struct {
        std::vector<std::string> environment;
        const char* said;
    } cases[] = {
        {{"DISPLAY=:-1"}, "Testing.ZAV.Latency: cannot open the X display :-1 (from DISPLAY); without one use "
                          "--headless --script FILE, or run under Xvfb"},
        {{"-u", "DISPLAY"}, "Testing.ZAV.Latency: cannot open an X display: DISPLAY is not set; without one use "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        scratch_folder work;
        std::vector<std::string> args{"/usr/bin/env"};
        args.insert(args.end(), c.environment.begin(), c.environment.end());
        args.insert(args.end(), {"GDK_BACKEND=x11", ZAV_TESTER_PROGRAM});
        process tester(args, work.path() / "tester.out", work.path() / "tester.err", work.path());
        EXPECT_EQ(tester.wait_exit(30s), 2) << tester.err();
        EXPECT_NE(tester.err().find(c.said), std::string::npos) << tester.err();
    }
}

}  // namespace
