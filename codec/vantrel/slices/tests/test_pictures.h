#pragma once
// Pictures of every input format the encoder takes, with their format
// records and planes, filled from a seed so that every block has detail.
#include "codec/vantrel/frame/codec_context.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantrel::testing {

struct input_format {
    const char* name;
    std::uint32_t compression;
    std::uint16_t bit_count;
    color_space space;
};

inline const std::vector<input_format>& input_formats()
{
    static const std::vector<input_format> formats = {
        {"NV12", make_fourcc('N', 'V', '1', '2'), 12, csNV12}, {"NV16", make_fourcc('N', 'V', '1', '6'), 16, csNV16},
        {"NV24", make_fourcc('N', 'V', '2', '4'), 24, csNV24}, {"YA20", make_fourcc('Y', 'A', '2', '0'), 20, csYA20},
        {"YA22", make_fourcc('Y', 'A', '2', '2'), 32, csYA22}, {"YA44", make_fourcc('Y', 'A', '4', '4'), 48, csYA44},
        {"YUY2", make_fourcc('Y', 'U', 'Y', '2'), 16, csYUY2}, {"UYVY", make_fourcc('U', 'Y', 'V', 'Y'), 16, csUYVY},
        {"UYVA", make_fourcc('U', 'Y', 'V', 'A'), 24, csUYVA}, {"AYUV", make_fourcc('A', 'Y', 'U', 'V'), 32, csAYUV},
        {"RGB24", make_fourcc('R', 'G', 'B', ' '), 24, csRGB24}, {"BGR24", 0, 24, csBGR24},
        {"RGB32", make_fourcc('R', 'G', 'B', 'A'), 32, csRGB32}, {"BGR32", make_fourcc('B', 'G', 'R', 'A'), 32, csBGR32},
        {"P216", make_fourcc('P', '2', '1', '6'), 32, csP216},  {"PA16", make_fourcc('P', 'A', '1', '6'), 48, csP216A},
    };
    return formats;
}

// Whether an encoder of a stream with alpha takes this input.
inline bool takes_input(bool stream_alpha, color_space space)
{
    return !stream_alpha || color_space_has_alpha(space) || space == csRGB24 || space == csBGR24;
}

inline bitmap_info_header header_of(const input_format& f, std::int32_t width, std::int32_t height)
{
    bitmap_info_header h;
    h.width = width;
    h.height = height;
    h.bit_count = f.bit_count;
    h.compression = f.compression;
    return h;
}

// A picture with its planes: the first plane, the chroma plane of the
// two-plane formats and the alpha plane of UYVA, each exactly as long as
// its lines need. P216 with alpha keeps its 16-bit alpha plane behind the
// chroma plane, in the same buffer and at the same stride.
struct test_picture {
    std::vector<std::uint8_t> plane0, plane1, alpha;
    std::int32_t stride = 0;
    std::int32_t alpha_stride = 0;

    encode_planes planes() const
    {
        return encode_planes{plane0.data(), plane1.empty() ? nullptr : plane1.data(),
                             alpha.empty() ? nullptr : alpha.data(), stride, alpha_stride};
    }
};

inline std::int32_t plane0_bytes_per_pixel(color_space s)
{
    switch (s) {
    case csNV12: case csNV16: case csNV24: return 1;
    case csAYUV: case csRGB32: case csBGR32: return 4;
    case csRGB24: case csBGR24: return 3;
    default: return 2;
    }
}

inline test_picture make_picture(color_space s, std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    // Smooth gradients with some noise: real pictures, not white noise.
    auto fill = [&](std::vector<std::uint8_t>& v, std::int32_t pitch) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::size_t x = i % std::size_t(pitch), y = i / std::size_t(pitch);
            v[i] = std::uint8_t((x * 3 + y * 5 + seed * 17) % 200 + 16 + rng() % 24);
        }
    };
    test_picture p;
    const std::int32_t row = plane0_bytes_per_pixel(s) * ((width + 1) & ~1);
    p.stride = (row + 15) / 16 * 16 + 16;
    p.plane0.resize(std::size_t(height - 1) * p.stride + row);
    fill(p.plane0, p.stride);
    std::int32_t chroma_rows = 0, chroma_row = 0, chroma_pitch = 0;
    switch (s) {
    case csNV12: chroma_rows = (height + 1) / 2; chroma_row = (width + 1) & ~1; chroma_pitch = 2 * (p.stride >> 1); break;
    case csNV16: chroma_rows = height; chroma_row = (width + 1) & ~1; chroma_pitch = p.stride; break;
    case csNV24: chroma_rows = height; chroma_row = 2 * width; chroma_pitch = 2 * p.stride; break;
    case csYA20: chroma_rows = (height + 1) / 2; chroma_row = (width + 1) & ~1; chroma_pitch = 2 * (p.stride >> 2); break;
    case csYA22: chroma_rows = height; chroma_row = (width + 1) & ~1; chroma_pitch = p.stride >> 1; break;
    case csYA44: chroma_rows = height; chroma_row = 2 * width; chroma_pitch = p.stride; break;
    // One 16-bit word per pixel: an odd width's last pair has its Cb alone.
    case csP216: chroma_rows = height; chroma_row = 2 * width; chroma_pitch = p.stride; break;
    case csP216A: chroma_rows = 2 * height; chroma_row = 2 * width; chroma_pitch = p.stride; break;
    default: break;
    }
    if (chroma_rows) {
        p.plane1.resize(std::size_t(chroma_rows - 1) * chroma_pitch + chroma_row);
        fill(p.plane1, chroma_pitch);
    }
    if (s == csUYVA) {
        p.alpha_stride = width + 3;
        p.alpha.resize(std::size_t(height - 1) * p.alpha_stride + width);
        fill(p.alpha, p.alpha_stride);
    }
    return p;
}

}  // namespace vantrel::testing
