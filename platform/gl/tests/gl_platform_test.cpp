/*
 * Exercises the virtual window system, its GL contexts and its monitor through the public calls
 * alone. Windows that need a thread of their own live in a helper whose procedure records messages
 * under a lock, and tests wait on that record before they check it. GL tests go from window to DC
 * to pixel format to context, then read GL state or pixels back. Timing tests replace the clock
 * and the sleeper, so they take no real time. Hooks are process-wide, so the fixture that tests
 * with hooks use puts them back afterwards.
 */
#include "platform/gl/gl_platform.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::gl {
namespace {

// The reset sits in the destructor, so it also runs when an ASSERT leaves the test body early.
struct hooks_reset : ::testing::Test {
    ~hooks_reset() override { hooks::reset(); }
};

// A window on a thread of its own that records what its procedure sees.
struct threaded_window {
    // Guards seen, which the window's thread fills while the test reads it.
    std::mutex lock;
    std::vector<msg> seen;
    std::atomic<HWND> hwnd{nullptr};
    // Separate from hwnd because a null hwnd is also the result of a failed creation.
    std::atomic<bool> created{false};
    std::thread thread;

    // Runs on the window's own thread. WM_USER + 1 is the helper's request to stop, WM_USER + 2
    // answers 42 so that a sent message's result can be recognised, and WM_DESTROY ends the loop
    // when the window is destroyed from outside.
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = static_cast<threaded_window*>(window_user_data(h));
        std::lock_guard guard(self->lock);
        self->seen.push_back({h, m, w, l});
        if (m == WM_USER + 1 || m == WM_DESTROY) post_quit_message(0);
        return LRESULT(m == WM_USER + 2 ? 42 : 0);
    }

    explicit threaded_window(std::uint32_t style = WS_POPUP | WS_CAPTION | WS_THICKFRAME) {
        thread = std::thread([this, style] {
            HWND h = create_window(0, style, 0, 0, 640, 480, nullptr);
            // The procedure is in place before hwnd is published, so messages that a test causes
            // are recorded from the first one.
            if (h) set_window_proc(h, proc, this);
            hwnd = h;
            // Set last, and on failure too: the constructor spins on it and may then read hwnd.
            created = true;
            if (!h) return;
            msg m;
            while (get_message(m) > 0) dispatch_message(m);
            // Only the owning thread may destroy the window, so this happens here and not in the
            // destructor. If a destroyed parent already took the window, the handle is simply not
            // found.
            destroy_window(h);
        });
        while (!created) std::this_thread::yield();
    }
    // Asks the loop to stop by message, then joins, because the thread uses this object's members
    // until it ends. When the window is already gone, WM_DESTROY has ended the loop and no message
    // is needed.
    ~threaded_window() {
        if (is_window(hwnd)) post_message(hwnd, WM_USER + 1, 0, 0);
        thread.join();
    }
    // Returns a copy, so callers can walk it without holding the lock.
    std::vector<UINT> messages() {
        std::lock_guard guard(lock);
        std::vector<UINT> out;
        for (auto& m : seen) out.push_back(m.message);
        return out;
    }
    // Polls until the message has been recorded, with no time limit, so wait only for one that
    // must arrive. A message recorded earlier counts as well.
    void wait_for(UINT message) {
        for (;;) {
            for (UINT m : messages())
                if (m == message) return;
            std::this_thread::yield();
        }
    }
};

TEST_F(hooks_reset, ChangesFromAnotherThreadArriveAsMessagesInOrder) {
    threaded_window w;
    ASSERT_NE(w.hwnd.load(), nullptr);
    rect client;
    ASSERT_TRUE(get_client_rect(w.hwnd, client));
    // The frame takes 8 from the width and 28 from the height: 640 by 480 leaves 632 by 452.
    EXPECT_EQ(client, (rect{0, 0, 640 - 2 * frame_border, 480 - 2 * frame_border - caption_height}));
    EXPECT_FALSE(is_window_visible(w.hwnd));

    ASSERT_TRUE(set_window_pos(w.hwnd, 10, 20, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW));
    ASSERT_TRUE(set_window_pos(w.hwnd, 10, 20, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW));  // no change: no message
    show_window(w.hwnd, false);  // the user hides it
    // Acts as a fence: messages are handled in order, so once this one is recorded, those before
    // it are too.
    post_message(w.hwnd, WM_USER + 3, 7, 8);
    w.wait_for(WM_USER + 3);
    EXPECT_EQ(w.messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_PAINT, WM_SIZE, WM_PAINT, WM_SHOWWINDOW, WM_USER + 3}));
    // Taken after messages(), which locks the same non-recursive mutex. It is declared after w, so
    // it is released before w's destructor joins a thread whose procedure needs the lock.
    std::lock_guard guard(w.lock);
    EXPECT_EQ(w.seen[0].wparam, 1u);
    // Client height in the high 16 bits, width in the low: 172 and 292 for a 300 by 200 window.
    EXPECT_EQ(w.seen[2].lparam, LPARAM(((200 - 28) << 16) | (300 - 8)));
    EXPECT_EQ(w.seen[4].wparam, 0u);
    EXPECT_EQ(w.seen[5].wparam, 7u);
    rect r;
    get_window_rect(w.hwnd, r);
    EXPECT_EQ(r, (rect{10, 20, 310, 220}));
}

TEST_F(hooks_reset, SentMessagesRunOnTheWindowsThreadAndAnswer) {
    threaded_window w;
    EXPECT_EQ(send_message(w.hwnd, WM_USER + 2, 0, 0), 42);
    EXPECT_EQ(send_message(reinterpret_cast<HWND>(std::uintptr_t(0xBEEF)), WM_USER + 2, 0, 0), 0);
    HWND mine = create_window(0, WS_POPUP, 0, 0, 1, 1, nullptr);
    EXPECT_EQ(send_message(mine, WM_USER + 2, 0, 0), 0);  // no procedure: the default answer
    destroy_window(mine);
}

TEST_F(hooks_reset, StyleTextParentAndRegionAreKept) {
    threaded_window parent, child;
    ASSERT_EQ(window_style(child.hwnd), WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    // The call returns the previous style. Dropping the frame grows the client from 632 by 452 to
    // 640 by 480, hence the WM_SIZE awaited below.
    EXPECT_EQ(set_window_style(child.hwnd, WS_POPUP), WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    rect client;
    get_client_rect(child.hwnd, client);
    EXPECT_EQ(client, (rect{0, 0, 640, 480}));  // no frame: client is the whole window
    child.wait_for(WM_SIZE);
    EXPECT_EQ(set_window_ex_style(child.hwnd, WS_EX_NOACTIVATE), 0u);
    EXPECT_EQ(window_ex_style(child.hwnd), WS_EX_NOACTIVATE);

    EXPECT_TRUE(set_window_text(child.hwnd, "title"));
    EXPECT_EQ(window_text(child.hwnd), "title");
    EXPECT_EQ(set_parent(child.hwnd, parent.hwnd), desktop_window());
    EXPECT_EQ(get_parent(child.hwnd), parent.hwnd.load());
    // Null means the call failed; a window without a parent would have given desktop_window().
    EXPECT_EQ(set_parent(child.hwnd, reinterpret_cast<HWND>(std::uintptr_t(0xDEAD))), nullptr);

    region rg{{{0, 0, 10, 10}, {5, 5, 20, 20}}, {{1, 1, 2, 2}}};
    EXPECT_TRUE(set_window_region(child.hwnd, &rg));
    EXPECT_EQ(window_region(child.hwnd), rg);
    EXPECT_TRUE(set_window_region(child.hwnd, nullptr));
    EXPECT_EQ(window_region(child.hwnd), region{});

    // Another thread may not destroy a window; its thread may.
    EXPECT_FALSE(destroy_window(child.hwnd));
    // The last error belongs to the calling thread, so it is read on the thread whose call failed.
    EXPECT_EQ(get_last_error(), ERROR_ACCESS_DENIED);
    set_parent(child.hwnd, desktop_window());
}

TEST_F(hooks_reset, ADestroyedParentTakesItsChildrenWithIt) {
    // The parent belongs to the test's thread and the child to another, so the destruction has to
    // cross threads.
    HWND parent = create_window(0, WS_POPUP, 0, 0, 10, 10, nullptr);
    threaded_window child;
    set_parent(child.hwnd, parent);
    ASSERT_TRUE(destroy_window(parent));
    EXPECT_FALSE(is_window(parent));
    // The child's handle is dead as soon as destroy_window returns, while its WM_DESTROY may still
    // be on its way to the other thread.
    EXPECT_FALSE(is_window(child.hwnd));
    child.wait_for(WM_DESTROY);  // on its own thread, which then ends its loop
}

TEST_F(hooks_reset, WindowCreationCanBeMadeToFail) {
    // The count is used up by failing calls: with 1, the first creation fails and the second
    // succeeds.
    hooks::fail_window_creation(1);
    EXPECT_EQ(create_window(0, WS_POPUP, 0, 0, 1, 1, nullptr), nullptr);
    HWND h = create_window(0, WS_POPUP, 0, 0, 1, 1, nullptr);
    EXPECT_NE(h, nullptr);
    destroy_window(h);
}

// Two windows of the same size, only one of them swapped, show that the counts are kept apart.
TEST_F(hooks_reset, SwapsAreCountedPerDc) {
    HWND a = create_window(0, WS_POPUP, 0, 0, 4, 4, nullptr), b = create_window(0, WS_POPUP, 0, 0, 4, 4, nullptr);
    swap_buffers(get_dc(a));
    swap_buffers(get_dc(a));
    swap_buffers(nullptr);  // no window: nothing to count
    EXPECT_EQ(swap_count(get_dc(a)), 2u);
    EXPECT_EQ(swap_count(get_dc(b)), 0u);
    destroy_window(a);
    destroy_window(b);
    EXPECT_EQ(swap_count(get_dc(a)), 0u);
}

TEST_F(hooks_reset, RegisteredMessagesAreStable) {
    UINT a = register_window_message("one"), b = register_window_message("two");
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(register_window_message("one"), a);
}

struct context_case {
    int major, minor;
    context_profile profile;
};

// Sets no hooks itself, but needs them at their defaults: a withheld attribute call would make
// each case fail.
class ContextVersions : public ::testing::TestWithParam<context_case> {};

TEST_P(ContextVersions, EveryVersionAndProfileMakesAContext) {
    HWND h = create_window(0, WS_POPUP, 0, 0, 32, 16, nullptr);
    HDC dc = get_dc(h);
    ASSERT_EQ(choose_pixel_format(dc, {}), 1);
    ASSERT_TRUE(set_pixel_format(dc, 1));
    context_attributes a{GetParam().major, GetParam().minor, GetParam().profile};
    HGLRC c = create_context_attribs(dc, nullptr, &a);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_current(dc, c));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL sets a context's viewport to the surface size when it is first made current, so 32 by 16
    // shows that the pbuffer has the client size.
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    make_current(nullptr, nullptr);
    delete_context(c);
    destroy_window(h);
}

// Profiles exist from GL 3.2 on, so the earlier versions ask for none.
INSTANTIATE_TEST_SUITE_P(
    Table, ContextVersions,
    ::testing::Values(context_case{1, 0, context_profile::none}, context_case{2, 1, context_profile::none},
                      context_case{3, 1, context_profile::none}, context_case{3, 2, context_profile::core},
                      context_case{3, 2, context_profile::compatibility}, context_case{4, 5, context_profile::core},
                      context_case{4, 5, context_profile::compatibility}));

TEST_F(hooks_reset, PixelFormatsSharingAndPbufferSize) {
    HWND h = create_window(0, WS_POPUP, 0, 0, 8, 8, nullptr);
    HDC dc = get_dc(h);
    int formats[20];
    const int floats = choose_pixel_formats(dc, {true, true}, formats, 20);  // Mesa's pbuffers have one
    // At most one float format is offered, so the number chosen, 0 or 1, is also what it adds to
    // the total.
    EXPECT_EQ(describe_pixel_format(dc, 1, nullptr), 1 + floats);
    hooks::withhold_float_formats(true);
    EXPECT_EQ(choose_pixel_formats(dc, {true, true}, formats, 20), 0);
    EXPECT_EQ(describe_pixel_format(dc, 1, nullptr), 1);
    EXPECT_EQ(describe_pixel_format(dc, 5, nullptr), 0);
    EXPECT_FALSE(set_pixel_format(dc, 0));
    ASSERT_TRUE(set_pixel_format(dc, 1));
    // Setting the same format again succeeds; only a change is refused.
    EXPECT_TRUE(set_pixel_format(dc, 1));
    EXPECT_FALSE(set_pixel_format(dc, 2));  // a DC keeps its first format

    HGLRC first = create_context(dc);
    ASSERT_NE(first, nullptr);
    context_attributes a{4, 5, context_profile::compatibility};
    HGLRC second = create_context_attribs(dc, first, &a);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(share_lists(first, second));

    ASSERT_TRUE(make_current(dc, first));
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // A generated name becomes a texture only once it is bound, and glIsTexture below would say no
    // without this.
    glBindTexture(GL_TEXTURE_2D, tex);
    ASSERT_TRUE(make_current(dc, second));
    EXPECT_TRUE(glIsTexture(tex));  // shared at creation
    EXPECT_EQ(current_context(), second);
    EXPECT_EQ(current_dc(), dc);

    // A resized window gets a pbuffer of its new client size.
    set_window_pos(h, 0, 0, 24, 12, SWP_NOZORDER);
    ASSERT_TRUE(make_current(dc, second));
    GLint size[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, size);
    // The viewport was set when this context first became current, at 8 by 8, and does not follow
    // the new pbuffer.
    glViewport(0, 0, 24, 12);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    // The far corner of 24 by 12 lies outside the old 8 by 8 pbuffer, so red here proves the
    // larger one is in use.
    glReadPixels(23, 11, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    hooks::withhold_create_context_attribs(true);
    EXPECT_EQ(create_context_attribs(dc, nullptr, &a), nullptr);
    make_current(nullptr, nullptr);
    EXPECT_EQ(current_context(), nullptr);
    delete_context(second);
    delete_context(first);
    destroy_window(h);
    // The context is already deleted. The call fails before reading it, because with_dc finds no
    // live window for the DC and never runs the callback.
    EXPECT_EQ(make_current(dc, second), 0);
}

// A test clock that sleeping moves forward.
struct test_clock {
    std::int64_t now = 0;
    std::vector<std::int64_t> sleeps;
    test_clock() {
        hooks::set_clock([this] { return now; }, 1'000'000);
        hooks::set_sleep([this](std::int64_t t) {
            sleeps.push_back(t);
            now += t;
        });
    }
};

TEST_F(hooks_reset, VerticalBlankSleepsToTheNextTick) {
    test_clock clock;
    const vblank_calls* calls = find_vblank_calls();
    ASSERT_NE(calls, nullptr);
    monitor_info info;
    ASSERT_TRUE(get_monitor_info(monitor_from_point(0, 0), info));
    HDC dc = create_display_dc(info.device_name);
    // Starts at 9 so that the 0 checked below must have been written by the call.
    unsigned adapter = 0, source = 9;
    ASSERT_EQ(calls->open_adapter(dc, &adapter, &source), 0);
    EXPECT_EQ(source, 0u);
    clock.now = 10'000;  // 10 ms: next tick at 16667 us
    EXPECT_EQ(calls->wait_for_vertical_blank(adapter, source), 0);
    EXPECT_EQ(clock.now, 16'667);
    // Starting exactly on a tick waits for the following one: from 16667 to 33334, not zero ticks.
    EXPECT_EQ(calls->wait_for_vertical_blank(adapter, source), 0);
    EXPECT_EQ(clock.now, 33'334);
    EXPECT_NE(calls->wait_for_vertical_blank(adapter + 1, source), 0);
    EXPECT_EQ(calls->close_adapter(adapter), 0);
    EXPECT_EQ(find_dwm_flush(), nullptr);

    hooks::set_monitor_rate(144);
    unsigned hz = 0;
    ASSERT_TRUE(display_frequency(info.device_name, hz));
    EXPECT_EQ(hz, 144u);
    // Winding the clock back makes the next wait end on the first tick of the new rate.
    clock.now = 0;
    calls->wait_for_vertical_blank(adapter, source);
    EXPECT_EQ(clock.now, 6945);  // ceil(1e6 / 144)
    hooks::set_monitor_rate(0);  // reported as 0, paced as 60
    clock.now = 0;
    calls->wait_for_vertical_blank(adapter, source);
    EXPECT_EQ(clock.now, 16'667);

    hooks::withhold_vblank_calls(true);
    EXPECT_EQ(find_vblank_calls(), nullptr);
    EXPECT_EQ(create_display_dc("elsewhere"), nullptr);
}

TEST_F(hooks_reset, OneOutputSdrUnlessAHookSaysHdr) {
    auto outputs = enumerate_outputs();
    ASSERT_EQ(outputs.size(), 1u);
    // There is a single monitor, so even a null window maps to it.
    EXPECT_EQ(outputs[0].monitor, monitor_from_window(nullptr));
    EXPECT_EQ(outputs[0].color_space, output_color_space::rgb_full_g22_none_p709);
    unsigned generation = output_configuration_generation();
    hooks::set_hdr_output(true);
    EXPECT_EQ(enumerate_outputs()[0].color_space, output_color_space::rgb_full_g2084_none_p2020);
    // The change from SDR to HDR is what moves the generation; setting the same value again would
    // not.
    EXPECT_NE(output_configuration_generation(), generation);
}

}  // namespace
}  // namespace platform::gl
