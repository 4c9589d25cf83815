/*
 * Parses the text form of a capture target into a capture_target, telling the three kinds apart by
 * their prefix. Text that fails a check yields nullopt, never a half-filled target.
 */
#include "tools/zav-test-source/capture_target.h"

#include <charconv>

namespace Zurudezave::ZAV::TestSource {

namespace {

// The number must take up the whole text: "12a" is refused although from_chars reads the 12.
bool read_int(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

}  // namespace

std::optional<capture_target> read_capture_target(std::string_view text)
{
    capture_target t;
    if (text == "root") return t;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (text.rfind("window:", 0) == 0) {
        t.kind = capture_target::e_kind::window;
        t.title = std::string(text.substr(7));
        if (t.title.empty() || t.title.size() > max_capture_title) return std::nullopt;
        return t;
    }
    if (text.rfind("region:", 0) != 0) return std::nullopt;
    t.kind = capture_target::e_kind::region;
    std::string_view v = text.substr(7);
    const std::size_t comma1 = v.find(',');
    // For "-10,20,640x480" the commas are at 3 and 6, which leaves "640x480" as the size.
    const std::size_t comma2 = comma1 == std::string_view::npos ? comma1 : v.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos) return std::nullopt;
    const std::string_view size = v.substr(comma2 + 1);
    const std::size_t x = size.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    if (!read_int(v.substr(0, comma1), t.x) || !read_int(v.substr(comma1 + 1, comma2 - comma1 - 1), t.y) ||
        !read_int(size.substr(0, x), t.width) || !read_int(size.substr(x + 1), t.height))
        return std::nullopt;
    // X coordinates are 16-bit on the wire.
    if (t.width < 1 || t.height < 1 || t.width > 32767 || t.height > 32767 || t.x < -32768 || t.x > 32767 ||
        t.y < -32768 || t.y > 32767)
        return std::nullopt;
    return t;
}

}  // namespace Zurudezave::ZAV::TestSource
