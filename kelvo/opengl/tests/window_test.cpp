/*
 * Tests windows by assigning their properties and reading the outcome back from the platform
 * through the window's handle. Assignments whose effect is checked directly must have taken hold
 * on return; effects that arrive through the window's own thread are polled for.
 */
#include "kelvo/opengl/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Kelvo::OpenGL {
namespace {

namespace pg = platform::gl;

// Tries f at once, then about every millisecond, up to 2000 times. It gives up after two seconds
// or more, so a failing condition costs time but cannot hang the test.
template <class F>
bool eventually(F f) {
    for (int i = 0; i < 2000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Window, NewWindowIsHiddenFramedAt640By480) {
    window w;
    ASSERT_TRUE(w.is_window());
    pg::rect r;
    ASSERT_TRUE(pg::get_window_rect(w, r));
    EXPECT_EQ(r, (pg::rect{0, 0, 640, 480}));
    EXPECT_EQ(pg::window_style(w), pg::WS_POPUP | pg::WS_CAPTION | pg::WS_THICKFRAME);
    EXPECT_FALSE(pg::is_window_visible(w));
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.size().get(), glm::ivec2(640, 480));
    // The frame takes a border from each of the four sides, and the caption comes off the height
    // alone.
    EXPECT_EQ(w.client_rect(), glm::ivec2(640 - 2 * pg::frame_border, 480 - 2 * pg::frame_border - pg::caption_height));
    EXPECT_NE(HDC(w), nullptr);
}

TEST(Window, ShowingPaintsAndTheUserHidingItIsSeen) {
    window w;
    w.size() = glm::ivec2(200, 100);
    // The frame costs 8 in width and 28 in height, so 200 x 100 outside leaves 192 x 72 for the
    // client.
    EXPECT_TRUE(eventually([&] { return w.client_rect() == glm::ivec2(192, 72); }));
    w.visible() = true;
    EXPECT_TRUE(pg::is_window_visible(w));
    EXPECT_TRUE(w.wait_for_paint(5000));
    EXPECT_FALSE(w.wait_for_paint(0));  // one paint releases one waiter
    // Hidden behind the object's back, so visible() has to learn of it from the window and may
    // lag.
    pg::show_window(w, false);
    EXPECT_TRUE(eventually([&] { return !w.visible(); }));
}

TEST(Window, StyleFollowsPopupAndTitleBar) {
    window w;
    w.title_bar() = false;
    EXPECT_EQ(pg::window_style(w), pg::WS_POPUP);
    w.title_bar() = true;
    w.popup() = false;
    // Clearing popup outweighs the title bar, which is still on: the style is WS_CHILD alone,
    // without caption or frame.
    EXPECT_EQ(pg::window_style(w), pg::WS_CHILD);
    w.gets_focus() = true;
    EXPECT_EQ(pg::window_ex_style(w), pg::WS_EX_NOACTIVATE);
    w.name() = "preview";
    EXPECT_EQ(pg::window_text(w), "preview");
    EXPECT_EQ(w.name().get(), "preview");
    w.position() = glm::ivec2(5, 6);
    pg::rect r;
    pg::get_window_rect(w, r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_TRUE(w.is_window());
}

TEST(Window, RegionChangesApplyAtTheOutermostFinish) {
    window w;
    w.title_bar() = false;  // no frame: client and window coordinates agree
    w.clip().start_changes();
    w.clip().start_changes();
    w.clip() = glm::ivec4(0, 0, 10, 10);
    w.clip() -= glm::ivec4(2, 2, 4, 4);
    w.clip().finish_changes();
    // This finish closed only the inner start, so nothing has reached the window yet.
    EXPECT_EQ(pg::window_region(w), pg::region{});
    w.clip().finish_changes();
    EXPECT_EQ(pg::window_region(w), (pg::region{{{0, 0, 10, 10}}, {{2, 2, 4, 4}}}));
    // Outside a start and finish pair a change applies at once.
    w.clip() += glm::ivec4(10, 0, 30, 5);
    EXPECT_EQ(pg::window_region(w).rects.size(), 2u);
    w.auto_size();  // frameless: the furthest x + z and y + w
    // The width 40 is 10 + 30 from the second rectangle, the height 10 is 0 + 10 from the first.
    EXPECT_EQ(w.size().get(), glm::ivec2(40, 10));
    w.clip().clear();
    EXPECT_EQ(pg::window_region(w), pg::region{});

    // A framed window's rectangles are moved by its frame.
    window framed;
    framed.clip() = glm::ivec4(0, 0, 10, 10);
    const int ox = -pg::frame_border, oy = -pg::frame_border - pg::caption_height;
    EXPECT_EQ(pg::window_region(framed).rects[0], (pg::rect{ox, oy, 10 + ox, 10 + oy}));
}

// Atomic because the procedure runs on the window's thread while the test polls from its own.
std::atomic<int> g_user_calls{0};
std::atomic<void*> g_user_data{nullptr};
LRESULT user_proc(void* data, HWND, UINT message, WPARAM, LPARAM) {
    if (message == pg::WM_USER + 5) {
        // Stored before the count goes up, so a test that sees the count also sees the pointer.
        g_user_data = data;
        ++g_user_calls;
    }
    return 0;
}

TEST(Window, ApplicationMessagesReachTheUserProcedure) {
    window w;
    int marker = 0;
    // Set before the procedure, so that its first call already finds the pointer.
    w.user_data() = &marker;
    w.wndproc() = user_proc;
    pg::post_message(w, pg::WM_USER + 5, 0, 0);
    EXPECT_TRUE(eventually([] { return g_user_calls == 1; }));
    EXPECT_EQ(g_user_data.load(), &marker);
}

TEST(Window, PixelFormatMessageSetsTheFormatOnTheWindowsThread) {
    window w;
    // Sending waits for the answer, so the results can be checked without polling.
    EXPECT_EQ(pg::send_message(w, get_setpixelformat_msg(), 99, 0), -1);  // an index the DC rejects
    EXPECT_EQ(pg::send_message(w, get_setpixelformat_msg(), 1, 0), 1);
    EXPECT_EQ(pg::pixel_format(HDC(w)), 1);
    EXPECT_EQ(get_setpixelformat_msg(), get_setpixelformat_msg());
}

TEST(Window, AWindowGoneFromOutsideIsLostAndClosesQuickly) {
    HWND outside = pg::create_window(0, pg::WS_POPUP, 0, 0, 10, 10, nullptr);
    auto w = std::make_unique<window>();
    w->parent() = outside;
    EXPECT_TRUE(w->is_window());
    pg::destroy_window(outside);
    // The loss shows at once, while the handle is cleared only when the thread has finished.
    EXPECT_FALSE(w->is_window());
    EXPECT_TRUE(eventually([&] { return HWND(*w) == nullptr; }));  // its thread ended its loop
    w.reset();
}

TEST(Window, AWindowThatCannotOpenIsNotAWindow) {
    // Must come before the constructor, which is what opens the window.
    pg::hooks::fail_window_creation(1);
    window w;
    EXPECT_FALSE(w.is_window());
    EXPECT_EQ(HWND(w), nullptr);
    w.size() = glm::ivec2(1, 1);  // a failing call: nothing else happens
    EXPECT_FALSE(w.is_window());
}

TEST(Window, MovedWindowKeepsItsThreadAndHandles) {
    window a;
    HWND h = a;
    window b(std::move(a));
    EXPECT_EQ(HWND(b), h);
    EXPECT_FALSE(a.is_window());
    b.size() = glm::ivec2(100, 50);
    pg::rect r;
    pg::get_window_rect(b, r);
    // The window still starts at x 0, so its right edge equals its width.
    EXPECT_EQ(r.right, 100);
    window c;
    // c already has a window of its own here, which the assignment replaces.
    c = std::move(b);
    EXPECT_EQ(HWND(c), h);
    c.clip() = glm::ivec4(0, 0, 1, 1);
    EXPECT_EQ(pg::window_region(c).rects.size(), 1u);
}

}  // namespace
}  // namespace Kelvo::OpenGL
