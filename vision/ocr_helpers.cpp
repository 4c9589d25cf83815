// Glyph normalisation, scoreboard rectification and folder loading.
#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvo/bitmaps/loaded_image.h"
#include "platform/text/code_page.h"
#include "vision/homography_equations.h"
#include "vision/ocr_records.h"

namespace Zurudezave::Optic::ocr {

namespace {

using namespace Kelvo::Bitmaps;

// The loaded picture as 8-bit BGRA, by the kind of image the reader made.
void to_bgra(io::read_with_info& image, bitmap<pixel_bgra_u8>& out)
{
    const int w = image.xres(), h = image.yres();
    using kind = io::read_with_info::e_bitmap_type;
    if (image.type() == kind::none) return;
    if (!out.resize(w, h, 16, 0) || out() == nullptr) return;
    for (int y = 0; y < h; ++y) {
        switch (image.type()) {
        case kind::bgr_u8:
            convert_line<pixel_bgr_u8, pixel_bgra_u8>(static_cast<bitmap<pixel_bgr_u8>&>(image)(y), out(y), w);
            break;
        case kind::bgr_u16:
            convert_line<pixel_bgr_u16, pixel_bgra_u8>(static_cast<bitmap<pixel_bgr_u16>&>(image)(y), out(y), w);
            break;
        case kind::bgr_f32:
            convert_line<pixel_bgr_f32, pixel_bgra_u8>(static_cast<bitmap<pixel_bgr_f32>&>(image)(y), out(y), w);
            break;
        case kind::bgra_u8: {
            const bitmap<pixel_bgra_u8>& src = image;
            std::copy(src(y), src(y) + w, out(y));
            break;
        }
        case kind::bgra_u16:
            // Converted as 4 * w separate channel values, so alpha takes the same narrowing as the
            // colours.
            convert_line<unsigned short, unsigned char>(
                reinterpret_cast<const unsigned short*>(static_cast<bitmap<pixel_bgra_u16>&>(image)(y)),
                reinterpret_cast<unsigned char*>(out(y)), 4 * w);
            break;
        case kind::bgra_f32:
            convert_line<float, unsigned char>(
                reinterpret_cast<const float*>(static_cast<bitmap<pixel_bgra_f32>&>(image)(y)),
                reinterpret_cast<unsigned char*>(out(y)), 4 * w);
            break;
        case kind::y_u8:
            convert_line<pixel_y_u8, pixel_bgra_u8>(static_cast<bitmap<pixel_y_u8>&>(image)(y), out(y), w);
            break;
        default:
            break;
        }
    }
}

}  // namespace

// The first pass makes luma and its mean; the second thresholds in place and sums the white
// pixels' coordinates, which give the box to resample. The result refers to m_frame, which the
// next call overwrites, so a caller that keeps it must copy it.
const bitmap<pixel_y_u8>& normalize::operator()(const bitmap<pixel_bgra_u8>& input)
{
    const int w = input.xres(), h = input.yres();
    // Cleared first, so the early returns below give a black frame.
    m_frame = pixel_y_u8{0};
    if (w <= 0 || h <= 0) return m_frame;
    if (m_scratch.xres() < w || m_scratch.yres() < h) {
        // Each side keeps its larger value: after 100 x 20 and 20 x 100 pictures the scratch is
        // 100 x 100.
        const int sw = std::max(w, m_scratch.xres()), sh = std::max(h, m_scratch.yres());
        m_scratch.clear();
        if (!m_scratch.resize(sw, sh, 16)) return m_frame;
    }
    bitmap<pixel_y_u8> work;
    work.reference_rect(m_scratch, 0, 0, w, h);
    std::int64_t total = 0;
    for (int y = 0; y < h; ++y) {
        convert_line<pixel_bgra_u8, pixel_y_u8>(input(y), work(y), w);
        for (int x = 0; x < w; ++x) total += work(x, y).y;
    }
    // The division truncates and the test below is strict: 0, 0, 0, 255 give mean 63 and one white
    // pixel; a uniform picture gives none.
    const std::int64_t mean = total / (static_cast<std::int64_t>(w) * h);
    std::int64_t count = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int y = 0; y < h; ++y) {
        pixel_y_u8* row = work(y);
        for (int x = 0; x < w; ++x) {
            if (row[x].y > mean) {
                row[x].y = 255;
                ++count;
                sx += x;
                sy += y;
                sxx += static_cast<std::int64_t>(x) * x;
                syy += static_cast<std::int64_t>(y) * y;
            } else {
                row[x].y = 0;
            }
        }
    }
    // With no white pixel the sums are 0, and dividing by 1 puts every sample at the origin of an
    // all-black work image.
    const float n = static_cast<float>(std::max<std::int64_t>(count, 1));
    const float cx = static_cast<float>(sx) / n, cy = static_cast<float>(sy) / n;
    const float fsx = static_cast<float>(sx), fsy = static_cast<float>(sy);
    // White pixels at x = 2 and x = 4 give sx = 6 and sxx = 20, so the variance is (20 - 36 / 2) /
    // 2 = 1.
    const float sigma_x = std::sqrt((static_cast<float>(sxx) - fsx * fsx / n) / n);
    const float sigma_y = std::sqrt((static_cast<float>(syy) - fsy * fsy / n) / n);
    const int out_w = m_frame.xres(), out_h = m_frame.yres();
    // Sampler coordinates count 1/256 pixel, so a box two sigmas wide spans sigma * 512. With cx =
    // 20, sigma_x = 8 and a 64-pixel frame, step_x is 64 and off_x 3072: columns run from x = 12
    // to 27.75.
    const float step_x = sigma_x * 512.0f / static_cast<float>(out_w);
    const float step_y = sigma_y * 512.0f / static_cast<float>(out_h);
    const float off_x = (cx - sigma_x) * 256.0f, off_y = (cy - sigma_y) * 256.0f;
    const sample::bilinear_y_u8 sampler(work);
    for (int i = 0; i < out_h; ++i) {
        const int py = static_cast<int>(static_cast<float>(i) * step_y + off_y);
        pixel_y_u8* row = m_frame(i);
        for (int j = 0; j < out_w; ++j) {
            const int px = static_cast<int>(static_cast<float>(j) * step_x + off_x);
            pixel_y_u8 v{0};
            row[j] = sampler.sample_edge(v, px, py) ? v : pixel_y_u8{0};
        }
    }
    return m_frame;
}

void scoreboard::new_frame(const bitmap<pixel_bgra_u8>& input)
{
    const sample::bilinear_bgra_u8 sampler(input);
    // The flag starts at 1, so the first call fills the frame; later writes to corners have no
    // effect until corners_changed() is called.
    if (m_corners_changed != 0) {
        const float w = static_cast<float>(m_frame.xres()), h = static_cast<float>(m_frame.yres());
        perspective fit;
        // Each pair is a frame point, then its input point, so the fit maps frame to input, as
        // unwarp needs. The order is top left, top right, bottom left, bottom right.
        fit += {{0.0f, 0.0f}, corners[0]};
        fit += {{w, 0.0f}, corners[1]};
        fit += {{0.0f, h}, corners[2]};
        fit += {{w, h}, corners[3]};
        m_unwarp = static_cast<glm::mat3>(fit);
        unwarp(sampler, {0, 0, m_frame.xres(), m_frame.yres()});
    }
    m_corners_changed = 0;
}

void scoreboard::unwarp(const sample::bilinear_bgra_u8& sampler, glm::ivec4 rect)
{
    const glm::mat3& m = m_unwarp;
    for (int y = rect.y; y < rect.w; ++y) {
        pixel_bgra_u8* row = m_frame(y);
        const float fy = static_cast<float>(y);
        for (int x = rect.x; x < rect.z; ++x) {
            const float fx = static_cast<float>(x);
            // glm indexes column first, so m[2] is the translation; the ninth element is taken as
            // 1. With the default corners and size, frame (640, 360) lands on input (320, 240),
            // giving sx = 81920 and sy = 61440.
            const float z = m[0][2] * fx + m[1][2] * fy + 1.0f;
            const float s = 256.0f / z;
            const int sx = static_cast<int>(s * (m[0][0] * fx + m[1][0] * fy + m[2][0]));
            const int sy = static_cast<int>(s * (m[0][1] * fx + m[1][1] * fy + m[2][1]));
            sampler.sample(row[x], sx, sy);
        }
    }
}

image_set::image_set(const wchar_t* pattern, int size)
{
    const std::string text = zav::platform::utf8_from_wide(pattern);
    const std::size_t cut = text.rfind('/');
    const std::string prefix = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    const std::string name_pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    std::vector<std::string> paths;
    // The pattern's folder in listing order; "." and ".." and sub-folders
    // are entries like any other when the pattern matches them.
    if (DIR* folder = ::opendir(prefix.empty() ? "." : prefix.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            if (::fnmatch(name_pattern.c_str(), entry->d_name, 0) == 0) paths.push_back(prefix + entry->d_name);
        ::closedir(folder);
    }
    // Each iteration writes just its own slot, so the threads need no lock and listing order is
    // kept. A folder that cannot be opened leaves the set empty.
    m_images.assign(paths.size(), nullptr);
    const long count = static_cast<long>(paths.size());
#if defined(_OPENMP)
#pragma omp parallel for schedule(static)
#endif
    for (long i = 0; i < count; ++i) {
        bitmap<pixel_bgra_u8> bgra;
        {
            io::read_with_info image(zav::platform::wide_from_utf8(paths[static_cast<std::size_t>(i)]).c_str(), 256, nullptr);
            if (!image.error()) to_bgra(image, bgra);
        }
        normalize n(size);
        const bitmap<pixel_y_u8>& out = n(bgra);
        // out lives inside n, which ends with this iteration, so the set gets its own heap bitmap.
        auto* entry = new bitmap<pixel_y_u8>(out.xres(), out.yres(), 16);
        *entry = out;
        m_images[static_cast<std::size_t>(i)] = entry;
    }
}

image_set::image_set(const image_set& other)
{
    m_images.reserve(other.m_images.size());
    for (const auto* b : other.m_images) m_images.push_back(new bitmap<pixel_y_u8>(*b));
}

image_set& image_set::operator=(const image_set& other)
{
    if (&other == this) return *this;
    // Copying first means an exception leaves this set unchanged; the old bitmaps are deleted with
    // the temporary.
    image_set copy(other);
    std::swap(m_images, copy.m_images);
    return *this;
}

image_set::~image_set()
{
    for (auto* b : m_images) delete b;
}

}  // namespace Zurudezave::Optic::ocr
