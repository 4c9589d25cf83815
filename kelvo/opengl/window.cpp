/*
 * Runs a native window on a dedicated thread and lets its owner steer it from another.
 * Construction starts the thread and waits until the window has been created or creation has
 * failed. After that, messages go through `proc` on the window thread, while the owner's setters
 * store a value in the shared `impl` and then call `changed` to push it to the window. `proc`
 * takes the same mutex for size and visibility messages, so calls that can trigger those are made
 * with it released. Destruction asks the message loop to end and joins the thread, which keeps
 * `impl` alive while `proc` uses it.
 */
#include "kelvo/opengl/window.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Kelvo::OpenGL {

namespace pg = platform::gl;

namespace {
// Posted by the destructor to end the loop. Registered ids start at 0xC000, above the 0x7FFF where
// forwarding stops, so this one cannot be mistaken for a user message.
const unsigned int g_close_message = pg::register_window_message("window::close_window");

// Input and application messages that go to the user procedure.
bool forwarded(UINT m) {
    constexpr UINT wm_mousemove = 0x200, wm_xbuttondblclk = 0x20D, wm_capturechanged = 0x215, wm_mousehover = 0x2A1,
                   wm_mouseleave = 0x2A3, wm_hotkey = 0x312, wm_keydown = 0x100, wm_sysdeadchar = 0x107,
                   wm_unichar = 0x109, wm_mouseactivate = 0x21;
    // The key range ends at 0x107 and 0x109 is tested by itself, so 0x108 is not passed on.
    return (m >= wm_mousemove && m <= wm_xbuttondblclk) || m == wm_capturechanged || m == wm_mousehover ||
           m == wm_mouseleave || m == wm_hotkey || (m >= wm_keydown && m <= wm_sysdeadchar) || m == wm_unichar ||
           m == wm_mouseactivate || (m >= pg::WM_USER && m <= 0x7FFF);
}
}  // namespace

unsigned int get_setpixelformat_msg() {
    static const unsigned int id = pg::register_window_message("Kelvo::OpenGL::SetPixelFormat");
    return id;
}

// Everything the window thread and the owner share. Values are guarded by
// `lock`; the handle is atomic so that is_window() can read it alone.
struct window::impl {
    // Not recursive: code that holds it must not call `changed` or a getter that locks.
    mutable std::mutex lock;
    std::atomic<HWND> hwnd{nullptr};
    // Fetched on first need by `operator HDC` or the pixel-format message, then reused. Whoever
    // releases it also nulls it under the lock, so the other closing path skips it.
    HDC hdc = nullptr;
    std::thread thread;
    // Becomes true even when creation fails; otherwise `start` would wait forever.
    bool open_done = false;
    std::condition_variable opened;

    mutable std::mutex paint_lock;
    mutable std::condition_variable paint_cv;
    // A flag, not a count: several paints before a wait satisfy a single `wait_for_paint`.
    mutable bool paint_signalled = false;

    glm::ivec2 position{0, 0};
    // The size last stored by the owner or `auto_size`; WM_SIZE refreshes `client`, not this. The
    // default matches the 640 by 480 that `thread_proc` creates the window with.
    glm::ivec2 size{640, 480};
    // Written by the owner's setter and by WM_SHOWWINDOW, so it also follows changes the window
    // reports itself.
    bool visible = false;
    bool popup = true;
    bool title_bar = true;
    bool gets_focus = false;
    std::string name;
    bool has_name = false;
    HWND parent = nullptr;
    user_wndproc wndproc = nullptr;
    // Set when a check or a platform call on the window fails. `is_window` then answers false
    // without asking the platform, and the destructor skips hiding the window.
    mutable std::atomic<bool> lost{false};
    void* user_data = nullptr;
    bool draw_background = true;
    std::atomic<bool> closing{false};
    glm::ivec2 client{0, 0};
    std::vector<glm::ivec4> clip_rects, unclip_rects;

    void update_client_rect() {
        pg::rect r;
        if (pg::get_client_rect(hwnd, r)) {
            std::lock_guard guard(lock);
            client = {r.right - r.left, r.bottom - r.top};
        }
    }

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = static_cast<impl*>(pg::window_user_data(h));
        if (!self) return pg::def_window_proc(h, m, w, l);
        // The format goes on the cached DC, the same one `operator HDC` hands out. A request with
        // wParam 7 answers 7 on success and -1 on refusal.
        if (m == get_setpixelformat_msg()) {
            HDC dc;
            {
                std::lock_guard guard(self->lock);
                if (!self->hdc) self->hdc = pg::get_dc(h);
                dc = self->hdc;
            }
            return pg::set_pixel_format(dc, int(w)) ? LRESULT(w) : LRESULT(-1);
        }
        // Tested ahead of forwarding: once `closing` is set, whatever message comes next ends the
        // loop and the user procedure is no longer called. `destroy_window` may bring a WM_DESTROY
        // through here again; nulling `hdc` keeps the DC from being released twice.
        if (m == pg::WM_DESTROY || m == g_close_message || self->closing) {
            {
                std::lock_guard guard(self->lock);
                if (self->hdc) pg::release_dc(h, self->hdc);
                self->hdc = nullptr;
            }
            pg::post_quit_message(0);
            return pg::def_window_proc(h, m, w, l);
        }
        if (forwarded(m)) {
            user_wndproc user;
            void* data;
            {
                // Procedure and data are copied as a pair and the call is made unlocked, so the
                // user procedure can read or set window parameters, which lock again, without
                // deadlocking.
                std::lock_guard guard(self->lock);
                user = self->wndproc;
                data = self->user_data;
            }
            return user ? user(data, h, m, w, l) : pg::def_window_proc(h, m, w, l);
        }
        if (m == pg::WM_SIZE) {
            self->update_client_rect();
        } else if (m == pg::WM_PAINT) {
            // A pbuffer has no background to fill; waiters learn of the paint.
            {
                std::lock_guard guard(self->paint_lock);
                self->paint_signalled = true;
            }
            self->paint_cv.notify_one();
        } else if (m == pg::WM_SHOWWINDOW) {
            std::lock_guard guard(self->lock);
            self->visible = w == 1;
        }
        return pg::def_window_proc(h, m, w, l);
    }

    void thread_proc() {
        bool focus;
        {
            std::lock_guard guard(lock);
            focus = gets_focus;
        }
        HWND h = pg::create_window(focus ? pg::WS_EX_NOACTIVATE : 0, pg::WS_POPUP | pg::WS_CAPTION | pg::WS_THICKFRAME,
                                   0, 0, 640, 480, nullptr);
        if (h) {
            // Messages sent during creation come before `proc` is installed, so the first client
            // size has to be fetched explicitly below.
            pg::set_window_proc(h, proc, this);
            hwnd = h;
            update_client_rect();
        }
        {
            // The handle is stored before this flag is set, so once `start` returns the owner sees
            // the final outcome: a handle, or null after a failure.
            std::lock_guard guard(lock);
            open_done = true;
        }
        opened.notify_all();
        if (!h) return;
        // A quit message makes `get_message` return 0 and an error makes it negative; either one
        // ends the loop.
        pg::msg message;
        while (pg::get_message(message) > 0) pg::dispatch_message(message);
        // Has to happen on this thread, because the platform lets only the creating thread destroy
        // a window. After a close message the window still exists at this point.
        pg::destroy_window(h);
        hwnd = nullptr;
    }

    void start() {
        {
            // On a second start through `open`, a leftover true would end the wait below before
            // the new window exists.
            std::lock_guard guard(lock);
            open_done = false;
        }
        thread = std::thread([this] { thread_proc(); });
        std::unique_lock guard(lock);
        // The predicate covers a thread that is done before the wait begins, as well as spurious
        // wake-ups.
        opened.wait(guard, [&] { return open_done; });
    }
};

window::window() : m_impl(std::make_unique<impl>()) { m_impl->start(); }

void window::open() {
    // Waits for the previous message loop to end, so that loop must already be finishing.
    // Assigning a new thread over a joinable one would terminate the program.
    if (m_impl->thread.joinable()) m_impl->thread.join();
    m_impl->start();
}

window::~window() {
    // A moved-from window has no `impl` and nothing to close.
    if (!m_impl) return;
    impl& s = *m_impl;
    // Set before the window is touched, so that even a message caused by hiding it makes `proc`
    // quit.
    s.closing = true;
    HWND h = s.hwnd;
    if (h && !s.lost) {
        HWND parent;
        {
            std::lock_guard guard(s.lock);
            parent = s.parent;
        }
        if ((parent && !pg::is_window(parent)) || !pg::is_window(h)) {
            s.lost = true;
        } else {
            {
                // This scope closes before `show_window`: hiding produces messages that `proc`
                // handles on the window thread, and it needs the lock for them.
                std::lock_guard guard(s.lock);
                if (s.hdc) pg::release_dc(h, s.hdc);
                s.hdc = nullptr;
            }
            pg::show_window(h, false);
        }
    }
    // The close message ends the loop; a window already gone has ended it or
    // is about to with its WM_DESTROY. Either way the thread finishes.
    if (h) pg::post_message(h, g_close_message, 0, 0);
    if (s.thread.joinable()) s.thread.join();
}

// The thread holds a pointer to `impl`, not to the `window`, so a move does not disturb it.
// `m_clip` is built anew and points at this object; only its change count is copied.
window::window(window&& other) noexcept : m_impl(std::move(other.m_impl)) { m_clip.m_changes = other.m_clip.m_changes; }

window& window::operator=(window&& other) noexcept {
    if (this != &other) {
        // `gone` takes over the old `impl` and closes that window at the end of this block, once
        // the new one is in place. The assignment therefore blocks until the old thread has been
        // joined.
        window gone(std::move(*this));
        m_impl = std::move(other.m_impl);
        m_clip.m_changes = other.m_clip.m_changes;
    }
    return *this;
}

bool window::is_window() const {
    if (!m_impl) return false;
    HWND h = m_impl->hwnd;
    if (!h || m_impl->lost) return false;
    HWND parent;
    {
        std::lock_guard guard(m_impl->lock);
        parent = m_impl->parent;
    }
    // A stored parent must be alive too; a null parent is not checked.
    if ((parent && !pg::is_window(parent)) || !pg::is_window(h)) {
        m_impl->lost = true;
        return false;
    }
    return true;
}

bool window::wait_for_paint(unsigned milliseconds) const {
    std::unique_lock guard(m_impl->paint_lock);
    // A paint that arrived before the call counts, so a wait of 0 milliseconds works as a poll.
    if (!m_impl->paint_cv.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                   [&] { return m_impl->paint_signalled; }))
        return false;
    // Consumed here, so the next wait needs another WM_PAINT.
    m_impl->paint_signalled = false;
    return true;
}

window::operator HDC() const {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->hdc) m_impl->hdc = pg::get_dc(m_impl->hwnd);
    return m_impl->hdc;
}

window::operator HWND() const { return m_impl ? m_impl->hwnd.load() : nullptr; }

void*& window::user_data() { return m_impl->user_data; }
void* window::user_data() const { return m_impl->user_data; }
glm::ivec2 window::client_rect() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->client;
}
bool& window::draw_background() { return m_impl->draw_background; }
window::user_wndproc& window::wndproc() { return m_impl->wndproc; }

void window::read(int slot, glm::ivec2& value) const {
    std::lock_guard guard(m_impl->lock);
    value = slot == 0 ? m_impl->position : m_impl->size;
}
// The slot picks the field, while the index given to `changed` picks what is applied. `title_bar`
// has slot 8 but index 5, because it and `popup` together form one style. Slots other than 2, 5
// and 8 mean `gets_focus`.
void window::read(int slot, bool& value) const {
    std::lock_guard guard(m_impl->lock);
    value = slot == 2 ? m_impl->visible : slot == 5 ? m_impl->popup : slot == 8 ? m_impl->title_bar : m_impl->gets_focus;
}
void window::read(int, HWND& value) const {
    std::lock_guard guard(m_impl->lock);
    value = m_impl->parent;
}
void window::write(int slot, const glm::ivec2& value) {
    std::lock_guard guard(m_impl->lock);
    (slot == 0 ? m_impl->position : m_impl->size) = value;
}
void window::write(int slot, bool value) {
    std::lock_guard guard(m_impl->lock);
    (slot == 2 ? m_impl->visible : slot == 5 ? m_impl->popup : slot == 8 ? m_impl->title_bar : m_impl->gets_focus) =
        value;
}
void window::write(int, HWND value) {
    std::lock_guard guard(m_impl->lock);
    m_impl->parent = value;
}

std::string window::parameter_str::get() const {
    std::lock_guard guard(m_owner->m_impl->lock);
    return m_owner->m_impl->name;
}

window::parameter_str& window::parameter_str::operator=(const char* text) {
    {
        // The lock is confined to this block because `changed` takes it again.
        std::lock_guard guard(m_owner->m_impl->lock);
        m_owner->m_impl->has_name = text != nullptr;
        m_owner->m_impl->name = text ? text : "";
    }
    m_owner->changed(3);
    return *this;
}

// Pushes stored values to the window. Indices 3 and 4 are finished after one call; the others,
// with 0, 1 and 2 arriving through `default`, go on to `set_window_pos`, which applies position,
// size and visibility together.
void window::changed(int index) {
    impl& s = *m_impl;
    HWND h = s.hwnd;
    auto fail = [&] { s.lost = true; };
    std::unique_lock guard(s.lock);
    switch (index) {
    case 3:
        if (!pg::set_window_text(h, s.name.c_str())) fail();
        return;
    case 4:
        if (!pg::set_parent(h, s.parent)) fail();
        return;
    case 5: {
        // With `popup` false the style is WS_CHILD, whatever `title_bar` holds.
        std::uint32_t style = !s.popup ? pg::WS_CHILD
                              : s.title_bar ? pg::WS_POPUP | pg::WS_CAPTION | pg::WS_THICKFRAME
                                            : pg::WS_POPUP;
        // The setter returns the previous style, for which 0 is a legal value. Only a zero result
        // together with a fresh error code means failure, so the old code is cleared first.
        pg::set_last_error(0);
        if (pg::set_window_style(h, style) == 0 && pg::get_last_error() != 0) fail();
        break;
    }
    case 6: {
        // Rectangles are client coordinates moved by the window's origin in
        // client coordinates (the frame sizes, negated).
        pg::rect f;
        pg::get_window_rect(h, f);
        int ox = 0, oy = 0;
        pg::client_to_screen(h, ox, oy);
        ox = f.left - ox;
        oy = f.top - oy;
        auto build = [&](const std::vector<glm::ivec4>& rects) {
            std::vector<pg::rect> out;
            for (auto& r : rects) out.push_back({r.x + ox, r.y + oy, r.z + ox, r.w + oy});
            return out;
        };
        pg::region rg{build(s.clip_rects), build(s.unclip_rects)};
        if (!pg::set_window_region(h, &rg)) fail();
        break;
    }
    case 7:
        pg::set_last_error(0);
        if (pg::set_window_ex_style(h, s.gets_focus ? pg::WS_EX_NOACTIVATE : 0) == 0 && pg::get_last_error() != 0)
            fail();
        break;
    default:
        break;
    }
    // SWP_FRAMECHANGED makes the platform recompute the frame, which a changed style needs to take
    // effect. Visibility is passed along too, so moving a hidden window leaves it hidden.
    const unsigned flags = pg::SWP_NOZORDER | pg::SWP_FRAMECHANGED | (s.visible ? pg::SWP_SHOWWINDOW : pg::SWP_HIDEWINDOW);
    glm::ivec2 p = s.position, z = s.size;
    // `set_window_pos` makes the window thread handle WM_SIZE and WM_SHOWWINDOW, where `proc`
    // locks. Keeping the lock across the call would leave both threads waiting on each other.
    guard.unlock();
    if (!pg::set_window_pos(h, p.x, p.y, z.x, z.y, flags)) fail();
}

void window::auto_size() {
    impl& s = *m_impl;
    std::unique_lock guard(s.lock);
    // Without clip rectangles there is no extent to fit, and the INT_MIN start values would enter
    // the sum.
    if (s.clip_rects.empty()) return;
    int ex = INT_MIN, ey = INT_MIN;
    for (auto& r : s.clip_rects) {
        ex = std::max(ex, r.x + r.z);
        ey = std::max(ey, r.y + r.w);
    }
    HWND h = s.hwnd;
    pg::rect w, c;
    pg::get_window_rect(h, w);
    pg::get_client_rect(h, c);
    pg::client_to_screen(h, c.left, c.top);
    pg::client_to_screen(h, c.right, c.bottom);
    glm::ivec2 size{ex + c.left + c.right - w.left - w.right, ey + c.top + c.bottom - w.top - w.bottom};
    // An unchanged result stops here and spares the window a frame update.
    if (size == s.size) return;
    s.size = size;
    const unsigned flags = pg::SWP_NOZORDER | pg::SWP_FRAMECHANGED | (s.visible ? pg::SWP_SHOWWINDOW : pg::SWP_HIDEWINDOW);
    glm::ivec2 p = s.position;
    guard.unlock();
    if (!pg::set_window_pos(h, p.x, p.y, size.x, size.y, flags)) s.lost = true;
}

window::clip_impl& window::clip_impl::operator=(const glm::ivec4& r) {
    {
        std::lock_guard guard(m_window->m_impl->lock);
        // Assignment starts over: earlier cut-outs go together with the old clip list.
        m_window->m_impl->clip_rects.assign(1, r);
        m_window->m_impl->unclip_rects.clear();
    }
    apply();
    return *this;
}
window::clip_impl& window::clip_impl::operator=(const std::vector<glm::ivec4>& r) {
    {
        std::lock_guard guard(m_window->m_impl->lock);
        m_window->m_impl->clip_rects = r;
        m_window->m_impl->unclip_rects.clear();
    }
    apply();
    return *this;
}
window::clip_impl& window::clip_impl::operator+=(const glm::ivec4& r) { return *this += std::vector<glm::ivec4>{r}; }
window::clip_impl& window::clip_impl::operator+=(const std::vector<glm::ivec4>& r) {
    {
        std::lock_guard guard(m_window->m_impl->lock);
        auto& l = m_window->m_impl->clip_rects;
        l.insert(l.end(), r.begin(), r.end());
    }
    apply();
    return *this;
}
window::clip_impl& window::clip_impl::operator-=(const glm::ivec4& r) { return *this -= std::vector<glm::ivec4>{r}; }
window::clip_impl& window::clip_impl::operator-=(const std::vector<glm::ivec4>& r) {
    {
        std::lock_guard guard(m_window->m_impl->lock);
        // Cut-outs have their own list, so `clip_rects` stays as it was and a later `+=` does not
        // remove them.
        auto& l = m_window->m_impl->unclip_rects;
        l.insert(l.end(), r.begin(), r.end());
    }
    apply();
    return *this;
}
void window::clip_impl::clear() {
    {
        std::lock_guard guard(m_window->m_impl->lock);
        m_window->m_impl->clip_rects.clear();
        m_window->m_impl->unclip_rects.clear();
    }
    apply();
}
void window::clip_impl::start_changes() { ++m_changes; }
void window::clip_impl::finish_changes() {
    // Calls nest: after two `start_changes`, the first finish brings the count to 1 and the second
    // to 0, which applies the edits in one go. An unmatched finish leaves -1, and edits are then
    // stored but not applied.
    if (--m_changes == 0) m_window->changed(6);
}
void window::clip_impl::apply() {
    if (m_changes == 0) m_window->changed(6);
}

}  // namespace Kelvo::OpenGL
