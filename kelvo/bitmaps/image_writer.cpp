#include "kelvo/bitmaps/image_writer.h"

#include <FreeImage.h>

#include <mutex>

#include "kelvo/bitmaps/freeimage_decode.h"
#include "kelvo/bitmaps/freeimage_h273.h"
#include "kelvo/bitmaps/freeimage_lock.h"
#include "kelvo/bitmaps/freeimage_memory_sink.h"
#include "kelvo/bitmaps/freeimage_picture.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io {

namespace {

int save_flags(FREE_IMAGE_FORMAT format, bool png_best_speed)
{
    switch (format) {
    case FIF_BMP: return BMP_SAVE_RLE;
    case FIF_EXR: return EXR_FLOAT;
    case FIF_JPEG: return JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444;
    case FIF_PNG: return png_best_speed ? PNG_Z_BEST_SPEED : 0;
    default: return 0;
    }
}

FREE_IMAGE_FORMAT format_of(const wchar_t* path, const wchar_t* format_name)
{
    const wchar_t* name = format_name != nullptr ? format_name : path;
    if (name == nullptr) return FIF_UNKNOWN;
    return format_from_name(wide_to_narrow(name));
}

// Several of FreeImage's writers take pictures they have no layout for and
// report success: the BMP and XPM writers store 16-bit and float pictures as
// bytes that are not their pixels, the PNG writer does so for float ones, the
// TGA writer writes a header of their depth over foreign bytes, and the WebP
// writer ends the process on grey, 16-bit and float pictures. Every format
// is therefore written only in the layouts FreeImage declares for it.
bool writer_takes(FREE_IMAGE_FORMAT format, FIBITMAP* image)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image);
    return FreeImage_FIFSupportsExportType(format, type) != FALSE &&
           (type != FIT_BITMAP || FreeImage_FIFSupportsExportBPP(format, static_cast<int>(FreeImage_GetBPP(image))) != FALSE);
}

struct codes {
    bool set = false;
    std::uint8_t primaries = 0;
    std::uint8_t transfer = 0;
};

template <typename T>
bool write_file(const wchar_t* path, const bitmap<T>& source, const wchar_t* format_name, codes c,
                bool png_best_speed)
{
    if (path == nullptr) return false;
    std::lock_guard<std::mutex> lock(image_file_lock());
    const FREE_IMAGE_FORMAT format = format_of(path, format_name);
    if (format == FIF_UNKNOWN) return false;
    FIBITMAP* image = freeimage_picture(source, true);
    if (image == nullptr) return false;
    if (!writer_takes(format, image)) {
        FreeImage_Unload(image);
        return false;
    }
    if (c.set) {
        set_h273_color_primaries(image, c.primaries);
        set_h273_transfer_characteristics(image, c.transfer);
    }
    const bool saved = FreeImage_Save(format, image, wide_to_narrow(path).c_str(), save_flags(format, png_best_speed));
    FreeImage_Unload(image);
    return saved;
}

}  // namespace

bool write(const wchar_t* path, const bitmap<pixel_y_u8>& image, const wchar_t* format_name)
{
    return write_file(path, image, format_name, {}, false);
}
bool write(const wchar_t* path, const bitmap<pixel_bgr_u8>& image, const wchar_t* format_name)
{
    return write_file(path, image, format_name, {}, false);
}
bool write(const wchar_t* path, const bitmap<pixel_bgra_f32>& image, const wchar_t* format_name)
{
    return write_file(path, image, format_name, {}, false);
}
bool write(const wchar_t* path, const bitmap<pixel_bgra_u8>& image, const wchar_t* format_name,
           std::uint8_t color_primaries, std::uint8_t transfer_characteristics)
{
    return write_file(path, image, format_name, {true, color_primaries, transfer_characteristics}, false);
}
bool write(const wchar_t* path, const bitmap<pixel_bgra_u16>& image, const wchar_t* format_name,
           std::uint8_t color_primaries, std::uint8_t transfer_characteristics)
{
    return write_file(path, image, format_name, {true, color_primaries, transfer_characteristics}, true);
}

bool read_with_info::write(const wchar_t* path, const wchar_t* format_name) const
{
    if (path == nullptr) return false;
    std::lock_guard<std::mutex> lock(image_file_lock());
    if (m_image == nullptr) return false;
    const FREE_IMAGE_FORMAT format = format_of(path, format_name);
    if (format == FIF_UNKNOWN || !writer_takes(format, m_image)) return false;
    // FreeImage reads the held 16-bit and float pixels red first; ours are
    // blue first, so they are turned round for the save and back after it.
    exchange_held_channels();
    const bool saved = FreeImage_Save(format, m_image, wide_to_narrow(path).c_str(), save_flags(format, false));
    exchange_held_channels();
    return saved;
}

template <typename T>
void write_to_memory::encode(const wchar_t* format_name, const bitmap<T>& source)
{
    if (source.m_data == nullptr || format_name == nullptr) return;
    std::lock_guard<std::mutex> lock(image_file_lock());
    const FREE_IMAGE_FORMAT format = format_from_name(wide_to_narrow(format_name));
    if (format == FIF_UNKNOWN) return;
    FIBITMAP* image = freeimage_picture(source, true);
    if (image == nullptr) return;
    if (!writer_takes(format, image)) {
        FreeImage_Unload(image);
        return;
    }
    memory_sink sink{&m_data, 0};
    FreeImageIO io = memory_sink_writer();
    const bool encoded = FreeImage_SaveToHandle(format, image, &io, &sink, save_flags(format, false));
    FreeImage_Unload(image);
    // Bytes of a failed encoding are no image; the caller sees an empty vector.
    if (!encoded) std::vector<unsigned char>().swap(m_data);
}

write_to_memory::write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgr_f32>& image)
{
    encode(format_name, image);
}
write_to_memory::write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgra_f32>& image)
{
    encode(format_name, image);
}
write_to_memory::write_to_memory(const wchar_t* format_name, const bitmap<pixel_y_u8>& image)
{
    encode(format_name, image);
}
write_to_memory::write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgr_u8>& image)
{
    encode(format_name, image);
}
write_to_memory::write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgra_u8>& image)
{
    encode(format_name, image);
}

}  // namespace Kelvo::Bitmaps::io
