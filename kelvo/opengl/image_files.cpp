// Image files into CPU images. DDS data is outside input: every read is
// bounded by the data's size, and the header is checked against it before
// anything is allocated, so the image never holds more than the levels and
// faces the data carries (absent cube faces, zero-filled, at most six times
// what one present face brings).
#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/png_decoder.h"
#include "kelvo/opengl/resource.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

namespace Kelvo::OpenGL {

namespace {

// Assembles the value lowest byte first, so neither the host's byte order nor the alignment of p
// matters. The bytes 44 44 53 20 give 0x20534444, which is fourcc("DDS ").
std::uint32_t word(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Packs the characters in the order word() reads them, so the two results compare directly.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Takes the extension with or without its dot, in either case. The tests run left to right and
// stop at the first mismatch, so a shorter string is not read past its terminator; the last test
// refuses longer ones.
bool is_png_extension(const wchar_t* e) {
    if (!e) return false;
    if (*e == L'.') ++e;
    return std::towlower(wint_t(e[0])) == L'p' && std::towlower(wint_t(e[1])) == L'n' &&
           std::towlower(wint_t(e[2])) == L'g' && e[3] == 0;
}

// The format code of the masked pixel formats; 0 when none matches.
std::int32_t code_from_masks(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                             std::uint32_t b, std::uint32_t a) {
    // The flags are tried in this order and the first one set decides: a mismatch in this branch
    // or the next returns 0 instead of trying the other masks.
    if (flags & 0x20000) {
        if (bits == 16 && r == 0xFF && a == 0xFF00) return 51;
        if (bits == 8 && r == 0xFF && a == 0) return 50;
        if (bits == 16 && r == 0xFFFF && a == 0) return 81;
        if (bits == 32 && r == 0xFFFF && a == 0xFFFF0000u) return 53;
        return 0;
    }
    if (flags & 0x40) {
        struct row {
            std::uint32_t bits, r, g, b, a;
            std::int32_t code;
        };
        static constexpr row rows[] = {
            {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 21}, {32, 0xFF0000, 0xFF00, 0xFF, 0, 22},
            {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, 31}, {24, 0xFF0000, 0xFF00, 0xFF, 0, 20},
            {32, 0xFFFF, 0xFFFF0000u, 0, 0, 34},            {16, 0xFF, 0xFF00, 0, 0, -1},
            {8, 0xFF, 0, 0, 0, -2},                          {16, 0xFFFF, 0, 0, 0, -3},
            {16, 0xF800, 0x7E0, 0x1F, 0, 23},                {16, 0x7C00, 0x3E0, 0x1F, 0x8000, 25},
            {16, 0x7C00, 0x3E0, 0x1F, 0, 24},
        };
        // The bit count and all four masks must match exactly: 32 bits with 0xFF0000, 0xFF00 and
        // 0xFF give 21 with the alpha mask 0xFF000000, but 22 with none. The negative codes are
        // turned into types by type_of_code().
        for (const row& x : rows)
            if (bits == x.bits && r == x.r && g == x.g && b == x.b && a == x.a) return x.code;
        return 0;
    }
    if (flags & 0x2) {
        if (bits == 8 && a == 0xFF) return 28;
        if (bits == 16 && a == 0xFFFF) return -4;
    }
    return 0;
}

// The pixel type of a format code; 0 when it has none.
int type_of_code(std::int32_t code) {
    switch (code) {
    case -4: return 3;
    case -3: return 45;
    case -2: return 43;
    case -1: return 52;
    case 20: return 7;
    case 21: return 16;
    case 22: return 16;
    case 23: return 81;
    case 24: return 82;
    case 25: return 80;
    case 28: return 1;
    case 31: return 78;
    case 34: return 54;
    case 36: return 71;
    case 50: return 31;
    case 51: return 37;
    case 53: return 39;
    case 81: return 33;
    case 111: return 49;
    case 112: return 57;
    case 113: return 75;
    case 114: return 50;
    case 115: return 58;
    case 116: return 76;
    default: break;
    }
    // Back to unsigned, which restores the bits read from the header, for comparison with the
    // four-character codes.
    const std::uint32_t c = std::uint32_t(code);
    if (c == fourcc("DXT1")) return 85;
    if (c == fourcc("DXT3")) return 86;
    if (c == fourcc("DXT5")) return 87;
    if (c == fourcc("RGTC")) return 88;
    if (c == fourcc("RTC ")) return 89;
    if (c == fourcc("LATC")) return 90;
    if (c == fourcc("LTC ")) return 91;
    if (c == fourcc("BH7U")) return 93;
    if (c == fourcc("BH6H")) return 95;
    return 0;
}

// a * b, or false when it passes `limit`.
bool mul_within(std::uint64_t a, std::uint64_t b, std::uint64_t limit, std::uint64_t& out) {
    // The product is stored even on failure, so a caller must not use it then. The factors come by
    // value, which lets a caller pass the same variable as factor and result.
    return !__builtin_mul_overflow(a, b, &out) && out <= limit;
}

}  // namespace

// The constructors drop the result of interpret(): data it refuses raises no error here and leaves
// no image behind.
array_all::array_all(const resource::file& file) { interpret(nullptr, file(), file.size(), file.extension()); }
array_all::array_all(memory::pool& pool, const resource::file& file) {
    interpret(&pool, file(), file.size(), file.extension());
}
array_all::array_all(const resource::resource& r, const wchar_t* extension) {
    interpret(nullptr, r(), r.size(), extension);
}
array_all::array_all(memory::pool& pool, const resource::resource& r, const wchar_t* extension) {
    interpret(&pool, r(), r.size(), extension);
}

// The extension alone selects the decoder. Without one, or with any other than PNG, the data is
// taken as DDS and has to pass the checks there.
bool array_all::interpret(memory::pool* pool, const char* data, std::uint64_t size, const wchar_t* extension) {
    if (!data) return false;
    if (is_png_extension(extension)) {
        std::vector<unsigned char> rgba;
        std::uint32_t width = 0, height = 0;
        if (png_decode(rgba, width, height, reinterpret_cast<const unsigned char*>(data), size, true) != 0)
            return false;
        // An empty picture makes no image.
        if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
        using T = pixel_type::rgba::ui8;
        m_image = pool ? new array<T>(*pool, std::int32_t(width), std::int32_t(height), 1, 1, 0)
                       : new array<T>(std::int32_t(width), std::int32_t(height), 1, 1, 0);
        // The id must name the same pixel type as T above, as nothing here derives one from the
        // other.
        m_format_id = 69;
        std::memcpy((*this)(0, 0, 0, 0), rgba.data(), rgba.size());
        return true;
    }
    return interpret_dds(pool, data, size);
}

// Works in three steps: reads the header into a size, a level count and a type id, adds up the
// bytes each level needs against those present, and only then allocates and copies. Each refusal
// comes before the allocation, so a false result leaves the image as it was.
bool array_all::interpret_dds(memory::pool* pool, const char* chars, std::uint64_t size) {
    const auto* data = reinterpret_cast<const unsigned char*>(chars);
    // Four bytes of magic and the 124 of the header; the pixels start at 128, and the fixed
    // offsets read below all lie before that.
    if (size < 128) return false;
    const std::uint32_t magic = word(data);
    if ((magic != fourcc("DDS ") && magic != fourcc("DDSR")) || word(data + 4) != 124) return false;
    const bool raw = magic == fourcc("DDSR");
    const std::uint32_t flags = word(data + 8);
    const std::int32_t height = std::int32_t(word(data + 12)), width = std::int32_t(word(data + 16));
    std::int32_t depth = std::int32_t(word(data + 24));
    std::int32_t levels = (flags & 0x20000) ? std::int32_t(word(data + 28)) : 1;
    if (levels == 0) levels = 1;
    // Sizes above 0x7FFFFFFF turn negative in the casts and are refused here. The bound on the
    // levels also keeps the index into per_level in range.
    if (levels < 0 || levels >= 32 || width < 0 || height < 0 || depth < 0) return false;
    if (depth == 0) depth = 1;
    const std::uint32_t caps2 = word(data + 112);
    const bool cube = (flags & 0x1) && (caps2 & 0x200);
    const std::uint32_t pf_flags = word(data + 80);
    const std::int32_t code =
        (pf_flags & 0x4) ? std::int32_t(word(data + 84))
                         : code_from_masks(pf_flags, word(data + 88), word(data + 92), word(data + 96),
                                           word(data + 100), word(data + 104));
    const int id = type_of_code(code);
    if (!id) return false;

    // Bytes of one face (cube) or of one level (otherwise), checked against
    // what the data holds before anything is allocated.
    const bool blocks = pixel_types::is_compressed_format(id);
    const std::uint64_t bytes = std::uint64_t(pixel_types::element_bytes(id));
    const std::uint64_t available = size - 128;
    auto level_res = [](std::int32_t r, int l) { return std::max<std::int64_t>(1, std::int64_t(r) >> l); };
    // Counts blocks of four pixels a side, rounded up, or single pixels: a width of 5 is 2 blocks.
    auto units = [&](std::int64_t r) { return std::uint64_t(blocks ? (r + 3) / 4 : r); };
    std::uint64_t per_level[32] = {};
    std::uint64_t needed = 0;
    // One bit per cube face, 0x400 for the first to 0x8000 for the sixth; only the faces marked
    // are in the data.
    const int present = cube ? __builtin_popcount(caps2 & 0xFC00) : 1;
    if (cube && present == 0) return false;
    // An 8 x 8 image of 16-byte blocks with four levels needs 64, 16, 16 and 16 bytes, as a level
    // never shrinks below one block. Limiting every product to the available bytes refuses an
    // oversized header early.
    for (int l = 0; l < levels; ++l) {
        std::uint64_t n = 0;
        if (!mul_within(units(level_res(width, l)), units(level_res(height, l)), available, n) ||
            !mul_within(n, bytes, available, n) ||
            !mul_within(n, cube ? 1 : std::uint64_t(level_res(depth, l)), available, n))
            return false;
        per_level[l] = n;
        std::uint64_t all = 0;
        // The subtraction cannot wrap, since needed never exceeds available; this also keeps the
        // later copies inside the data.
        if (!mul_within(n, std::uint64_t(present), available, all) || all > available - needed) return false;
        needed += all;
    }

    const int zres = cube ? -6 : depth;
    visit_pixel_type(id, [&](auto tag) {
        using T = typename decltype(tag)::type;
        m_image = pool ? new array<T>(*pool, width, height, zres, levels, 0) : new array<T>(width, height, zres, levels, 0);
        m_format_id = id;
    });
    auto level_address = [&](int l) { return (*this)(0, 0, 0, l); };

    const unsigned char* source = data + 128;
    if (cube) {
        // The data holds one face with all its levels after another, while the image keeps the six
        // faces of a level together, hence the face offset within each level.
        for (int f = 0; f < 6; ++f)
            for (int l = 0; l < levels; ++l) {
                unsigned char* to = level_address(l) + std::uint64_t(f) * per_level[l];
                // For an absent face source stays put, as the next bytes belong to the next face
                // present.
                if (caps2 & (0x400u << f)) {
                    std::memcpy(to, source, std::size_t(per_level[l]));
                    source += per_level[l];
                } else {
                    std::memset(to, 0, std::size_t(per_level[l]));
                }
            }
        return true;
    }
    for (int l = 0; l < levels; ++l) {
        unsigned char* to = level_address(l);
        const std::int64_t d = level_res(depth, l);
        // Only block images with depth are reordered. The "DDSR" magic marks data copied as it
        // stands, and a single slice has nothing to interleave.
        if (!blocks || raw || depth < 2) {
            std::memcpy(to, source, std::size_t(per_level[l]));
        } else {
            // Slice after slice in the file; the image keeps the blocks at one
            // position of four slices next to each other.
            const std::uint64_t per_slice = per_level[l] / std::uint64_t(d), count = per_slice / bytes;
            // The last group may be short: a depth of 6 gives groups of 4 and 2.
            for (std::int64_t z0 = 0; z0 < d; z0 += 4) {
                const std::uint64_t g = std::uint64_t(std::min<std::int64_t>(4, d - z0));
                const unsigned char* group = source + std::uint64_t(z0) * per_slice;
                unsigned char* out = to + std::uint64_t(z0) * per_slice;
                // With four slices of two blocks, block 1 of slice 2 is read from place 2 * 2 + 1
                // = 5 and written to place 4 * 1 + 2 = 6 of its group.
                for (std::uint64_t s = 0; s < g; ++s)
                    for (std::uint64_t j = 0; j < count; ++j)
                        std::memcpy(out + (g * j + s) * bytes, group + (s * count + j) * bytes, std::size_t(bytes));
            }
        }
        source += per_level[l];
    }
    return true;
}

}  // namespace Kelvo::OpenGL
