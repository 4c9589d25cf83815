#include "tools/zav-test-source/tests/xvfb_server.h"

#include "platform/testing/read_line.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>

namespace zav_source_test {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Binds the abstract socket name of display `number`, as its server would;
// the bound socket, or -1 when another one has the name.
int hold_display_number(int number)
{
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays 0: abstract
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

xvfb_server::xvfb_server(int depth, bool shared_memory)
{
    // -noreset: a server resets itself when its last client goes, and
    // refuses connections meanwhile; the tests' clients come and go.
    // -nolisten local: the abstract name is the one this object holds.
    options_ = {"-screen",   "0",     "1280x720x" + std::to_string(depth), "-nolisten", "tcp",
                "-nolisten", "local", "-noreset"};
    if (!shared_memory) options_.insert(options_.end(), {"-extension", "MIT-SHM"});
    for (int n = 0; n < 1000 && held_ < 0; ++n) {
        // A socket file or lock without the abstract name: a server of
        // another network namespace, or one that did not end cleanly.
        if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        held_ = hold_display_number(n);
        if (held_ >= 0) number_ = n;
    }
    if (held_ >= 0) spawn();
}

xvfb_server::~xvfb_server()
{
    stop();
    if (held_ >= 0) ::close(held_);
}

bool xvfb_server::spawn()
{
    // The server writes its display number to this pipe once it takes
    // connections (-displayfd; with the number given, it is that one).
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    const std::string display = ":" + std::to_string(number_);
    const std::string ready_fd = std::to_string(ready[1]);
    std::vector<char*> argv = {const_cast<char*>("Xvfb"), const_cast<char*>(display.c_str()),
                               const_cast<char*>("-displayfd"), const_cast<char*>(ready_fd.c_str())};
    for (const std::string& o : options_) argv.push_back(const_cast<char*>(o.c_str()));
    argv.push_back(nullptr);
    // Forked rather than spawned, to ask for the server's end when this
    // test thread ends: a test program that aborts (a sanitiser's report)
    // leaves no server behind. Only calls safe after fork until exec.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (null_fd >= 0) ::close(null_fd);
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        ::fcntl(ready[1], F_SETFD, 0);  // the one descriptor the server keeps
        ::execvp("Xvfb", argv.data());
        _exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    ::close(ready[1]);
    const std::string said = platform::testing::read_line_within(ready[0], std::chrono::seconds(5));
    ::close(ready[0]);
    if (said != std::to_string(number_) + "\n") {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    name_ = display;
    pid_ = pid;
    return true;
}

void xvfb_server::stop()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool xvfb_server::restart()
{
    stop();
    return held_ >= 0 && spawn();
}

solid_window::solid_window(const std::string& display, const std::string& title, e_title property, int x, int y,
                           int width, int height, std::uint32_t pixel)
{
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return;
    const int s = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, s), x, y, unsigned(width), unsigned(height), 0, 0,
                                  pixel);
    if (property == e_title::wm_name) {
        XStoreName(display_, window_, title.c_str());
    } else {
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    }
    XMapRaised(display_, window_);
    XSync(display_, False);
}

solid_window::~solid_window()
{
    destroy();
    if (display_) XCloseDisplay(display_);
}

void solid_window::paint(std::uint32_t pixel)
{
    if (!window_) return;
    XSetWindowBackground(display_, window_, pixel);
    XClearWindow(display_, window_);
    XSync(display_, False);
}

void solid_window::resize(int width, int height)
{
    if (!window_) return;
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    XSync(display_, False);
}

void solid_window::destroy()
{
    if (!window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

}  // namespace zav_source_test
