#pragma once
// Bitmaps written as image files, or encoded into memory, through FreeImage.
// The format always comes from a file name's extension and every format has
// fixed encoder settings: BMP run-length coded, EXR in 32-bit floats, JPEG at
// the highest quality without chroma subsampling, PNG at the best speed for
// 16-bit BGRA files and the default level otherwise.
#include <cstdint>
#include <vector>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps::io {

// True when the file was saved. The format comes from format_name when given,
// else from path. Bitmap line 0 is the top of the picture.
KELVO_BITMAPS_API bool write(const wchar_t* path, const bitmap<pixel_y_u8>& image, const wchar_t* format_name = nullptr);
KELVO_BITMAPS_API bool write(const wchar_t* path, const bitmap<pixel_bgr_u8>& image, const wchar_t* format_name = nullptr);
KELVO_BITMAPS_API bool write(const wchar_t* path, const bitmap<pixel_bgra_f32>& image,
                             const wchar_t* format_name = nullptr);
// With ITU-T H.273 colour codes (2: unspecified), kept on the image while it
// is encoded; no file format here stores them.
KELVO_BITMAPS_API bool write(const wchar_t* path, const bitmap<pixel_bgra_u8>& image, const wchar_t* format_name = nullptr,
                             std::uint8_t color_primaries = 2, std::uint8_t transfer_characteristics = 2);
KELVO_BITMAPS_API bool write(const wchar_t* path, const bitmap<pixel_bgra_u16>& image,
                             const wchar_t* format_name = nullptr, std::uint8_t color_primaries = 2,
                             std::uint8_t transfer_characteristics = 2);

// A bitmap encoded in the format of format_name's extension. data() is empty
// when nothing was encoded: an empty bitmap, an unknown format, exhausted
// memory, or an encoder that failed (its partial output is discarded).
class KELVO_BITMAPS_API write_to_memory {
public:
    write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgr_f32>& image);
    write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgra_f32>& image);
    write_to_memory(const wchar_t* format_name, const bitmap<pixel_y_u8>& image);
    write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgr_u8>& image);
    write_to_memory(const wchar_t* format_name, const bitmap<pixel_bgra_u8>& image);

    const std::vector<unsigned char>& data() const { return m_data; }
    // True when the encoding failed or never ran.
    bool error() const { return m_data.empty(); }

private:
    template <typename T>
    void encode(const wchar_t* format_name, const bitmap<T>& image);

    std::vector<unsigned char> m_data;
};

}  // namespace Kelvo::Bitmaps::io
