#pragma once
// io::read_with_info: one FreeImage image with a typed bitmap view of its
// pixels, loaded from a file, a URL, memory or one of our bitmaps. It knows
// the pixel type, the size, whether any pixel is not fully opaque and the
// image's H.273 colour codes.
#include <cstddef>
#include <cstdint>
#include <new>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/pixel_types.h"

struct FIBITMAP;

namespace Kelvo::Bitmaps::io {

class KELVO_BITMAPS_API read_with_info {
public:
    enum e_bitmap_type : std::int32_t {
        none = 0,
        bgr_u8 = 1,
        bgr_u16 = 2,
        bgr_f32 = 3,
        bgra_u8 = 4,
        bgra_u16 = 5,
        bgra_f32 = 6,
        y_u8 = 7,
    };

    read_with_info();
    // A local path or an http:// or https:// URL. A negative icon size asks
    // for the shell's thumbnail of that size; a known format is then not read.
    read_with_info(const wchar_t* path, int icon_size, const wchar_t* format_name = nullptr);
    // Encoded bytes in memory; the format comes from the name's extension.
    read_with_info(const wchar_t* name, const void* data, std::uint64_t size);
    // A blank image, as resize on an empty object.
    read_with_info(int xres, int yres, int bits);
    explicit read_with_info(const bitmap<pixel_y_u8>& source);
    explicit read_with_info(const bitmap<pixel_bgr_u8>& source);
    explicit read_with_info(const bitmap<pixel_bgr_u16>& source);
    explicit read_with_info(const bitmap<pixel_bgr_f32>& source);
    explicit read_with_info(const bitmap<pixel_bgra_u8>& source);
    explicit read_with_info(const bitmap<pixel_bgra_u16>& source);
    explicit read_with_info(const bitmap<pixel_bgra_f32>& source);
    // A copy holds a duplicate of the image (FreeImage_Clone), never the same
    // handle, and its member view looks at that duplicate.
    read_with_info(const read_with_info& other);
    read_with_info& operator=(const read_with_info& other);
    ~read_with_info();

    // Objects from p_resized and p_icon may be deleted by any deliverable.
    static void* operator new(std::size_t bytes);
    static void* operator new[](std::size_t bytes);
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete[](void* p) noexcept;

    bool error() const { return m_type == none; }
    e_bitmap_type type() const { return m_type; }
    e_bitmap_type get_type() const { return m_type; }
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    bool has_alpha() const { return m_has_alpha; }
    static bool is_readable(const wchar_t* name);

    std::uint8_t get_h273_color_primaries() const;
    std::uint8_t get_h273_transfer_characteristics() const;
    void set_h273_color_primaries(std::uint8_t code);
    void set_h273_transfer_characteristics(std::uint8_t code);

    // The member bitmaps: empty unless they match type().
    operator bitmap<pixel_bgr_u8>&() { return m_bgr_u8; }
    operator bitmap<pixel_bgr_u16>&() { return m_bgr_u16; }
    operator bitmap<pixel_bgr_f32>&() { return m_bgr_f32; }
    operator bitmap<pixel_bgra_u8>&() { return m_bgra_u8; }
    operator bitmap<pixel_bgra_u16>&() { return m_bgra_u16; }
    operator bitmap<pixel_bgra_f32>&() { return m_bgra_f32; }
    operator bitmap<pixel_y_u8>&() { return m_y_u8; }
    operator const bitmap<pixel_bgr_u8>&() const { return m_bgr_u8; }
    operator const bitmap<pixel_bgr_u16>&() const { return m_bgr_u16; }
    operator const bitmap<pixel_bgr_f32>&() const { return m_bgr_f32; }
    operator const bitmap<pixel_bgra_u8>&() const { return m_bgra_u8; }
    operator const bitmap<pixel_bgra_u16>&() const { return m_bgra_u16; }
    operator const bitmap<pixel_bgra_f32>&() const { return m_bgra_f32; }
    operator const bitmap<pixel_y_u8>&() const { return m_y_u8; }

    void convert_to_y_u8();
    void convert_to_bgra_u8();
    void convert_to_bgra_f32();
    // A zero-filled image of 8, 24, 32, 48, 64, 96 or 128 bits; anything else
    // leaves the object empty.
    void resize(int xres, int yres, int bits);
    void clear();

    // Packed 4:2:2 video (and alpha) of the picture. An empty target takes the
    // image's size; one with pixels is filled for its own size, which must not
    // exceed the image's. False without a supported image.
    bool get(bitmap_422<pixel_ycbcr_u8>& video) const;
    bool get(bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>& alpha) const;

    // A copy scaled by FreeImage; null when there is no image. Filters 0 to 4
    // are box, bilinear, bicubic, Catmull-Rom and Lanczos; others Catmull-Rom.
    read_with_info* p_resized(int xres, int yres, int filter, bool keep_type) const;
    // A copy that fits a size x size square with the image's proportions.
    read_with_info* p_icon(int size) const;
    // A palette of at most 256 colours (algorithm 0 or -1: Wu, 1: NeuQuant)
    // and, when asked for, one palette index per pixel.
    bool quantize(bitmap<pixel_bgra_u8>& palette, bitmap<unsigned char>* indices, int algorithm) const;

    // Saves the held image (see image_writer.h for the formats' settings).
    bool write(const wchar_t* path, const wchar_t* format_name = nullptr) const;

private:
    void reset_header();
    void release_image();
    void adopt(FIBITMAP* image, bool exchange_channels);
    void view_held_image();
    void copy_from(const read_with_info& other);
    // FreeImage reads the first channel of 16-bit and float pictures as red;
    // ours is blue. Flips the held pixels between the two orders.
    void exchange_held_channels() const;
    void to_bgra_u8_line(int y, pixel_bgra_u8* out) const;
    bool get_video(bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>*& alpha) const;

    FIBITMAP* m_image = nullptr;
    e_bitmap_type m_type = none;
    std::int32_t m_xres = 0;
    std::int32_t m_yres = 0;
    bool m_has_alpha = false;
    bitmap<pixel_bgr_u8> m_bgr_u8;
    bitmap<pixel_bgr_u16> m_bgr_u16;
    bitmap<pixel_bgr_f32> m_bgr_f32;
    bitmap<pixel_bgra_u8> m_bgra_u8;
    bitmap<pixel_bgra_u16> m_bgra_u16;
    bitmap<pixel_bgra_f32> m_bgra_f32;
    bitmap<pixel_y_u8> m_y_u8;
};

// Loads path (icon size 256) and delivers it as 4:2:2 video with alpha.
KELVO_BITMAPS_API bool read(const wchar_t* path, bitmap_422<pixel_ycbcr_u8>& video, bitmap<pixel_a_u8>& alpha);

}  // namespace Kelvo::Bitmaps::io
