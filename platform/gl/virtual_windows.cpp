// Virtual windows: state, a message queue on the creating thread, and the
// messages that changes of size and visibility would bring.
#include "platform/gl/internal.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::gl {
namespace {

struct message_queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<msg> messages;
    bool quit = false;
    int quit_code = 0;

    void post(const msg& m) {
        {
            std::lock_guard guard(lock);
            messages.push_back(m);
        }
        ready.notify_one();
    }
};

struct window_record {
    std::uintptr_t id = 0;
    std::shared_ptr<message_queue> queue;
    std::thread::id owner;
    WNDPROC proc = nullptr;
    void* user_data = nullptr;
    std::uint32_t style = 0, ex_style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool destroyed = false;  // WM_DESTROY is on its way
    int reported_client_w = 0, reported_client_h = 0;
    std::string text;
    std::uintptr_t parent = 0;
    region rgn;
    detail::dc_state dc;
};

constexpr std::uintptr_t desktop_id = 1;

struct registry {
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<window_record>> windows;
    std::map<std::string, UINT> message_names;
    std::uintptr_t next_id = 0x100;
};

registry& reg() {
    static registry* r = new registry;  // outlives every thread's last call
    return *r;
}

thread_local unsigned t_last_error = 0;

std::shared_ptr<message_queue>& this_queue() {
    thread_local std::shared_ptr<message_queue> q = std::make_shared<message_queue>();
    return q;
}

std::uintptr_t id_of(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }
HWND hwnd_of(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

// The live record of a handle, with the registry locked by the caller.
window_record* find(std::uintptr_t id) {
    auto it = reg().windows.find(id);
    if (it == reg().windows.end() || it->second->destroyed) return nullptr;
    return it->second.get();
}

window_record* find_or_fail(HWND h) {
    window_record* w = find(id_of(h));
    if (!w) t_last_error = ERROR_INVALID_WINDOW_HANDLE;
    return w;
}

void client_size(const window_record& w, int& cw, int& ch) {
    rect f = frame_of_style(w.style);
    cw = std::max(0, w.width - f.left - f.right);
    ch = std::max(0, w.height - f.top - f.bottom);
}

// Posts WM_SIZE (and WM_PAINT when visible) when the client size moved.
void notify_client_size(window_record& w) {
    int cw, ch;
    client_size(w, cw, ch);
    if (cw == w.reported_client_w && ch == w.reported_client_h) return;
    w.reported_client_w = cw;
    w.reported_client_h = ch;
    w.queue->post({hwnd_of(w.id), WM_SIZE, 0, LPARAM((std::uint32_t(ch) << 16) | (std::uint32_t(cw) & 0xFFFF))});
    if (w.visible) w.queue->post({hwnd_of(w.id), WM_PAINT, 0, 0});
}

void set_visible(window_record& w, bool visible) {
    if (w.visible == visible) return;
    w.visible = visible;
    w.queue->post({hwnd_of(w.id), WM_SHOWWINDOW, WPARAM(visible ? 1 : 0), 0});
    if (visible) w.queue->post({hwnd_of(w.id), WM_PAINT, 0, 0});
}

// Marks a window and its descendants gone; WM_DESTROY reaches each on its
// own thread. Returns the records to finish on this thread.
void mark_destroyed(std::uintptr_t id, std::vector<std::shared_ptr<window_record>>& here) {
    auto it = reg().windows.find(id);
    if (it == reg().windows.end() || it->second->destroyed) return;
    auto w = it->second;
    w->destroyed = true;
    for (auto& [child_id, child] : reg().windows)
        if (child->parent == id) mark_destroyed(child_id, here);
    if (w->owner == std::this_thread::get_id())
        here.push_back(w);
    else
        w->queue->post({hwnd_of(id), WM_DESTROY, 0, 0});
}

void finish_destroyed(const std::shared_ptr<window_record>& w) {
    if (w->proc) w->proc(hwnd_of(w->id), WM_DESTROY, 0, 0);
    std::lock_guard guard(reg().lock);
    if (w->dc.surface) detail::destroy_surface(w->dc.surface);
    w->dc.surface = nullptr;
    reg().windows.erase(w->id);
}

int g_fail_windows = 0;

struct reply_slot {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    LRESULT result = 0;
};

}  // namespace

namespace hooks {
void fail_window_creation(int count) {
    std::lock_guard guard(reg().lock);
    g_fail_windows = count;
}
}  // namespace hooks

unsigned get_last_error() { return t_last_error; }
void set_last_error(unsigned code) { t_last_error = code; }
HWND desktop_window() { return hwnd_of(desktop_id); }

rect frame_of_style(std::uint32_t style) {
    rect f;
    if (style & WS_CHILD) return f;
    if (style & WS_THICKFRAME) f = {frame_border, frame_border, frame_border, frame_border};
    if ((style & WS_CAPTION) == WS_CAPTION) f.top += caption_height;
    return f;
}

UINT register_window_message(const char* name) {
    if (!name || !*name) return 0;
    std::lock_guard guard(reg().lock);
    auto [it, added] = reg().message_names.try_emplace(name, UINT(0xC000 + reg().message_names.size()));
    return it->second;
}

HWND create_window(std::uint32_t ex_style, std::uint32_t style, int x, int y, int width, int height, HWND parent) {
    std::lock_guard guard(reg().lock);
    if (g_fail_windows > 0) {
        --g_fail_windows;
        t_last_error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (parent && !find(id_of(parent))) {
        t_last_error = ERROR_INVALID_WINDOW_HANDLE;
        return nullptr;
    }
    auto w = std::make_shared<window_record>();
    w->id = reg().next_id++;
    w->queue = this_queue();
    w->owner = std::this_thread::get_id();
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->parent = id_of(parent);
    client_size(*w, w->reported_client_w, w->reported_client_h);
    reg().windows.emplace(w->id, w);
    if (style & WS_VISIBLE) set_visible(*w, true);
    return hwnd_of(w->id);
}

BOOL destroy_window(HWND h) {
    std::vector<std::shared_ptr<window_record>> here;
    {
        std::lock_guard guard(reg().lock);
        window_record* w = find_or_fail(h);
        if (!w) return 0;
        if (w->owner != std::this_thread::get_id()) {
            t_last_error = ERROR_ACCESS_DENIED;
            return 0;
        }
        mark_destroyed(w->id, here);
    }
    for (auto& w : here) finish_destroyed(w);
    return 1;
}

BOOL is_window(HWND h) {
    std::lock_guard guard(reg().lock);
    return find(id_of(h)) ? 1 : 0;
}

BOOL set_window_proc(HWND h, WNDPROC proc, void* user_data) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    w->proc = proc;
    w->user_data = user_data;
    return 1;
}

void* window_user_data(HWND h) {
    // Still there while WM_DESTROY is being handled.
    std::lock_guard guard(reg().lock);
    auto it = reg().windows.find(id_of(h));
    return it != reg().windows.end() ? it->second->user_data : nullptr;
}

LRESULT def_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL post_message(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    w->queue->post({h, message, wparam, lparam});
    return 1;
}

LRESULT send_message(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    auto slot = std::make_shared<reply_slot>();
    {
        std::lock_guard guard(reg().lock);
        window_record* w = find_or_fail(h);
        if (!w) return 0;
        if (w->owner != std::this_thread::get_id()) {
            // The queue holds a reference to the slot until the message is handled.
            auto* held = new std::shared_ptr<reply_slot>(slot);
            w->queue->post({h, message, wparam, lparam, held});
        } else {
            slot.reset();
        }
    }
    if (!slot) return dispatch_message({h, message, wparam, lparam, nullptr});
    std::unique_lock guard(slot->lock);
    while (!slot->ready.wait_for(guard, std::chrono::milliseconds(10), [&] { return slot->done; })) {
        guard.unlock();
        const bool alive = is_window(h);
        guard.lock();
        if (!alive && !slot->done) return 0;
    }
    return slot->result;
}

int get_message(msg& out) {
    message_queue& q = *this_queue();
    std::unique_lock guard(q.lock);
    q.ready.wait(guard, [&] { return !q.messages.empty() || q.quit; });
    if (!q.messages.empty()) {
        out = q.messages.front();
        q.messages.pop_front();
        return 1;
    }
    q.quit = false;
    out = {nullptr, WM_QUIT, WPARAM(q.quit_code), 0};
    return 0;
}

namespace {
LRESULT run_procedure(const msg& m) {
    std::shared_ptr<window_record> w;
    {
        std::lock_guard guard(reg().lock);
        auto it = reg().windows.find(id_of(m.hwnd));
        if (it == reg().windows.end()) return 0;
        w = it->second;
        if (w->destroyed && m.message != WM_DESTROY) return 0;
    }
    if (m.message == WM_DESTROY && w->destroyed) {
        finish_destroyed(w);
        return 0;
    }
    return w->proc ? w->proc(m.hwnd, m.message, m.wparam, m.lparam) : def_window_proc(m.hwnd, m.message, m.wparam, m.lparam);
}
}  // namespace

LRESULT dispatch_message(const msg& m) {
    const LRESULT result = run_procedure(m);
    if (m.reply) {
        auto* held = static_cast<std::shared_ptr<reply_slot>*>(m.reply);
        {
            std::lock_guard guard((*held)->lock);
            (*held)->result = result;
            (*held)->done = true;
        }
        (*held)->ready.notify_all();
        delete held;
    }
    return result;
}

void post_quit_message(int code) {
    message_queue& q = *this_queue();
    {
        std::lock_guard guard(q.lock);
        q.quit = true;
        q.quit_code = code;
    }
    q.ready.notify_one();
}

BOOL set_window_pos(HWND h, int x, int y, int width, int height, UINT flags) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    constexpr UINT nosize = 0x0001, nomove = 0x0002;
    if (!(flags & nomove)) {
        w->x = x;
        w->y = y;
    }
    if (!(flags & nosize)) {
        w->width = std::max(0, width);
        w->height = std::max(0, height);
    }
    if (flags & SWP_SHOWWINDOW) set_visible(*w, true);
    if (flags & SWP_HIDEWINDOW) set_visible(*w, false);
    notify_client_size(*w);
    return 1;
}

BOOL show_window(HWND h, bool show) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    BOOL was = w->visible;
    set_visible(*w, show);
    return was;
}

BOOL set_window_text(HWND h, const char* text) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    w->text = text ? text : "";
    return 1;
}

std::string window_text(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w ? w->text : std::string();
}

HWND set_parent(HWND h, HWND parent) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return nullptr;
    if (parent && parent != desktop_window() && !find_or_fail(parent)) return nullptr;
    std::uintptr_t old = w->parent ? w->parent : desktop_id;
    w->parent = parent == desktop_window() ? 0 : id_of(parent);
    return hwnd_of(old);
}

HWND get_parent(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w ? hwnd_of(w->parent) : nullptr;
}

std::uint32_t set_window_style(HWND h, std::uint32_t style) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    std::uint32_t old = w->style | (w->visible ? WS_VISIBLE : 0);
    w->style = style & ~WS_VISIBLE;
    notify_client_size(*w);
    return old;
}

std::uint32_t set_window_ex_style(HWND h, std::uint32_t ex_style) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    std::uint32_t old = w->ex_style;
    w->ex_style = ex_style;
    return old;
}

std::uint32_t window_style(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w ? w->style | (w->visible ? WS_VISIBLE : 0) : 0;
}

std::uint32_t window_ex_style(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w ? w->ex_style : 0;
}

BOOL is_window_visible(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w && w->visible;
}

BOOL set_window_region(HWND h, const region* r) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    w->rgn = r ? *r : region{};
    return 1;
}

region window_region(HWND h) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(id_of(h));
    return w ? w->rgn : region{};
}

BOOL get_window_rect(HWND h, rect& out) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    out = {w->x, w->y, w->x + w->width, w->y + w->height};
    return 1;
}

BOOL get_client_rect(HWND h, rect& out) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    int cw, ch;
    client_size(*w, cw, ch);
    out = {0, 0, cw, ch};
    return 1;
}

BOOL client_to_screen(HWND h, int& x, int& y) {
    std::lock_guard guard(reg().lock);
    window_record* w = find_or_fail(h);
    if (!w) return 0;
    rect f = frame_of_style(w->style);
    x += w->x + f.left;
    y += w->y + f.top;
    return 1;
}

// A window's DC carries the window's handle value.
HDC get_dc(HWND h) {
    std::lock_guard guard(reg().lock);
    return find_or_fail(h) ? reinterpret_cast<HDC>(h) : nullptr;
}

int release_dc(HWND h, HDC dc) { return dc && reinterpret_cast<HWND>(dc) == h ? 1 : 0; }

namespace detail {
bool with_dc(HDC dc, const std::function<void(dc_state&, int, int)>& f) {
    std::lock_guard guard(reg().lock);
    window_record* w = find(reinterpret_cast<std::uintptr_t>(dc));
    if (!w) return false;
    int cw, ch;
    client_size(*w, cw, ch);
    f(w->dc, cw, ch);
    return true;
}
}  // namespace detail

int choose_pixel_format(HDC dc, const pixel_format_request& request) {
    int format = 0;
    choose_pixel_formats(dc, request, &format, 1);
    return format;
}

int choose_pixel_formats(HDC dc, const pixel_format_request& request, int* formats, int max_formats) {
    int count = 0;
    detail::with_dc(dc, [&](detail::dc_state&, int, int) {
        for (int f = 1; f <= detail::format_count() && count < max_formats; ++f)
            if (detail::format_is_float(f) == request.rgba_float) formats[count++] = f;
    });
    return count;
}

BOOL set_pixel_format(HDC dc, int format) {
    BOOL ok = 0;
    detail::with_dc(dc, [&](detail::dc_state& s, int, int) {
        if (format < 1 || format > detail::format_count()) return;
        if (s.format != 0 && s.format != format) return;
        s.format = format;
        ok = 1;
    });
    return ok;
}

int pixel_format(HDC dc) {
    int format = 0;
    detail::with_dc(dc, [&](detail::dc_state& s, int, int) { format = s.format; });
    return format;
}

int describe_pixel_format(HDC dc, int format, pixel_format_request* out) {
    int count = 0;
    detail::with_dc(dc, [&](detail::dc_state&, int, int) { count = detail::format_count(); });
    if (format < 1 || format > count) return 0;
    if (out) *out = {true, detail::format_is_float(format)};
    return count;
}

void swap_buffers(HDC dc) {
    detail::with_dc(dc, [](detail::dc_state& s, int, int) { ++s.swaps; });
}

std::uint64_t swap_count(HDC dc) {
    std::uint64_t n = 0;
    detail::with_dc(dc, [&](detail::dc_state& s, int, int) { n = s.swaps; });
    return n;
}

}  // namespace platform::gl
