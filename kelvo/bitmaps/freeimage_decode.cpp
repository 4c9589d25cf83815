#include "kelvo/bitmaps/freeimage_decode.h"

#include "kelvo/bitmaps/image_limits.h"

namespace Kelvo::Bitmaps::io {

namespace {

// Formats without a signature, which FreeImage cannot tell from other bytes.
bool has_signature(FREE_IMAGE_FORMAT format)
{
    return format != FIF_WBMP && format != FIF_CUT && format != FIF_PCD && format != FIF_FAXG3;
}

// FreeImage's PNM and TGA readers overrun their buffers or dereference null
// on crafted headers, and their signature checks do not keep such headers
// out: these formats are not read at all.
bool decoder_survives_crafted_input(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM: case FIF_PPMRAW: case FIF_TARGA:
        return false;
    default: return true;
    }
}

// validate() and load(flags) look at the source from its start each time.
// Bytes that are not the named format never reach its decoder: some decoders
// take sizes from whatever they find in a header and allocate them unchecked.
template <typename Validate, typename Load>
FIBITMAP* bounded(FREE_IMAGE_FORMAT format, Validate validate, Load load)
{
    if (format == FIF_UNKNOWN || !decoder_survives_crafted_input(format)) return nullptr;
    if (has_signature(format) && !validate()) return nullptr;
    const int flags = load_flags(format);
    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP* header = load(flags | FIF_LOAD_NOPIXELS);
        if (header == nullptr) return nullptr;
        const bool fits = fits_decoded_bound(header);
        FreeImage_Unload(header);
        if (!fits) return nullptr;
    }
    FIBITMAP* image = load(flags);
    if (image != nullptr && !fits_decoded_bound(image)) {
        FreeImage_Unload(image);
        return nullptr;
    }
    return image;
}

}  // namespace

int load_flags(FREE_IMAGE_FORMAT format)
{
    return format == FIF_JPEG ? (JPEG_ACCURATE | JPEG_EXIFROTATE) : 0;
}

bool fits_decoded_bound(FIBITMAP* image)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image);
    const unsigned bpp = FreeImage_GetBPP(image);
    // Bitmaps below 32 bits other than greys are converted to 32 bits on adoption.
    const bool converted = type == FIT_BITMAP && bpp < 32;
    const std::uint64_t cost = decoded_image_cost(FreeImage_GetWidth(image), FreeImage_GetHeight(image), bpp, converted);
    return cost != 0 && cost <= max_decoded_image_bytes();
}

FIBITMAP* decode_buffer(FREE_IMAGE_FORMAT format, byte_buffer& buffer)
{
    if (buffer.data == nullptr) return nullptr;
    FreeImageIO io = byte_buffer_reader();
    return bounded(
        format,
        [&] {
            buffer.position = 0;
            return FreeImage_ValidateFromHandle(format, &io, &buffer) != FALSE;
        },
        [&](int flags) {
        buffer.position = 0;
        return FreeImage_LoadFromHandle(format, &io, &buffer, flags);
    });
}

FIBITMAP* decode_memory(FREE_IMAGE_FORMAT format, const void* data, std::uint32_t size)
{
    if (data == nullptr) return nullptr;
    FIMEMORY* memory = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), size);
    if (memory == nullptr) return nullptr;
    FIBITMAP* image = bounded(
        format,
        [&] {
            FreeImage_SeekMemory(memory, 0, SEEK_SET);
            return FreeImage_ValidateFromMemory(format, memory) != FALSE;
        },
        [&](int flags) {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        return FreeImage_LoadFromMemory(format, memory, flags);
    });
    FreeImage_CloseMemory(memory);
    return image;
}

FIBITMAP* decode_file(FREE_IMAGE_FORMAT format, const std::string& utf8_path)
{
    return bounded(
        format, [&] { return FreeImage_Validate(format, utf8_path.c_str()) != FALSE; },
        [&](int flags) { return FreeImage_Load(format, utf8_path.c_str(), flags); });
}

}  // namespace Kelvo::Bitmaps::io
