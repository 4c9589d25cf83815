#pragma once
// What the screen-capture picture source grabs from the X server: the whole
// screen, the first top-level window whose title contains a text, or a
// fixed rectangle of the screen.
#include <optional>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::TestSource {

struct capture_target {
    enum class e_kind { root, window, region };
    e_kind kind = e_kind::root;
    std::string title;                        // window: a part of its _NET_WM_NAME or WM_NAME
    int x = 0, y = 0, width = 0, height = 0;  // region, in screen pixels
};

// Reads "root", "window:TITLE" or "region:X,Y,WxH"; nothing when the text is
// none of them (an empty title, a region of no area, numbers that do not
// fit). X and Y may be negative: what lies off the screen is black.
std::optional<capture_target> read_capture_target(std::string_view text);

// Titles longer than this are refused: a window title is a line of text.
inline constexpr std::size_t max_capture_title = 1024;

}  // namespace Zurudezave::ZAV::TestSource
