#pragma once
// The window-system calls the OpenGL library makes, on EGL's surfaceless
// platform (Mesa's software renderer; no display, no GPU). Windows are
// virtual: each has the state a real one would keep, a message queue on the
// thread that created it, and a device context that is an EGL pbuffer of its
// client size. One virtual 60 Hz monitor answers the vertical-blank and HDR
// queries. Handles are small numbers, so a stale one is simply not found.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::gl {

using HWND = struct hwnd_tag*;
using HDC = struct hdc_tag*;
using HGLRC = struct hglrc_tag*;
using BOOL = int;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Messages with their platform numbers.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_USER = 0x0400;

// Styles.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000u;

// Window-position flags.
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Frame of a virtual window: a sizing border on every side and a caption on
// top, so that client and window rectangles differ as they do on screen.
inline constexpr int frame_border = 4;
inline constexpr int caption_height = 20;

struct rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const rect&) const = default;
};

struct msg {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    void* reply = nullptr;  // set for a sent message: where its result goes
};

// ---- windows and message queues ----

// The calling thread's last error (set by failing calls, as the platform does).
unsigned get_last_error();
void set_last_error(unsigned code);
inline constexpr unsigned ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr unsigned ERROR_ACCESS_DENIED = 5;
// The parent stand-in of top-level windows.
HWND desktop_window();

// Registers a message name; the same name always gives the same id (0xC000 up).
UINT register_window_message(const char* name);

// Creates a window owned by the calling thread (its messages queue there).
// Returns null when the test hook says so.
HWND create_window(std::uint32_t ex_style, std::uint32_t style, int x, int y, int width, int height, HWND parent);
BOOL destroy_window(HWND);  // only on the owning thread; sends WM_DESTROY
BOOL is_window(HWND);
BOOL set_window_proc(HWND, WNDPROC, void* user_data);
void* window_user_data(HWND);
LRESULT def_window_proc(HWND, UINT, WPARAM, LPARAM);

BOOL post_message(HWND, UINT, WPARAM, LPARAM);
// Runs the window's procedure on its own thread and returns its result; from
// the owning thread, directly. 0 when the window is (or goes) away first.
LRESULT send_message(HWND, UINT, WPARAM, LPARAM);
// Blocks until a message for the calling thread arrives: 1 for a message,
// 0 for WM_QUIT.
int get_message(msg& out);
LRESULT dispatch_message(const msg&);
void post_quit_message(int code);

// Position, size, visibility: WM_SIZE when the client size changes,
// WM_SHOWWINDOW when visibility changes, WM_PAINT when shown.
BOOL set_window_pos(HWND, int x, int y, int width, int height, UINT flags);
BOOL show_window(HWND, bool show);
BOOL set_window_text(HWND, const char* text);
std::string window_text(HWND);
HWND set_parent(HWND, HWND parent);  // returns the old parent, or the desktop stand-in when none
HWND get_parent(HWND);
std::uint32_t set_window_style(HWND, std::uint32_t style);  // previous style, 0 on failure
std::uint32_t set_window_ex_style(HWND, std::uint32_t ex_style);
std::uint32_t window_style(HWND);
std::uint32_t window_ex_style(HWND);
BOOL is_window_visible(HWND);
// A region: the union of `rects`, exclusive-or the union of `xor_rects`,
// in window coordinates.
struct region {
    std::vector<rect> rects;
    std::vector<rect> xor_rects;
    bool operator==(const region&) const = default;
};
BOOL set_window_region(HWND, const region* r);  // null clears it
region window_region(HWND);
BOOL get_window_rect(HWND, rect& out);  // screen coordinates
BOOL get_client_rect(HWND, rect& out);  // 0, 0, client width, client height
BOOL client_to_screen(HWND, int& x, int& y);
// The frame sizes of a style: left, top, right, bottom margins.
rect frame_of_style(std::uint32_t style);

// ---- device contexts and pixel formats ----

struct pixel_format_request {
    bool double_buffer = false;
    bool rgba_float = false;  // the 16-bit float colour format
};
HDC get_dc(HWND);
int release_dc(HWND, HDC);
// The ordinary 8-bit RGBA format is 1; a 16-bit float format is 2 where
// the driver offers one (Mesa's pbuffers do) and no hook withholds it.
int choose_pixel_format(HDC, const pixel_format_request&);
int choose_pixel_formats(HDC, const pixel_format_request&, int* formats, int max_formats);
BOOL set_pixel_format(HDC, int format);  // a DC keeps the first format set on it
int pixel_format(HDC);
int describe_pixel_format(HDC, int format, pixel_format_request* out);  // the number of formats, 0 for a bad index
// Pbuffers have nothing to show: a swap is only counted, per DC, so that
// callers can see when one happened (0 for a DC of no live window).
void swap_buffers(HDC);
std::uint64_t swap_count(HDC);

// ---- GL contexts ----

enum class context_profile { none, core, compatibility };
struct context_attributes {
    int major = 0, minor = 0;  // 0, 0: the driver's default
    context_profile profile = context_profile::none;
};
HGLRC create_context(HDC);  // the driver's default context
HGLRC create_context_attribs(HDC, HGLRC share, const context_attributes*);
BOOL delete_context(HGLRC);
BOOL make_current(HDC, HGLRC);  // (any, null) releases the calling thread's context
HGLRC current_context();
HDC current_dc();
BOOL share_lists(HGLRC, HGLRC);  // objects are shared only at creation here
bool has_create_context_attribs();

// ---- the virtual monitor ----

using HMONITOR = struct hmonitor_tag*;
HMONITOR monitor_from_window(HWND);
HMONITOR monitor_from_point(int x, int y);
struct monitor_info {
    rect area;
    std::string device_name;
};
BOOL get_monitor_info(HMONITOR, monitor_info& out);
// The display frequency of the named output, 0 when the name is unknown.
bool display_frequency(const std::string& device_name, unsigned& hz);

// Performance counter and sleeping (through the hooks below).
std::int64_t query_performance_counter();
std::int64_t query_performance_frequency();
void sleep_ms(unsigned ms);
void sleep_ticks(std::int64_t ticks);

// The vertical-blank entry points; null when withheld.
struct vblank_calls {
    // Opens the output a DC shows; 0 on success.
    long (*open_adapter)(HDC, unsigned* adapter, unsigned* source_id);
    long (*close_adapter)(unsigned adapter);
    // Sleeps to the next refresh tick of the monitor; 0 on success.
    long (*wait_for_vertical_blank)(unsigned adapter, unsigned source_id);
};
const vblank_calls* find_vblank_calls();
HDC create_display_dc(const std::string& device_name);  // null for an unknown name
void delete_display_dc(HDC);
// There is no compositor: its flush is absent.
using dwm_flush_fn = long (*)();
dwm_flush_fn find_dwm_flush();

// Outputs for the HDR query: one per monitor, SDR unless a hook says HDR.
enum class output_color_space { rgb_full_g22_none_p709, rgb_full_g2084_none_p2020 };
struct output_desc {
    HMONITOR monitor = nullptr;
    output_color_space color_space = output_color_space::rgb_full_g22_none_p709;
};
std::vector<output_desc> enumerate_outputs();
// Changes with every change of the output configuration (a hook's change).
unsigned output_configuration_generation();

// ---- test hooks ----
namespace hooks {
// A clock in counter ticks at the given frequency; null restores the real one.
void set_clock(std::function<std::int64_t()> counter, std::int64_t frequency);
// Sleeps go here instead of to the system; null restores real sleeping.
// The sleeper is given counter ticks of the clock in force.
void set_sleep(std::function<void(std::int64_t ticks)> sleep);
void withhold_vblank_calls(bool withheld);
void set_monitor_rate(unsigned hz);  // 0 and 1 as a display reports them
void set_hdr_output(bool hdr);
// The next create_window calls fail (count of failures).
void fail_window_creation(int count);
void withhold_create_context_attribs(bool withheld);
// The float format is not offered (a driver without float configs).
void withhold_float_formats(bool withheld);
void reset();
}  // namespace hooks

}  // namespace platform::gl
