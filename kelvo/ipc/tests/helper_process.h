#pragma once
// Starts the test helper with posix_spawn and talks to it one line at a
// time. Every answer is awaited for a bounded time, so a hung helper fails
// the test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace kc3_testing {

// The words of a helper's answer.
inline std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t at = 0;;) {
        at = s.find_first_not_of(' ', at);
        if (at == std::string::npos) return out;
        const size_t end = s.find(' ', at);
        out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return out;
        at = end;
    }
}

class helper_process {
public:
    // Extra arguments after the identifier select the helper's one-shot modes.
    explicit helper_process(const std::string& identifier, std::vector<std::string> extra = {})
    {
        // A helper that died fails the test's next call instead of ending
        // this program with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string path = KC3_TEST_HELPER;
        std::vector<char*> argv{path.data(), const_cast<char*>(identifier.c_str())};
        for (auto& e : extra) argv.push_back(e.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~helper_process()
    {
        if (pid_ > 0 && !dead_) {
            call("quit", 0);
            ::close(to_);
            to_ = -1;
            // A helper that does not end within 5 s is stopped: it is ours.
            for (int k = 0; k < 500 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++k) ::usleep(10000);
            if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
    }
    helper_process(const helper_process&) = delete;
    helper_process& operator=(const helper_process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // SIGKILL now, wherever the helper is, and reap it.
    void kill_now()
    {
        if (pid_ <= 0 || dead_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        dead_ = true;
    }

    // Waits (bounded) for a helper that ends by itself; true when it did,
    // with its wait status.
    bool reap(int timeout_ms = 5000, int* status = nullptr)
    {
        if (pid_ <= 0 || dead_) return dead_;
        for (int waited = 0; waited <= timeout_ms; waited += 1) {
            if (::waitpid(pid_, status, WNOHANG) == pid_) return dead_ = true;
            ::usleep(1000);
        }
        return false;
    }

    // Waits (bounded) for the helper to stop itself (SIGSTOP); true when it did.
    bool wait_stopped(int timeout_ms = 5000)
    {
        if (pid_ <= 0 || dead_) return false;
        for (int waited = 0; waited <= timeout_ms; waited += 1) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
            if (r == pid_ && WIFSTOPPED(status)) return true;
            if (r == pid_) return !(dead_ = true);
            ::usleep(1000);
        }
        return false;
    }

    // Every whole line the helper has written so far, without waiting.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (;;) {
            pollfd p{from_, POLLIN, 0};
            if (from_ < 0 || ::poll(&p, 1, 0) <= 0) break;
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, size_t(n));
        }
        for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
            out.push_back(buffer_.substr(0, nl));
            buffer_.erase(0, nl + 1);
        }
        return out;
    }

    // Sends a command and returns its answer ("" when none came in time).
    std::string call(const std::string& command, int timeout_ms = 5000)
    {
        const std::string line = command + "\n";
        if (::write(to_, line.data(), line.size()) != ssize_t(line.size())) return "";
        if (timeout_ms == 0) return "";
        return read_line(timeout_ms);
    }

    // The next answer, for a command sent with no wait ("" when none came).
    std::string answer(int timeout_ms = 5000) { return read_line(timeout_ms); }

    // For commands after which the helper kills itself: the answer, then its end.
    std::string call_and_reap(const std::string& command)
    {
        const std::string answer = call(command);
        int status = 0;
        for (int k = 0; k < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++k) ::usleep(2000);
        dead_ = true;
        return answer;
    }

private:
    std::string read_line(int timeout_ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return "";
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0) return "";
            char chunk[256];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    bool dead_ = false;
    std::string buffer_;
};

}  // namespace kc3_testing
