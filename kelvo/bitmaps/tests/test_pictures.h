#pragma once
// Small asymmetric pictures for image-file tests: every channel of every
// pixel differs, so a flipped, mirrored or channel-swapped result shows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps::test {

inline constexpr int picture_w = 5;
inline constexpr int picture_h = 3;

// Channel c of pixel (x, y), as a fraction of full scale in (0, 1].
inline double channel_value(int x, int y, int c)
{
    return (1 + x + picture_w * y + 17 * c) / 72.0;
}

template <typename C>
C channel_as(double v);
template <> inline std::uint8_t channel_as<std::uint8_t>(double v) { return static_cast<std::uint8_t>(v * 255); }
template <> inline std::uint16_t channel_as<std::uint16_t>(double v) { return static_cast<std::uint16_t>(v * 65535); }
template <> inline float channel_as<float>(double v) { return static_cast<float>(v); }

// Fills any pixel type whose members are channels of one type, in memory order.
template <typename T>
bitmap<T> asymmetric_picture()
{
    bitmap<T> b(picture_w, picture_h, 16);
    using C = decltype(T::b);
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) {
            C* ch = reinterpret_cast<C*>(b.ptr(x, y));
            for (std::size_t c = 0; c < sizeof(T) / sizeof(C); ++c) ch[c] = channel_as<C>(channel_value(x, y, int(c)));
        }
    return b;
}

template <>
inline bitmap<pixel_y_u8> asymmetric_picture<pixel_y_u8>()
{
    bitmap<pixel_y_u8> b(picture_w, picture_h, 16);
    for (int y = 0; y < picture_h; ++y)
        for (int x = 0; x < picture_w; ++x) b(x, y).y = channel_as<std::uint8_t>(channel_value(x, y, 0));
    return b;
}

template <typename T>
bool same_pixels(const bitmap<T>& a, const bitmap<T>& b)
{
    if (a.xres() != b.xres() || a.yres() != b.yres()) return false;
    for (int y = 0; y < a.yres(); ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), static_cast<std::size_t>(a.xres()) * sizeof(T)) != 0) return false;
    return true;
}

// A folder made afresh for one test (mkdtemp): the tests check that a refused
// write leaves nothing in it, which a folder left by an earlier crashed run
// could not show.
struct temp_dir {
    std::filesystem::path path = make();
    ~temp_dir() { std::filesystem::remove_all(path); }
    std::wstring file(const std::string& name) const { return (path / name).wstring(); }
    static std::filesystem::path make()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bm_images_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        return pattern;
    }
};

}  // namespace Kelvo::Bitmaps::test
