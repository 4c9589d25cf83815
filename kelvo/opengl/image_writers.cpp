/*
 * Writes images to disk as DDS or BMP files, the DDS ones optionally gzipped. The public overloads
 * at the end turn run-time typed images, textures and render destinations into image calls, and
 * the implementation functions work from an image_view with an optional box. That box is checked
 * by resolve, the pixel type is mapped to a format code or a block code, and the bytes go out
 * through a sink that lives for one call. Formats and boxes are checked before the sink is
 * constructed, because opening it truncates a file already at that path.
 */
#include "kelvo/opengl/image_writers.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/output.h"
#include "kelvo/opengl/texture_all.h"
#include "platform/text/code_page.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Kelvo::OpenGL::file::write::implementation {

namespace {

// A file being written, plain or as one gzip stream at level 9.
class sink {
public:
    sink(const wchar_t* path, bool compress) {
        // A null path leaves both handles null, so open() reports the failure to the caller.
        if (!path) return;
        const std::string name = zav::platform::utf8_from_wide(path);
        if (compress)
            m_gz = gzopen(name.c_str(), "wb9");
        else
            m_file = std::fopen(name.c_str(), "wb");
    }
    ~sink() {
        if (m_gz) gzclose(m_gz);
        if (m_file) std::fclose(m_file);
    }
    // Copying is off because two sinks holding one handle would both close it.
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;
    bool open() const { return m_gz || m_file; }
    bool write(const void* data, std::size_t bytes) {
        // gzwrite returns 0 on error, so an empty write is answered here and does not depend on
        // that result.
        if (bytes == 0) return true;
        if (m_gz) return gzwrite(m_gz, data, unsigned(bytes)) == int(bytes);
        return m_file && std::fwrite(data, 1, bytes, m_file) == bytes;
    }

private:
    gzFile m_gz = nullptr;
    std::FILE* m_file = nullptr;
};

// Stores the lowest byte first whatever the host's byte order: 124 becomes 7C 00 00 00.
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Halves r once per level, rounding down but never below 1: 5 gives 2 at level 1 and 1 at level 3.
// The clamp keeps the shift below the width of an int, past which it would be undefined.
int level_res(int r, int level) { return std::max(1, r >> std::clamp(level, 0, 31)); }

// The box to write, checked against its level: false when it is not inside.
bool resolve(const image_view& v, const box& in, box& out, int& level_w, int& level_h, int& level_d) {
    out = in;
    // A box with no extent in any direction means the whole of level 0; its origin and level
    // number are ignored.
    if (in.w == 0 && in.h == 0 && in.d == 0) {
        out = box{0, 0, 0, level_res(v.xres, 0), level_res(v.yres, 0), v.zres == -6 ? 6 : level_res(v.zres, 0), 0};
    }
    // The range test has to come first, since it guards the index into v.level.
    if (out.level < 0 || out.level >= v.levels || !v.level[out.level]) return false;
    level_w = level_res(v.xres, out.level);
    level_h = level_res(v.yres, out.level);
    // A zres of -6 marks a cube map, whose six faces stay six at every level while a volume's
    // depth halves.
    level_d = v.zres == -6 ? 6 : level_res(v.zres, out.level);
    if (out.x < 0 || out.y < 0 || out.z < 0 || out.w < 1 || out.h < 1 || out.d < 1) return false;
    // Subtracting the origin from the level size, rather than adding it to the extent, cannot
    // overflow once the origin is known to be non-negative.
    return out.w <= level_w - out.x && out.h <= level_h - out.y && out.d <= level_d - out.z;
}

// The header fields from offset 80 on that describe a pixel: flags, bit count and the four channel
// masks.
struct pixel_format {
    std::uint32_t flags, bits, r, g, b, a;
};

// Looks up the header's pixel description for a code from dds_format_code. A code without a row
// gets flags 0x4 and empty masks, which makes write_rows store the code itself at offset 84. The
// negative codes all have rows, so they only select masks and never reach the file.
pixel_format format_of(long code) {
    switch (code) {
    case 20: return {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    case 21: return {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    case 22: return {0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    case 23: return {0x40, 16, 0xF800, 0x7E0, 0x1F, 0};
    case 24: return {0x40, 16, 0x7C00, 0x3E0, 0x1F, 0};
    case 25: return {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
    case 28: return {0x2, 8, 0, 0, 0, 0xFF};
    case 31: return {0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u};
    case 34: return {0x40, 32, 0xFFFF, 0xFFFF0000u, 0, 0};
    case 50: return {0x20000, 8, 0xFF, 0, 0, 0};
    case 51: return {0x20000, 16, 0xFF, 0, 0, 0xFF00};
    case 53: return {0x20000, 32, 0xFFFF, 0, 0, 0xFFFF0000u};
    case 81: return {0x20000, 16, 0xFFFF, 0, 0, 0};
    case -1: return {0x40, 16, 0xFF, 0xFF00, 0, 0};
    case -2: return {0x40, 8, 0xFF, 0, 0, 0};
    case -3: return {0x40, 16, 0xFFFF, 0, 0, 0};
    case -4: return {0x2, 16, 0, 0, 0, 0xFFFF};
    default: return {0x4, 0, 0, 0, 0, 0};
    }
}

// Packs the first character into the lowest byte, so put32 writes the four in reading order;
// "DXT1" becomes 0x31545844. The uint8_t casts keep a negative char from spreading its sign into
// the higher bytes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Magic and the 124-byte header, zeroed but for what the caller sets.
struct header {
    unsigned char bytes[128] = {};
    explicit header(const char* magic) {
        std::memcpy(bytes, magic, 4);
        put32(bytes + 4, 124);
        put32(bytes + 76, 32);
    }
    // Offsets count from the start of the file, magic included.
    void set(int offset, std::uint32_t v) { put32(bytes + offset, v); }
};

// Rows of `depth` slices (-6: six faces) `slice_step` bytes apart.
bool write_rows(const wchar_t* path, const unsigned char* data, std::int64_t stride, std::int64_t slice_step,
                int width, int row_bytes, int rows, int depth, long format, bool compress) {
    sink out(path, compress);
    if (!out.open()) return false;
    header h("DDS ");
    const bool cube = depth == -6;
    // A single slice, including one face cut from a cube map, gets the plain flags. Two or more
    // slices add 0x800000, and a depth of -6 adds 1 instead.
    h.set(8, cube ? 0x81007u : depth >= 2 ? 0x881006u : 0x81006u);
    h.set(12, std::uint32_t(rows));
    h.set(16, std::uint32_t(width));
    h.set(20, std::uint32_t(row_bytes) * std::uint32_t(rows));
    h.set(24, depth >= 2 ? std::uint32_t(depth) : 0);
    const pixel_format pf = format_of(format);
    h.set(80, pf.flags);
    h.set(84, pf.flags == 0x4 ? std::uint32_t(format) : 0);
    h.set(88, pf.bits);
    h.set(92, pf.r);
    h.set(96, pf.g);
    h.set(100, pf.b);
    h.set(104, pf.a);
    if (cube) h.set(112, 0xFE00);
    if (!out.write(h.bytes, sizeof h.bytes)) return false;
    const int slices = cube ? 6 : depth;
    // Only row_bytes of each stride are written, so the file's rows are packed even when the
    // source is a box inside a wider level.
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            if (!out.write(data + z * slice_step + y * stride, std::size_t(row_bytes))) return false;
    return true;
}

// Writes whole block-compressed images, level after level from the largest. Every level must be
// present before the file is opened.
bool dxt_write(const wchar_t* path, const image_view& v, bool compress) {
    const std::uint32_t code = dds_block_fourcc(v.id);
    if (!code || v.levels < 1) return false;
    for (int l = 0; l < v.levels; ++l)
        if (!v.level[l]) return false;
    const bool cube = v.zres == -6;
    const int bytes = pixel_types::element_bytes(v.id);
    const int w = std::max(1, v.xres), h = std::max(1, v.yres);
    const int z = cube ? 6 : std::max(1, v.zres);
    // Partial blocks count as whole ones: a 10 by 6 level has 3 by 2 blocks, so 96 bytes per slice
    // at 16 bytes a block.
    auto blocks = [](int r) { return std::uint64_t((r + 3) / 4); };
    auto level_bytes = [&](int l) {
        return blocks(level_res(w, l)) * blocks(level_res(h, l)) * std::uint64_t(bytes) *
               std::uint64_t(cube ? 6 : level_res(z, l));
    };
    // A cube map goes out with level 0 alone, so its level count field stays zero.
    const int levels = cube ? 1 : v.levels;
    const bool with_count = levels >= 2;
    sink out(path, compress);
    if (!out.open()) return false;
    header hd("DDSR");
    hd.set(8, 0x81006u | (!cube && z >= 2 ? 0x800000u : 0) | (with_count ? 0x20000u : 0) | (cube ? 1u : 0));
    hd.set(12, std::uint32_t(h));
    hd.set(16, std::uint32_t(w));
    hd.set(20, std::uint32_t(level_bytes(0)));
    hd.set(24, !cube && z >= 2 ? std::uint32_t(z) : 0);
    hd.set(28, with_count ? std::uint32_t(levels) : 0);
    hd.set(80, 0x4);
    hd.set(84, code);
    if (cube) hd.set(112, 0xFE00);
    if (!out.write(hd.bytes, sizeof hd.bytes)) return false;
    for (int l = 0; l < levels; ++l)
        if (!out.write(v.level[l], std::size_t(level_bytes(l)))) return false;
    return true;
}

}  // namespace

// Maps a pixel type id to the code that format_of and write_rows understand. Zero means the type
// has no uncompressed DDS form, and callers refuse it.
int dds_format_code(int id) {
    switch (id) {
    case 76: return 116;
    case 58: return 115;
    case 50: return 114;
    case 75: return 113;
    case 57: return 112;
    case 49: return 111;
    case 71: return 36;
    case 54: return 34;
    case 45: return -3;
    case 78: return 31;
    case 80: return 25;
    case 82: return 24;
    case 81: return 23;
    case 33: return 81;
    case 39: return 53;
    case 3: return -4;
    case 16: return 21;
    case 7: return 20;
    case 52: return -1;
    case 43: return -2;
    case 31: return 50;
    case 37: return 51;
    case 1: return 28;
    default: return 0;
    }
}

// Gives the four-character code of a block format, or zero for other ids, which dxt_write and the
// texture overload of dds test for.
std::uint32_t dds_block_fourcc(int id) {
    switch (id) {
    case 84:
    case 85: return fourcc("DXT1");
    case 89: return fourcc("RTC ");
    case 91: return fourcc("LTC ");
    case 86: return fourcc("DXT3");
    case 87: return fourcc("DXT5");
    case 88: return fourcc("RGTC");
    case 90: return fourcc("LATC");
    case 93: return fourcc("BH7U");
    case 95: return fourcc("BH6H");
    default: return 0;
    }
}

bool bmp_write(const wchar_t* path, const image_view& v, const box& region) {
    box r;
    int lw = 0, lh = 0, ld = 0;
    if (v.id != pixel_type::rgba::ui8::id || !resolve(v, region, r, lw, lh, ld)) return false;
    const std::uint64_t image_bytes = std::uint64_t(r.w) * std::uint64_t(r.h) * std::uint64_t(r.d) * 4;
    // The limit covers pixels plus the 54 header bytes, so the sizes and the stacked height below
    // fit their fields.
    if (image_bytes + 54 > 0x7FFFFFFF) return false;
    sink out(path, false);
    if (!out.open()) return false;
    unsigned char head[54] = {'B', 'M'};
    put32(head + 2, std::uint32_t(image_bytes + 54));
    put32(head + 10, 54);
    put32(head + 14, 40);
    put32(head + 18, std::uint32_t(r.w));
    // Slices are stacked into one tall picture: two slices of 4 by 2 pixels make a height of 4.
    // Rows need no padding, as four-byte pixels already meet BMP's four-byte alignment.
    put32(head + 22, std::uint32_t(r.h * r.d));
    head[26] = 1;
    head[28] = 32;
    put32(head + 34, std::uint32_t(image_bytes));
    if (!out.write(head, 14) || !out.write(head + 14, 40)) return false;
    const unsigned char* level = v.level[r.level];
    for (int z = 0; z < r.d; ++z)
        for (int y = r.h - 1; y >= 0; --y) {
            // Positions use the level's width and height, not the box's. In an 8 by 4 level, a box
            // at (2, 1, 1) that is 2 high starts with row 2 of slice 1: (1 * 4 + 2) * 8 + 2 =
            // pixel 50, byte 200.
            const std::int64_t at = (std::int64_t(r.z + z) * lh + (r.y + y)) * lw + r.x;
            if (!out.write(level + at * 4, std::size_t(r.w) * 4)) return false;
        }
    return true;
}

bool dds_image(const wchar_t* path, const image_view& v, const box& region, bool compress) {
    // Block images are written whole or not at all, so a box with a width is refused.
    if (pixel_types::is_compressed_format(v.id)) return region.w == 0 && dxt_write(path, v, compress);
    const int code = dds_format_code(v.id);
    box r;
    int lw = 0, lh = 0, ld = 0;
    if (!code || !resolve(v, region, r, lw, lh, ld)) return false;
    const int bpp = pixel_types::element_bytes(v.id);
    // Bounding the whole level, not just the box, also keeps r.w * bpp within an int.
    if (std::uint64_t(lw) * std::uint64_t(lh) * std::uint64_t(ld) * std::uint64_t(bpp) > 0x7FFFFFFF) return false;
    const std::int64_t stride = std::int64_t(lw) * bpp;
    const unsigned char* data = v.level[r.level] + ((std::int64_t(r.z) * lh + r.y) * lw + r.x) * bpp;
    // After resolve succeeds, a zero width can only mean the all-zero box, so only a complete cube
    // map is marked as one. Several faces picked by a box are written as slices of a volume.
    const bool whole = region.w == 0 && v.zres == -6;
    return write_rows(path, data, stride, stride * lh, r.w, r.w * bpp, r.h, whole ? -6 : r.d, code, compress);
}

// Writes caller-supplied rows whose slices follow each other directly, rows * stride bytes apart.
bool dds_write(const wchar_t* path, const unsigned char* data, int stride, int width, int row_bytes, int rows,
               int depth, unsigned long format, bool compress) {
    // Going through int restores negative codes where long is 64 bits wide: 0xFFFFFFFF comes back
    // as -1.
    return write_rows(path, data, stride, std::int64_t(rows) * stride, width, row_bytes, rows, depth,
                      long(static_cast<int>(format)), compress);
}

}  // namespace Kelvo::OpenGL::file::write::implementation

namespace Kelvo::OpenGL::file::write {

// Recovers the compile-time pixel type from the run-time format and passes the image on to the
// typed overload. The result stays false when the image holds nothing.
bool dds(const wchar_t* path, const array_all& image, bool compress) {
    bool written = false;
    visit_pixel_type(image.format(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (image.holds()) written = dds(path, static_cast<const array<T>&>(image), compress);
    });
    return written;
}

bool dds(const wchar_t* path, const texture_all& texture, bool compress) {
    const int id = texture.format();
    // Refuses a format with neither kind of code before an image is built from the texture.
    if (!implementation::dds_format_code(id) && !implementation::dds_block_fourcc(id)) return false;
    const array_all image(texture);
    return dds(path, image, compress);
}

bool bmp(const wchar_t* path, const output::base_subrect& source) {
    // A region without a parent destination or without area has no pixels to read.
    if (!source.parent() || source.xres() <= 0 || source.yres() <= 0) return false;
    array<pixel_type::rgba::ui8> image(source.xres(), source.yres(), 1, 1, 0);
    image = source;
    return bmp(path, image);
}

bool bmp(const wchar_t* path, const output::base& source) { return bmp(path, source.subrect()); }

}  // namespace Kelvo::OpenGL::file::write
