#include "tools/zav-test-source/tests/xvfb_server.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zav_source_test {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

xvfb_server::xvfb_server(int depth, bool shared_memory)
{
    // -noreset: a server resets itself when its last client goes, and
    // refuses connections meanwhile; the tests' clients come and go.
    options_ = {"-screen", "0", "1280x720x" + std::to_string(depth), "-nolisten", "tcp", "-noreset"};
    if (!shared_memory) options_.insert(options_.end(), {"-extension", "MIT-SHM"});
    // Numbers well above the usual desktop ones, spread by process, so that
    // test programs running at once rarely try the same.
    const int first = 100 + int(getpid() % 400);
    for (int i = 0; i < 50 && !running(); ++i) {
        const int n = first + i * 7;
        if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        spawn(n);
    }
}

xvfb_server::~xvfb_server() { stop(); }

bool xvfb_server::spawn(int number)
{
    const std::string display = ":" + std::to_string(number);
    std::vector<char*> argv = {const_cast<char*>("Xvfb"), const_cast<char*>(display.c_str())};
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
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        ::execvp("Xvfb", argv.data());
        _exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // it did not take the number
        if (exists(socket)) {
            // The socket is there a moment before the server answers on it.
            if (Display* d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                number_ = number;
                name_ = display;
                pid_ = pid;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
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
    return number_ >= 0 && spawn(number_);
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
