#include "kelvo/bitmaps/freeimage_decode.h"

#include <fcntl.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "kelvo/bitmaps/image_limits.h"
#include "kelvo/bitmaps/pnm_reader.h"
#include "kelvo/bitmaps/tga_reader.h"

namespace Kelvo::Bitmaps::io {

namespace {

// Formats without a signature, which FreeImage cannot tell from other bytes.
bool has_signature(FREE_IMAGE_FORMAT format)
{
    return format != FIF_WBMP && format != FIF_CUT && format != FIF_PCD && format != FIF_FAXG3;
}

// FreeImage's PNM and TGA readers overrun their buffers or dereference null
// on crafted headers, and their signature checks do not keep such headers
// out: these formats are read by the library's own readers instead.
bool read_by_our_own(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM: case FIF_PPMRAW: case FIF_TARGA:
        return true;
    default: return false;
    }
}

// Any portable anymap is read under any of its formats: the magic number,
// not the name, says which kind it is.
FIBITMAP* read_our_own(FREE_IMAGE_FORMAT format, const std::uint8_t* data, std::size_t size)
{
    picture_read r = format == FIF_TARGA ? read_tga(data, size) : read_pnm(data, size);
    return r.image.release();
}

// A file that could not be read into one block (not a regular file, say a
// pipe) is read from its stream for the library's own readers, up to the
// same bound on encoded bytes.
FIBITMAP* read_our_own_file(FREE_IMAGE_FORMAT format, const std::string& utf8_path)
{
    const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(65536);
    bool whole = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > max_encoded_image_bytes) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    ::close(fd);
    return whole ? read_our_own(format, bytes.data(), bytes.size()) : nullptr;
}

// validate() and load(flags) look at the source from its start each time.
// Bytes that are not the named format never reach its decoder: some decoders
// take sizes from whatever they find in a header and allocate them unchecked.
template <typename Validate, typename Load>
FIBITMAP* bounded(FREE_IMAGE_FORMAT format, Validate validate, Load load)
{
    if (format == FIF_UNKNOWN) return nullptr;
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

FREE_IMAGE_FORMAT format_from_name(const std::string& utf8_name)
{
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(utf8_name.c_str());
    if (format != FIF_UNKNOWN) return format;
    const std::size_t dot = utf8_name.rfind('.');
    if (dot != std::string::npos && strcasecmp(utf8_name.c_str() + dot, ".pnm") == 0) return FIF_PPM;
    return FIF_UNKNOWN;
}

FREE_IMAGE_FORMAT format_from_media_type(const char* content_type)
{
    if (content_type == nullptr) return FIF_UNKNOWN;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromMime(content_type);
    if (format != FIF_UNKNOWN) return format;
    // The media type alone: parameters and the white space before them go.
    std::string type(content_type, std::strcspn(content_type, "; \t"));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr const char* pnm_types[] = {"image/x-portable-anymap", "image/x-portable-bitmap",
                                                "image/x-portable-graymap", "image/x-portable-pixmap"};
    for (const char* t : pnm_types)
        if (type == t) return FIF_PPM;
    if (type == "image/x-tga" || type == "image/x-targa" || type == "image/tga") return FIF_TARGA;
    return FIF_UNKNOWN;
}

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
    if (read_by_our_own(format)) return read_our_own(format, buffer.data, buffer.size);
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
    if (read_by_our_own(format)) return read_our_own(format, static_cast<const std::uint8_t*>(data), size);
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
    if (read_by_our_own(format)) return read_our_own_file(format, utf8_path);
    return bounded(
        format, [&] { return FreeImage_Validate(format, utf8_path.c_str()) != FALSE; },
        [&](int flags) { return FreeImage_Load(format, utf8_path.c_str(), flags); });
}

}  // namespace Kelvo::Bitmaps::io
