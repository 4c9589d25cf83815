#include "kelvo/bitmaps/tga_reader.h"

#include <cstring>
#include <vector>

namespace Kelvo::Bitmaps::io {

namespace {

constexpr std::size_t header_bytes = 18;
// Run-length packets hold 1 to 128 pixels.
constexpr std::uint64_t longest_packet = 128;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// How a stored pixel, or a colour map entry, is read.
enum class stored_as {
    grey,         // first byte grey (a second byte, without alpha bits, ignored)
    grey_alpha,   // grey, alpha
    bgr_555,      // 16 bits little-endian: x, 5 bits each of red, green, blue
    bgra_5551,    // the same with the top bit as alpha (1 is opaque)
    bgr,          // blue, green, red
    bgra,         // blue, green, red, alpha
    bgr_unused,   // blue, green, red and a byte that is not alpha
    index,        // a colour map index of 8 or 16 bits
};

struct value_layout {
    stored_as how;
    unsigned bytes;
};

std::uint8_t from_5_bits(unsigned v) { return static_cast<std::uint8_t>((v * 255 + 15) / 31); }

// One stored value into an output pixel of out_bytes: 1 (grey), 3 (BGR) or 4 (BGRA).
void put(stored_as how, const std::uint8_t* s, std::uint8_t* d, unsigned out_bytes)
{
    std::uint8_t b = s[0], g = s[0], r = s[0], a = 255;
    switch (how) {
    case stored_as::grey: break;
    case stored_as::grey_alpha: a = s[1]; break;
    case stored_as::bgr_555:
    case stored_as::bgra_5551: {
        const unsigned v = u16(s);
        b = from_5_bits(v & 31);
        g = from_5_bits(v >> 5 & 31);
        r = from_5_bits(v >> 10 & 31);
        if (how == stored_as::bgra_5551) a = (v & 0x8000) != 0 ? 255 : 0;
        break;
    }
    case stored_as::bgra: a = s[3]; [[fallthrough]];
    case stored_as::bgr:
    case stored_as::bgr_unused:
        g = s[1];
        r = s[2];
        break;
    case stored_as::index: break;
    }
    if (out_bytes == 1) {
        d[0] = g;
        return;
    }
    d[FI_RGBA_BLUE] = b;
    d[FI_RGBA_GREEN] = g;
    d[FI_RGBA_RED] = r;
    if (out_bytes == 4) d[FI_RGBA_ALPHA] = a;
}

// Colour values (pixels of true-colour pictures, or map entries) of a depth.
bool colour_layout(unsigned bits, bool alpha, value_layout& l)
{
    switch (bits) {
    case 15: l = {stored_as::bgr_555, 2}; return true;
    case 16: l = {alpha ? stored_as::bgra_5551 : stored_as::bgr_555, 2}; return true;
    case 24: l = {stored_as::bgr, 3}; return true;
    case 32: l = {alpha ? stored_as::bgra : stored_as::bgr_unused, 4}; return true;
    default: return false;
    }
}

bool has_alpha(stored_as how) { return how == stored_as::grey_alpha || how == stored_as::bgra_5551 || how == stored_as::bgra; }

// The stored pixels one after another, plain or run-length coded. Plain
// pixels were counted against the bytes before; each packet is checked
// against the bytes and the pixels left when it starts.
struct pixel_source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    unsigned bytes;
    bool coded;
    std::uint64_t pixels_left;
    std::uint64_t in_packet = 0;
    bool repeat = false;
    const std::uint8_t* repeated = nullptr;
    const char* error = nullptr;

    const std::uint8_t* next()
    {
        --pixels_left;
        if (!coded) {
            const std::uint8_t* p = data + at;
            at += bytes;
            return p;
        }
        if (in_packet == 0) {
            if (at >= size) return fail("pixel data cut short");
            const std::uint8_t head = data[at];
            in_packet = (head & 0x7fu) + 1;
            repeat = (head & 0x80u) != 0;
            if (in_packet > pixels_left + 1) return fail("a run-length packet reaches past the picture");
            ++at;
            const std::uint64_t packet_bytes = repeat ? bytes : in_packet * bytes;
            if (size - at < packet_bytes) return fail("pixel data cut short");
            if (repeat) {
                repeated = data + at;
                at += bytes;
            }
        }
        --in_packet;
        if (repeat) return repeated;
        const std::uint8_t* p = data + at;
        at += bytes;
        return p;
    }

    const std::uint8_t* fail(const char* what)
    {
        error = what;
        return nullptr;
    }
};

}  // namespace

picture_read read_tga(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < header_bytes) return refused("header cut short", size);
    const unsigned id_length = data[0];
    const unsigned map_type = data[1];
    const unsigned image_type = data[2];
    const unsigned first_index = u16(data + 3);
    const unsigned map_length = u16(data + 5);
    const unsigned map_bits = data[7];
    const unsigned width = u16(data + 12);
    const unsigned height = u16(data + 14);
    const unsigned depth = data[16];
    const unsigned descriptor = data[17];

    const bool coded = image_type >= 9;
    const unsigned kind = coded ? image_type - 8 : image_type;
    if (image_type != 1 && image_type != 2 && image_type != 3 && image_type != 9 && image_type != 10 && image_type != 11)
        return refused("an image type that is not read", 2);
    if (map_type > 1) return refused("a colour map type other than 0 or 1", 1);
    const bool mapped = kind == 1;
    if (mapped && (map_type != 1 || map_length == 0)) return refused("a colour-mapped picture without a colour map", 1);
    if (width == 0 || height == 0) return refused("a width or height of 0", 12);
    if ((descriptor & 0xc0u) != 0) return refused("interleaved lines are not read", 17);
    const bool alpha_bits = (descriptor & 0x0fu) != 0;

    value_layout pixel{};
    value_layout entry{};
    bool depth_fits = false;
    if (mapped) {
        depth_fits = depth == 8 || depth == 16;
        pixel = {stored_as::index, depth / 8};
    } else if (kind == 2) {
        depth_fits = colour_layout(depth, alpha_bits, pixel);
    } else {
        depth_fits = depth == 8 || depth == 16;
        pixel = {depth == 16 && alpha_bits ? stored_as::grey_alpha : stored_as::grey, depth / 8};
    }
    if (!depth_fits) return refused("a pixel depth the image type cannot have", 16);
    if (mapped) {
        if (!colour_layout(map_bits, alpha_bits, entry)) return refused("a colour map entry size other than 15, 16, 24 or 32", 7);
        // The map holds the entries of indices first_index onwards; they must
        // all be indices a pixel of this depth can hold.
        if (first_index + map_length > (1u << depth)) return refused("a colour map past the indices' range", 3);
    }

    // A map the picture does not use is skipped whole.
    const std::uint64_t map_bytes = map_type == 1 ? std::uint64_t{map_length} * ((map_bits + 7) / 8) : 0;
    const std::uint64_t map_at = header_bytes + id_length;
    const std::uint64_t pixels_at = map_at + map_bytes;
    if (pixels_at > size) return refused(map_at > size ? "image ID cut short" : "colour map cut short", size);

    // Plain pixels need their bytes; coded ones at least a packet head and
    // one value per 128 pixels, so a header promising more is refused before
    // anything is allocated.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t needed =
        coded ? (pixels + longest_packet - 1) / longest_packet * (1 + pixel.bytes) : pixels * pixel.bytes;
    if (size - pixels_at < needed) return refused("pixel data cut short", size);

    const stored_as colour_kind = mapped ? entry.how : pixel.how;
    const unsigned out_bytes = has_alpha(colour_kind) ? 4 : kind == 3 ? 1 : 3;
    picture_read result;
    result.image.reset(allocate_read_picture(width, height, out_bytes * 8));
    if (!result.image) return refused("picture too large to decode", 0);
    FIBITMAP* image = result.image.get();

    std::vector<std::uint8_t> map;
    if (mapped) {
        map.resize(std::size_t{map_length} * out_bytes);
        for (unsigned i = 0; i < map_length; ++i)
            put(entry.how, data + map_at + std::size_t{i} * entry.bytes, map.data() + std::size_t{i} * out_bytes, out_bytes);
    }

    // Bit 5 of the descriptor: the first stored line is the top one (else the
    // bottom one); bit 4: each line starts at the right.
    const bool top_first = (descriptor & 0x20u) != 0;
    const bool right_first = (descriptor & 0x10u) != 0;
    const std::ptrdiff_t step = right_first ? -static_cast<std::ptrdiff_t>(out_bytes) : out_bytes;
    pixel_source source{data, size, static_cast<std::size_t>(pixels_at), pixel.bytes, coded, pixels};
    for (unsigned row = 0; row < height; ++row) {
        // FreeImage keeps the bottom line first.
        BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(top_first ? height - 1 - row : row));
        std::uint8_t* d = line + (right_first ? std::size_t{width - 1} * out_bytes : 0);
        for (unsigned column = 0; column < width; ++column, d += step) {
            const std::size_t offset = source.at;
            const std::uint8_t* s = source.next();
            if (s == nullptr) return refused(source.error, offset);
            if (!mapped) {
                put(pixel.how, s, d, out_bytes);
                continue;
            }
            const unsigned i = pixel.bytes == 1 ? s[0] : u16(s);
            if (i < first_index || i - first_index >= map_length)
                return refused("a colour index past the map", static_cast<std::size_t>(s - data));
            std::memcpy(d, map.data() + std::size_t{i - first_index} * out_bytes, out_bytes);
        }
    }
    return result;
}

}  // namespace Kelvo::Bitmaps::io
