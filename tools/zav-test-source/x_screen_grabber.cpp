/*
 * Copies pixels from an X display into a caller's picture and outlives both failed requests and a
 * lost server. The public grab opens the display on demand, then the connection's own grab locates
 * the target, clips it to the screen and copies that part of the root window. Process-wide error
 * handlers recognise our displays through a shared list. A failed request leaves a per-thread
 * code, cleared before a request and tested after it; a lost server sets a flag on the connection,
 * after which the public grab closes the display and a later call reopens it.
 */
#include "tools/zav-test-source/x_screen_grabber.h"

#include "platform/env/x_display_text.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto retry_interval = std::chrono::seconds(1);
// These bound the memory one picture can take: 7680 * 4320 pixels of four bytes are about 133
// million bytes.
constexpr int max_width = 7680, max_height = 4320;
// A client window sits at most this deep under the root: in a window
// manager's frame, perhaps inside a decoration window.
constexpr int max_search_depth = 3;

// The process has one X error handler. Ours takes the errors of our own
// displays, noted for the thread that made the call (each display is used
// by one thread), and passes every other display's to the handler that was
// there before, so a toolkit in the same process keeps its own handling.
std::mutex registry_mutex;
// Read inside the error handlers, on whichever thread they run, so registry_mutex guards each use.
std::vector<Display*> our_displays;
XErrorHandler previous_handler = nullptr;
XIOErrorHandler previous_io_handler = nullptr;
// Installing twice would save our own handlers as the previous ones, and an error on a foreign
// display would then call them without end.
std::once_flag handlers_installed;
thread_local int x_error_code = 0;

bool is_ours(Display* d)
{
    // The lock is released on return, so the previous handler runs without it.
    std::lock_guard lock(registry_mutex);
    return std::find(our_displays.begin(), our_displays.end(), d) != our_displays.end();
}

int on_x_error(Display* d, XErrorEvent* e)
{
    if (is_ours(d)) {
        // Zero means "no error" to the callers, so an event with code 0 is noted as 1.
        x_error_code = e->error_code ? e->error_code : 1;
        return 0;
    }
    return previous_handler ? previous_handler(d, e) : 0;
}

// A lost connection: Xlib's own handler ends the process. For our displays
// this one returns, and Xlib then calls the display's exit handler, which
// marks the connection dead instead of exiting.
int on_io_error(Display* d)
{
    if (is_ours(d)) return 0;
    return previous_io_handler ? previous_io_handler(d) : 0;
}

struct rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

rect intersection(const rect& a, const rect& b)
{
    // Works on edges: on a screen 1920 wide, a window at x = -100 with width 800 gives x0 = 0, x1
    // = 700 and a width of 700. Rectangles that do not meet get size 0 instead of a negative one.
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Shift and width of a colour mask, to bring its channel to 8 bits.
struct channel {
    int shift = 0, bits = 0;
};
// Counts the zero bits below the mask, then the ones: 0xf800 gives shift 11, bits 5. A zero mask
// must return early, since the first loop would never reach a set bit.
channel channel_of(unsigned long mask)
{
    channel c;
    if (!mask) return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}
// Wide channels drop their low bits (10 bits: 1023 >> 2 = 255). Narrow ones are scaled so that
// full stays full: with 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
std::uint8_t to_8_bits(unsigned long pixel, channel c)
{
    if (c.bits == 0) return 0;
    const unsigned long v = (pixel >> c.shift) & ((1ul << c.bits) - 1);
    return c.bits >= 8 ? std::uint8_t(v >> (c.bits - 8)) : std::uint8_t(v * 255 / ((1ul << c.bits) - 1));
}

}  // namespace

// Outlives any single display: open and close can alternate on the same object, while problem and
// the two retry times carry over from one display to the next.
struct x_screen_grabber::connection {
    Display* display = nullptr;
    // Set by on_io_exit and cleared by open. Once set, the display is only good for closing.
    bool io_failed = false;
    Window root = 0;
    rect screen;
    Visual* visual = nullptr;
    int depth = 0;
    Atom net_wm_name = 0, utf8_string = 0;
    bool shm_offered = false;
    XImage* shm_image = nullptr;
    XShmSegmentInfo shm{};
    Window window = 0;
    // Both start at the clock's epoch, so the first attempt is not held back.
    clock_type::time_point next_open{}, next_search{};
    bool used_shm = false;
    std::string problem;

    ~connection() { close(); }

    static void on_io_exit(Display*, void* self) { static_cast<connection*>(self)->io_failed = true; }

    bool open(const std::string& name)
    {
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        if (!display) {
            problem = platform::x_display_not_opened_text(name, platform::real_getenv);
            return false;
        }
        std::call_once(handlers_installed, [] {
            previous_handler = XSetErrorHandler(on_x_error);
            previous_io_handler = XSetIOErrorHandler(on_io_error);
        });
        {
            std::lock_guard lock(registry_mutex);
            // Listed before the requests below, so that their errors already reach our handling
            // and not the previous handler's.
            our_displays.push_back(display);
        }
        io_failed = false;
        // Without this, Xlib's default exit handler would end the process once on_io_error
        // returns. It keeps `this`, so the connection must stay at one address while the display
        // is open.
        XSetIOErrorExitHandler(display, on_io_exit, this);
        const int s = DefaultScreen(display);
        root = RootWindow(display, s);
        screen = {0, 0, DisplayWidth(display, s), DisplayHeight(display, s)};
        visual = DefaultVisual(display, s);
        depth = DefaultDepth(display, s);
        // False asks the server to create the atom if it does not exist yet, so a missing name is
        // no failure.
        net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
        utf8_string = XInternAtom(display, "UTF8_STRING", False);
        shm_offered = XShmQueryExtension(display);
        // A window id from an earlier connection may mean nothing now, so the title is searched
        // for afresh.
        window = 0;
        // The connection can be lost during the setup above; the caller then closes the half-ready
        // display.
        return !io_failed;
    }

    void drop_shm_image()
    {
        if (!shm_image) return;
        // The server lets go first, and the sync waits until it has, before our own mapping is
        // removed. On a dead connection there is nobody to ask.
        if (!io_failed) {
            XShmDetach(display, &shm);
            XSync(display, False);
        }
        shmdt(shm.shmaddr);
        // The pointer leads into the segment just unmapped, so it is cleared before the image is
        // destroyed.
        shm_image->data = nullptr;
        XDestroyImage(shm_image);
        shm_image = nullptr;
    }

    void close()
    {
        // Makes a repeated call harmless: the public grab closes after a loss, and the destructor
        // closes again.
        if (!display) return;
        drop_shm_image();
        // Closing can still raise X errors, so the display leaves the list only afterwards. A
        // stale entry would claim a later display that happened to get the same address.
        XCloseDisplay(display);
        {
            std::lock_guard lock(registry_mutex);
            our_displays.erase(std::remove(our_displays.begin(), our_displays.end(), display), our_displays.end());
        }
        display = nullptr;
        window = 0;
    }

    // A shared image of w x h, made anew when the size changes; null when
    // the server will not attach one (a display over the network), and
    // then never asked again on this connection.
    XImage* shm_image_of(int w, int h)
    {
        if (shm_image && shm_image->width == w && shm_image->height == h) return shm_image;
        drop_shm_image();
        if (!shm_offered) return nullptr;
        shm = {};
        XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(w),
                                        unsigned(h));
        if (!image) return nullptr;
        // Sized from bytes_per_line, not from the width, because rows may be padded.
        shm.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(image->height),
                           IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(image);
            shm_offered = false;
            return nullptr;
        }
        void* address = shmat(shm.shmid, nullptr, 0);
        // shmat reports failure as -1, not null. Nobody is attached yet, so the segment is removed
        // by hand.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shm.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            shm_offered = false;
            return nullptr;
        }
        shm.shmaddr = image->data = static_cast<char*>(address);
        // The server writes the pixels into the segment, so it needs more than read access.
        shm.readOnly = False;
        x_error_code = 0;
        const bool attached = XShmAttach(display, &shm);
        // XShmAttach merely queues the request; a refusal arrives as an X error during this sync.
        // The server must also have attached before the segment is marked for removal.
        XSync(display, False);
        // Marked for removal now: it goes when both ends have let go of
        // it, even if we end abruptly.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        if (!attached || x_error_code || io_failed) {
            shmdt(shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            shm_offered = false;
            return nullptr;
        }
        shm_image = image;
        return shm_image;
    }

    bool title_matches(Window w, const std::string& title)
    {
        const auto contains = [&](Atom property, Atom type) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units and rounded up: a limit of 255 would give 64
            // units, or 256 bytes.
            const long words = long(max_capture_title / 4 + 1);
            const bool read = XGetWindowProperty(display, w, property, 0, words, False, type, &actual, &format,
                                                 &count, &after, &data) == Success;
            bool found = false;
            // Format 8 means a string of bytes. The match is a case-sensitive substring, bounded
            // by count.
            if (read && data && format == 8)
                found = std::string_view(reinterpret_cast<const char*>(data), count).find(title) != std::string_view::npos;
            if (data) XFree(data);
            return found;
        };
        return contains(net_wm_name, utf8_string) || contains(XA_WM_NAME, AnyPropertyType);
    }

    // The top-most viewable window under `parent` whose title matches,
    // looking down to max_search_depth levels.
    Window find(Window parent, const std::string& title, int depth)
    {
        Window root_return = 0, parent_return = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count) || io_failed) return 0;
        // Copied so that Xlib's list can be freed before the recursion and the early returns.
        std::vector<Window> list(children, children + count);
        if (children) XFree(children);
        // XQueryTree lists children from bottom to top, so walking backwards meets the top-most
        // first.
        for (auto it = list.rbegin(); it != list.rend() && !io_failed; ++it) {
            XWindowAttributes a;
            // A window may vanish after the query; the call then fails and the window is skipped.
            // Children of an unviewable window cannot be viewable, so its subtree is skipped too.
            if (!XGetWindowAttributes(display, *it, &a) || a.map_state != IsViewable) continue;
            if (title_matches(*it, title)) return *it;
            // Children of the root are searched at depth 0 and the last level at depth 2. A
            // window's subtree is finished before the next sibling below it.
            if (depth + 1 < max_search_depth)
                if (const Window w = find(*it, title, depth + 1)) return w;
        }
        return 0;
    }

    // Where the target is on the screen now; false when it is not there.
    bool locate(const capture_target& target, rect& where)
    {
        if (target.kind == capture_target::e_kind::root) {
            where = screen;
            return true;
        }
        // Taken as given, even if it is off the screen or has no size; grab clips or refuses it.
        if (target.kind == capture_target::e_kind::region) {
            where = {target.x, target.y, target.width, target.height};
            return true;
        }
        // The id found is kept between grabs, so the tree is not searched for each picture.
        if (!window) {
            const auto now = clock_type::now();
            if (now < next_search) return false;
            // Counted from the start of the search, whether or not it finds the window.
            next_search = now + retry_interval;
            window = find(root, target.title, 0);
            if (!window) {
                problem = "no window titled \"" + target.title + "\" yet";
                return false;
            }
        }
        // The position in the attributes is relative to the parent, often a frame, so the window's
        // origin is translated to root coordinates instead.
        XWindowAttributes a;
        int x = 0, y = 0;
        Window child = 0;
        x_error_code = 0;
        if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable ||
            !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) || x_error_code) {
            // Gone or hidden: looked for again, by title, from the next grab.
            problem = "the window titled \"" + target.title + "\" went away";
            // next_search still holds: a window lost 0.3 s after its search began is looked for
            // 0.7 s later at the earliest.
            window = 0;
            return false;
        }
        where = {x, y, a.width, a.height};
        return true;
    }

    // Copies an image of the screen into `out` at (dx, dy).
    static void copy_image(const XImage* image, bgrx_picture& out, int dx, int dy)
    {
        // Such a pixel already lies in memory as blue, green, red and a spare byte (0x112233 is
        // stored as 33 22 11), so whole rows can be copied.
        const bool bgrx = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                          image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        const channel r = channel_of(image->red_mask), g = channel_of(image->green_mask),
                      b = channel_of(image->blue_mask);
        for (int y = 0; y < image->height; ++y) {
            // The caller must see to it that the image placed at (dx, dy) fits inside `out`; grab
            // does so by clipping to the target's rectangle.
            std::uint8_t* row = out.pixels.data() + std::ptrdiff_t(dy + y) * out.stride + std::ptrdiff_t(dx) * 4;
            if (bgrx) {
                std::memcpy(row, image->data + std::ptrdiff_t(y) * image->bytes_per_line, std::size_t(image->width) * 4);
                continue;
            }
            for (int x = 0; x < image->width; ++x) {
                // XGetPixel handles the image's pixel size and byte order; the masks then pick out
                // the channels.
                const unsigned long p = XGetPixel(const_cast<XImage*>(image), x, y);
                row[4 * x] = to_8_bits(p, b);
                row[4 * x + 1] = to_8_bits(p, g);
                row[4 * x + 2] = to_8_bits(p, r);
                row[4 * x + 3] = 0;
            }
        }
    }

    // Each failure returns before serial is raised, though `out` may already be resized or partly
    // cleared by then. A lost connection takes precedence over the other failures.
    e_grab grab(const capture_target& target, bgrx_picture& out)
    {
        rect where;
        if (!locate(target, where)) return io_failed ? e_grab::no_display : e_grab::no_window;
        where.width = std::min(where.width, max_width);
        where.height = std::min(where.height, max_height);
        // Also refuses a region whose width or height is zero or negative.
        if (where.empty()) return e_grab::no_window;
        const rect visible = intersection(where, screen);
        out.resize(where.width, where.height);
        // Cleared only when the copy will not cover it all. A window at x = -100 has its visible
        // part copied to column 0 - (-100) = 100, leaving 100 black columns.
        if (visible.width != where.width || visible.height != where.height)
            std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t(0));
        used_shm = false;
        // A target wholly off the screen needs no request and counts as grabbed, all black.
        if (!visible.empty()) {
            // The search for the window may have left a code behind, from a window that vanished
            // meanwhile.
            x_error_code = 0;
            if (XImage* image = shm_image_of(visible.width, visible.height)) {
                // Read from the root, so whatever covers the target window is in the picture as
                // well.
                if (!XShmGetImage(display, root, image, visible.x, visible.y, AllPlanes) || x_error_code) {
                    problem = "the shared-memory grab failed";
                    return io_failed ? e_grab::no_display : e_grab::failed;
                }
                copy_image(image, out, visible.x - where.x, visible.y - where.y);
                used_shm = true;
            } else {
                // A refused attach in shm_image_of leaves its error code, which would make a good
                // plain grab look failed.
                x_error_code = 0;
                XImage* plain = XGetImage(display, root, visible.x, visible.y, unsigned(visible.width),
                                          unsigned(visible.height), AllPlanes, ZPixmap);
                if (!plain || x_error_code) {
                    if (plain) XDestroyImage(plain);
                    problem = "the grab failed";
                    return io_failed ? e_grab::no_display : e_grab::failed;
                }
                copy_image(plain, out, visible.x - where.x, visible.y - where.y);
                XDestroyImage(plain);
            }
        }
        ++out.serial;
        problem.clear();
        return e_grab::grabbed;
    }
};

// Makes no X call. The connection object is allocated once and kept for the grabber's life, which
// gives the exit handler a stable address.
x_screen_grabber::x_screen_grabber(std::string display, capture_target target)
    : display_(std::move(display)), target_(std::move(target)), x_(std::make_unique<connection>())
{
}

// Defined here because unique_ptr needs the complete connection type to delete it.
x_screen_grabber::~x_screen_grabber() = default;

e_grab x_screen_grabber::grab(bgrx_picture& out)
{
    connection& x = *x_;
    if (x.display && x.io_failed) {
        x.problem = "the X server connection was lost";
        x.close();
        x.next_open = clock_type::now() + retry_interval;
        return e_grab::no_display;
    }
    if (!x.display) {
        const auto now = clock_type::now();
        if (now < x.next_open) return e_grab::no_display;
        // Set before the attempt, so a failed open is also followed by the pause.
        x.next_open = now + retry_interval;
        if (!x.open(display_)) {
            // open can fail with the display already open and listed, so it is closed here too.
            x.close();
            return e_grab::no_display;
        }
    }
    const e_grab r = x.grab(target_, out);
    // The loss may come at any request, so the flag overrides whatever result the grab gave.
    // Reopening waits a full interval from here.
    if (x.io_failed) {
        x.problem = "the X server connection was lost";
        x.close();
        x.next_open = clock_type::now() + retry_interval;
        return e_grab::no_display;
    }
    return r;
}

bool x_screen_grabber::using_shared_memory() const { return x_->used_shm; }
const std::string& x_screen_grabber::last_problem() const { return x_->problem; }

}  // namespace Zurudezave::ZAV::TestSource
