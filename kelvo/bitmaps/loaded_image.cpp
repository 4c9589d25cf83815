#include "kelvo/bitmaps/loaded_image.h"

#include <FreeImage.h>

#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <new>
#include <utility>

#include "kelvo/bitmaps/convert_line.h"
#include "kelvo/bitmaps/download.h"
#include "kelvo/bitmaps/file_read.h"
#include "kelvo/bitmaps/freeimage_decode.h"
#include "kelvo/bitmaps/freeimage_h273.h"
#include "kelvo/bitmaps/freeimage_lock.h"
#include "kelvo/bitmaps/freeimage_picture.h"
#include "kelvo/bitmaps/image_limits.h"
#include "kelvo/bitmaps/shell_thumbnail.h"
#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io {

namespace {

bool starts_with_no_case(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (*text == 0 || std::towlower(static_cast<wint_t>(*text)) != static_cast<wint_t>(*prefix)) return false;
    return true;
}

// Whether any pixel of a picture of channel type C with alpha last is below full scale.
template <typename C>
bool any_alpha_below(const FIBITMAP* image, C full)
{
    auto* img = const_cast<FIBITMAP*>(image);
    const unsigned w = FreeImage_GetWidth(img);
    const unsigned h = FreeImage_GetHeight(img);
    for (unsigned y = 0; y < h; ++y) {
        const auto* p = reinterpret_cast<const C*>(FreeImage_GetScanLine(img, static_cast<int>(y)));
        for (unsigned x = 0; x < w; ++x)
            if (p[4 * x + 3] < full) return true;
    }
    return false;
}

FREE_IMAGE_FILTER filter_of(int filter)
{
    switch (filter) {
    case 0: return FILTER_BOX;
    case 1: return FILTER_BILINEAR;
    case 2: return FILTER_BICUBIC;
    case 3: return FILTER_CATMULLROM;
    case 4: return FILTER_LANCZOS3;
    default: return FILTER_CATMULLROM;
    }
}

}  // namespace

void* read_with_info::operator new(std::size_t bytes)
{
    if (void* p = std::malloc(bytes)) return p;
    throw std::bad_alloc();
}
void* read_with_info::operator new[](std::size_t bytes)
{
    if (void* p = std::malloc(bytes)) return p;
    throw std::bad_alloc();
}
void* read_with_info::operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes); }
void read_with_info::operator delete(void* p) noexcept { std::free(p); }
void read_with_info::operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void read_with_info::operator delete[](void* p) noexcept { std::free(p); }

read_with_info::read_with_info() = default;

read_with_info::read_with_info(const wchar_t* path, int icon_size, const wchar_t* format_name)
{
    if (path == nullptr) return;
    std::unique_lock<std::mutex> lock(image_file_lock());
    if (starts_with_no_case(path, L"http://") || starts_with_no_case(path, L"https://")) {
        download bytes(path);
        adopt(decode_buffer(bytes.format, bytes), true);
        return;
    }
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    if (icon_size >= 0)
        format = format_from_name(wide_to_narrow(format_name != nullptr ? format_name : path));
    if (icon_size < 0 || format == FIF_UNKNOWN) {
        lock.unlock();
        const long long edge = icon_size < 0 ? -static_cast<long long>(icon_size) : icon_size;
        if (edge != 0 && edge <= INT32_MAX) adopt(shell_thumbnail(path, static_cast<int>(edge)), true);
        return;
    }
    file_buffer bytes(path);
    FIBITMAP* image = bytes.data != nullptr ? decode_buffer(format, bytes) : decode_file(format, wide_to_narrow(path));
    adopt(image, true);
}

read_with_info::read_with_info(const wchar_t* name, const void* data, std::uint64_t size)
{
    if (name == nullptr || data == nullptr) return;
    // FreeImage's memory streams count in 32 bits; a larger block is refused
    // rather than read in part.
    if (size > UINT32_MAX) return;
    std::lock_guard<std::mutex> lock(image_file_lock());
    const FREE_IMAGE_FORMAT format = format_from_name(wide_to_narrow(name));
    if (format == FIF_UNKNOWN) return;
    adopt(decode_memory(format, data, static_cast<std::uint32_t>(size)), true);
}

read_with_info::read_with_info(int xres, int yres, int bits) { resize(xres, yres, bits); }

#define KELVO_FROM_BITMAP(T)                                     \
    read_with_info::read_with_info(const bitmap<T>& source)      \
    {                                                            \
        adopt(freeimage_picture(source, false), false);                        \
    }
KELVO_FROM_BITMAP(pixel_y_u8)
KELVO_FROM_BITMAP(pixel_bgr_u8)
KELVO_FROM_BITMAP(pixel_bgr_u16)
KELVO_FROM_BITMAP(pixel_bgr_f32)
KELVO_FROM_BITMAP(pixel_bgra_u8)
KELVO_FROM_BITMAP(pixel_bgra_u16)
KELVO_FROM_BITMAP(pixel_bgra_f32)
#undef KELVO_FROM_BITMAP

read_with_info::read_with_info(const read_with_info& other) { copy_from(other); }

read_with_info& read_with_info::operator=(const read_with_info& other)
{
    if (this != &other) {
        clear();
        copy_from(other);
    }
    return *this;
}

read_with_info::~read_with_info() { release_image(); }

void read_with_info::copy_from(const read_with_info& other)
{
    if (other.m_image == nullptr) return;
    // The copy owns a duplicate of the pixels (and, with them, the colour
    // codes), so each object releases only its own image.
    FIBITMAP* duplicate = FreeImage_Clone(other.m_image);
    if (duplicate == nullptr) return;
    m_image = duplicate;
    m_type = other.m_type;
    m_xres = other.m_xres;
    m_yres = other.m_yres;
    m_has_alpha = other.m_has_alpha;
    view_held_image();
}

void read_with_info::reset_header()
{
    m_type = none;
    m_xres = m_yres = 0;
    m_has_alpha = false;
}

void read_with_info::release_image()
{
    m_bgr_u8.clear();
    m_bgr_u16.clear();
    m_bgr_f32.clear();
    m_bgra_u8.clear();
    m_bgra_u16.clear();
    m_bgra_f32.clear();
    m_y_u8.clear();
    if (m_image != nullptr) FreeImage_Unload(m_image);
    m_image = nullptr;
}

void read_with_info::clear()
{
    if (m_image == nullptr) return;
    release_image();
    reset_header();
}

bool read_with_info::is_readable(const wchar_t* name)
{
    if (name == nullptr) return false;
    return format_from_name(wide_to_narrow(name)) != FIF_UNKNOWN;
}

std::uint8_t read_with_info::get_h273_color_primaries() const { return io::get_h273_color_primaries(m_image); }
std::uint8_t read_with_info::get_h273_transfer_characteristics() const
{
    return io::get_h273_transfer_characteristics(m_image);
}
void read_with_info::set_h273_color_primaries(std::uint8_t code) { io::set_h273_color_primaries(m_image, code); }
void read_with_info::set_h273_transfer_characteristics(std::uint8_t code)
{
    io::set_h273_transfer_characteristics(m_image, code);
}

void read_with_info::view_held_image()
{
    switch (m_type) {
    case bgr_u8: freeimage_view(m_bgr_u8, m_image); break;
    case bgr_u16: freeimage_view(m_bgr_u16, m_image); break;
    case bgr_f32: freeimage_view(m_bgr_f32, m_image); break;
    case bgra_u8: freeimage_view(m_bgra_u8, m_image); break;
    case bgra_u16: freeimage_view(m_bgra_u16, m_image); break;
    case bgra_f32: freeimage_view(m_bgra_f32, m_image); break;
    case y_u8: freeimage_view(m_y_u8, m_image); break;
    default: break;
    }
}

void read_with_info::adopt(FIBITMAP* image, bool exchange)
{
    release_image();
    if (image == nullptr) return;

    e_bitmap_type type = none;
    const FREE_IMAGE_TYPE image_type = FreeImage_GetImageType(image);
    const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(image);
    const unsigned bpp = FreeImage_GetBPP(image);
    auto replace = [&](FIBITMAP* converted) {
        FreeImage_Unload(image);
        image = converted;
    };
    if (image_type == FIT_BITMAP) {
        if (colour == FIC_MINISWHITE || colour == FIC_MINISBLACK) {
            replace(FreeImage_ConvertToGreyscale(image));
            type = y_u8;
        } else if (colour == FIC_RGB) {
            type = bpp == 32 ? bgra_u8 : bpp == 24 ? bgr_u8 : none;
        } else if (colour == FIC_RGBALPHA && bpp == 32) {
            type = bgra_u8;
        } else {
            replace(FreeImage_ConvertTo32Bits(image));
            type = bgra_u8;
        }
    } else if (image_type == FIT_RGB16 || image_type == FIT_RGBA16) {
        type = colour == FIC_RGB ? bgr_u16 : colour == FIC_RGBALPHA ? bgra_u16 : none;
    } else if (image_type == FIT_RGBF || image_type == FIT_RGBAF) {
        type = colour == FIC_RGB ? bgr_f32 : colour == FIC_RGBALPHA ? bgra_f32 : none;
    }
    if (image == nullptr) {
        m_type = none;
        m_xres = m_yres = 0;
        return;
    }
    // The layout must be what the type says, whatever a decoder reported.
    static constexpr unsigned bits_of[] = {0, 24, 48, 96, 32, 64, 128, 8};
    if (FreeImage_GetBPP(image) != bits_of[type]) type = none;
    if (exchange && (type == bgr_u16 || type == bgr_f32 || type == bgra_u16 || type == bgra_f32))
        freeimage_exchange_red_blue(image);

    m_image = image;
    m_type = type;
    m_xres = static_cast<int>(FreeImage_GetWidth(image));
    m_yres = static_cast<int>(FreeImage_GetHeight(image));
    view_held_image();
    if (!m_has_alpha) {
        if (type == bgra_u8) m_has_alpha = any_alpha_below<std::uint8_t>(image, 255);
        if (type == bgra_u16) m_has_alpha = any_alpha_below<std::uint16_t>(image, 65535);
        if (type == bgra_f32) m_has_alpha = any_alpha_below<float>(image, 1.0f);
    }
}

void read_with_info::to_bgra_u8_line(int y, pixel_bgra_u8* out) const
{
    const int n = m_xres;
    switch (m_type) {
    case bgr_u8: {
        const pixel_bgr_u8* p = m_bgr_u8.ptr(y);
        for (int x = 0; x < n; ++x) out[x] = pixel_bgra_u8{p[x].b, p[x].g, p[x].r, 255};
        break;
    }
    case bgr_u16: {
        const pixel_bgr_u16* p = m_bgr_u16.ptr(y);
        for (int x = 0; x < n; ++x)
            out[x] = pixel_bgra_u8{static_cast<std::uint8_t>(p[x].b >> 8), static_cast<std::uint8_t>(p[x].g >> 8),
                                   static_cast<std::uint8_t>(p[x].r >> 8), 255};
        break;
    }
    case bgr_f32: convert_line<pixel_bgr_f32, pixel_bgra_u8>(m_bgr_f32.ptr(y), out, n); break;
    case bgra_u8: std::memcpy(out, m_bgra_u8.ptr(y), static_cast<std::size_t>(n) * 4); break;
    case bgra_u16:
        convert_line<unsigned short, unsigned char>(reinterpret_cast<const unsigned short*>(m_bgra_u16.ptr(y)),
                                                    reinterpret_cast<unsigned char*>(out), 4 * n);
        break;
    case bgra_f32:
        convert_line<float, unsigned char>(reinterpret_cast<const float*>(m_bgra_f32.ptr(y)),
                                           reinterpret_cast<unsigned char*>(out), 4 * n);
        break;
    case y_u8: convert_line<pixel_y_u8, pixel_bgra_u8>(m_y_u8.ptr(y), out, n); break;
    default: break;
    }
}

bool read_with_info::get(bitmap_422<pixel_ycbcr_u8>& video) const
{
    bitmap<pixel_a_u8>* no_alpha = nullptr;
    return get_video(video, no_alpha);
}

bool read_with_info::get(bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>& alpha) const
{
    bitmap<pixel_a_u8>* a = &alpha;
    return get_video(video, a);
}

bool read_with_info::get_video(bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>*& alpha) const
{
    if (m_image == nullptr || m_type == none) return false;
    if (video.m_data == nullptr && !video.resize(m_xres, m_yres)) return false;
    if (alpha != nullptr && alpha->m_data == nullptr && !alpha->resize(m_xres, m_yres, 16)) return false;
    // A target larger than the picture is filled only where the picture
    // reaches, so no line is read past the image.
    const int w = video.m_xres < m_xres ? video.m_xres : m_xres;
    const int h = video.m_yres < m_yres ? video.m_yres : m_yres;
    const int alpha_w = alpha == nullptr ? 0 : (alpha->m_xres < m_xres ? alpha->m_xres : m_xres);
    const int alpha_h = alpha == nullptr ? 0 : alpha->m_yres;
    const bool opaque = m_type == bgr_u8 || m_type == bgr_u16 || m_type == bgr_f32 || m_type == y_u8;
    if (m_type == bgr_u8 || m_type == bgr_u16 || m_type == bgr_f32) {
        // Deeper channels go to 8 bits one line at a time first.
        bitmap<pixel_bgr_u8> line;
        if (m_type != bgr_u8 && !line.resize(m_xres, 1, 16)) return false;
        for (int y = 0; y < h; ++y) {
            const pixel_bgr_u8* src = m_bgr_u8.m_data != nullptr ? m_bgr_u8.ptr(y) : line.ptr(0);
            if (m_type == bgr_u16)
                convert_line<unsigned short, unsigned char>(reinterpret_cast<const unsigned short*>(m_bgr_u16.ptr(y)),
                                                            reinterpret_cast<unsigned char*>(line.ptr(0)), 3 * m_xres);
            if (m_type == bgr_f32)
                convert_line<float, unsigned char>(reinterpret_cast<const float*>(m_bgr_f32.ptr(y)),
                                                   reinterpret_cast<unsigned char*>(line.ptr(0)), 3 * m_xres);
            convert_line<pixel_bgr_u8, pixel_ycbcr_u8>(src, video.ptr(y), w);
        }
    } else if (m_type == y_u8) {
        for (int y = 0; y < h; ++y) convert_line<pixel_y_u8, pixel_ycbcr_u8>(m_y_u8.ptr(y), video.ptr(y), w);
    } else {
        bitmap<pixel_bgra_u8> line;
        if (m_type != bgra_u8 && !line.resize(m_xres, 1, 16)) return false;
        for (int y = 0; y < h; ++y) {
            const pixel_bgra_u8* src = m_type == bgra_u8 ? m_bgra_u8.ptr(y) : line.ptr(0);
            if (m_type != bgra_u8) to_bgra_u8_line(y, line.ptr(0));
            convert_line<pixel_bgra_u8, pixel_ycbcr_u8>(src, video.ptr(y), w);
            if (alpha != nullptr && y < alpha_h) convert_line<pixel_bgra_u8, pixel_a_u8>(src, alpha->ptr(y), alpha_w);
        }
    }
    if (opaque && alpha != nullptr) *alpha = pixel_a_u8{255};
    return true;
}

bool read(const wchar_t* path, bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>& alpha)
{
    read_with_info image(path, 256);
    return !image.error() && image.get(video, alpha);
}

void read_with_info::exchange_held_channels() const
{
    if (m_type == bgr_u16 || m_type == bgr_f32 || m_type == bgra_u16 || m_type == bgra_f32)
        freeimage_exchange_red_blue(m_image);
}

void read_with_info::convert_to_y_u8()
{
    if (m_image == nullptr || m_type == y_u8) return;
    exchange_held_channels();
    FIBITMAP* converted = FreeImage_ConvertToGreyscale(m_image);
    adopt(converted, true);
}

void read_with_info::convert_to_bgra_u8()
{
    if (m_image == nullptr || m_type == bgra_u8) return;
    exchange_held_channels();
    adopt(FreeImage_ConvertTo32Bits(m_image), true);
}

void read_with_info::convert_to_bgra_f32()
{
    if (m_image == nullptr || m_type == bgra_f32) return;
    exchange_held_channels();
    adopt(FreeImage_ConvertToRGBAF(m_image), true);
}

void read_with_info::resize(int xres, int yres, int bits)
{
    release_image();
    reset_header();
    m_xres = xres;
    m_yres = yres;
    FIBITMAP* image = nullptr;
    switch (bits) {
    case 8: image = freeimage_allocate(FIT_BITMAP, xres, yres, 8); break;
    case 24: image = freeimage_allocate(FIT_BITMAP, xres, yres, 24); break;
    case 32: image = freeimage_allocate(FIT_BITMAP, xres, yres, 32); break;
    case 48: image = freeimage_allocate(FIT_RGB16, xres, yres, 48); break;
    case 64: image = freeimage_allocate(FIT_RGBA16, xres, yres, 64); break;
    case 96: image = freeimage_allocate(FIT_RGBF, xres, yres, 96); break;
    case 128: image = freeimage_allocate(FIT_RGBAF, xres, yres, 128); break;
    default: break;
    }
    if (image == nullptr) {
        m_xres = m_yres = 0;
        return;
    }
    // FreeImage leaves new pixels as the allocator gave them; a blank image is zero.
    const unsigned pitch = FreeImage_GetPitch(image);
    for (int y = 0; y < yres; ++y) std::memset(FreeImage_GetScanLine(image, y), 0, pitch);
    adopt(image, false);
}

read_with_info* read_with_info::p_resized(int xres, int yres, int filter, bool keep_type) const
{
    if (m_image == nullptr || m_type == none) return nullptr;
    FIBITMAP* source = m_image;
    FIBITMAP* temporary = nullptr;
    if (m_type != bgra_u8 && !keep_type) {
        // Scale a 32-bit picture made from our own pixels, so channel order and
        // alpha are ours whatever the held layout.
        temporary = freeimage_allocate(FIT_BITMAP, m_xres, m_yres, 32);
        if (temporary == nullptr) return nullptr;
        bitmap<pixel_bgra_u8> out;
        freeimage_view(out, temporary);
        for (int y = 0; y < m_yres; ++y) to_bgra_u8_line(y, out.ptr(y));
        source = temporary;
    }
    // The held 16-bit and float pictures are blue-first, and scaling treats
    // every channel alike, so the result is blue-first as well.
    auto* scaled = new (std::nothrow) read_with_info();
    if (scaled == nullptr) {
        if (temporary != nullptr) FreeImage_Unload(temporary);
        return nullptr;
    }
    if (freeimage_size_fits(xres, yres, static_cast<int>(FreeImage_GetBPP(source))))
        scaled->adopt(FreeImage_Rescale(source, xres, yres, filter_of(filter)), false);
    if (temporary != nullptr) FreeImage_Unload(temporary);
    if (scaled->m_type == none) {
        delete scaled;
        return nullptr;
    }
    return scaled;
}

read_with_info* read_with_info::p_icon(int size) const
{
    if (m_image == nullptr || m_xres <= 0 || m_yres <= 0) return nullptr;
    const long long s = size;
    if (m_xres > m_yres) return p_resized(size, static_cast<int>(m_yres * s / m_xres), -1, false);
    return p_resized(static_cast<int>(m_xres * s / m_yres), size, -1, false);
}

bool read_with_info::quantize(bitmap<pixel_bgra_u8>& palette, bitmap<unsigned char>* indices, int algorithm) const
{
    if (m_image == nullptr) return false;
    FREE_IMAGE_QUANTIZE method;
    if (algorithm == 0 || algorithm == -1) method = FIQ_WUQUANT;
    else if (algorithm == 1) method = FIQ_NNQUANT;
    else return false;
    exchange_held_channels();
    FIBITMAP* copy = FreeImage_ConvertTo24Bits(m_image);
    exchange_held_channels();
    if (copy == nullptr) return false;
    FIBITMAP* result = FreeImage_ColorQuantize(copy, method);
    if (result == nullptr) {
        FreeImage_Unload(copy);
        return false;
    }
    const int n = static_cast<int>(FreeImage_GetColorsUsed(result));
    const RGBQUAD* entries = FreeImage_GetPalette(result);
    palette.resize(n, 1, 16);
    for (int i = 0; i < n && palette.m_data != nullptr; ++i)
        palette(i, 0) = pixel_bgra_u8{entries[i].rgbBlue, entries[i].rgbGreen, entries[i].rgbRed, 255};
    if (indices != nullptr && indices->resize(m_xres, m_yres, 16)) {
        for (int y = 0; y < m_yres; ++y)
            std::memcpy(indices->ptr(y), FreeImage_GetScanLine(result, m_yres - 1 - y), static_cast<std::size_t>(m_xres));
    }
    FreeImage_Unload(result);
    FreeImage_Unload(copy);
    return true;
}

}  // namespace Kelvo::Bitmaps::io
