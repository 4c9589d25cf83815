// The PNG decoder against libpng: a corpus written by libpng in memory (every
// colour type and depth, palettes with partial and full transparency, colour
// keys, Adam7, each filter, stored, fixed and dynamic blocks, odd sizes) and
// read back by libpng; what we decode must equal what libpng reads, byte for
// byte, both as 8-bit RGBA and as raw rows.
#include "kelvo/opengl/png_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using bytes = std::vector<unsigned char>;

// What transparency a file carries: none, a colour key (grey and RGB), or a
// palette tRNS covering some or all entries.
enum class trns { none, key, partial, full };
enum class blocks { stored, fixed, dynamic };

struct format {
    int colour, depth;
    trns transparency;
};
const format formats[] = {
    {PNG_COLOR_TYPE_GRAY, 1, trns::none},        {PNG_COLOR_TYPE_GRAY, 2, trns::none},
    {PNG_COLOR_TYPE_GRAY, 4, trns::none},        {PNG_COLOR_TYPE_GRAY, 8, trns::none},
    {PNG_COLOR_TYPE_GRAY, 16, trns::none},       {PNG_COLOR_TYPE_GRAY, 1, trns::key},
    {PNG_COLOR_TYPE_GRAY, 2, trns::key},         {PNG_COLOR_TYPE_GRAY, 4, trns::key},
    {PNG_COLOR_TYPE_GRAY, 8, trns::key},         {PNG_COLOR_TYPE_GRAY, 16, trns::key},
    {PNG_COLOR_TYPE_RGB, 8, trns::none},         {PNG_COLOR_TYPE_RGB, 16, trns::none},
    {PNG_COLOR_TYPE_RGB, 8, trns::key},          {PNG_COLOR_TYPE_RGB, 16, trns::key},
    {PNG_COLOR_TYPE_PALETTE, 1, trns::none},     {PNG_COLOR_TYPE_PALETTE, 2, trns::none},
    {PNG_COLOR_TYPE_PALETTE, 4, trns::none},     {PNG_COLOR_TYPE_PALETTE, 8, trns::none},
    {PNG_COLOR_TYPE_PALETTE, 1, trns::partial},  {PNG_COLOR_TYPE_PALETTE, 2, trns::partial},
    {PNG_COLOR_TYPE_PALETTE, 4, trns::partial},  {PNG_COLOR_TYPE_PALETTE, 8, trns::partial},
    {PNG_COLOR_TYPE_PALETTE, 1, trns::full},     {PNG_COLOR_TYPE_PALETTE, 2, trns::full},
    {PNG_COLOR_TYPE_PALETTE, 4, trns::full},     {PNG_COLOR_TYPE_PALETTE, 8, trns::full},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, trns::none},  {PNG_COLOR_TYPE_GRAY_ALPHA, 16, trns::none},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, trns::none},   {PNG_COLOR_TYPE_RGB_ALPHA, 16, trns::none},
};
const unsigned sizes[][2] = {{1, 1}, {3, 5}, {17, 13}, {33, 1}, {1, 33}};
const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS};

struct image_case {
    format f;
    unsigned width, height;
    bool interlace;
    int filter;           // PNG_FILTER_* mask given to png_set_filter
    blocks kind;
    bool small_idat;      // a small compression buffer, so the data spans many IDAT chunks
};

unsigned channels(int colour) {
    return colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
}
unsigned palette_entries(int depth) { return depth == 1 ? 2 : depth == 2 ? 3 : depth == 4 ? 11 : 200; }

// Sample c of pixel (x, y): gradients with some noise, so that the default
// strategy finds matches and builds dynamic codes. At 16 bits, pixels 2k and
// 2k + 1 of a row share their high bytes and differ in their low bytes, so
// a colour key compared on high bytes alone shows.
unsigned noise(unsigned x, unsigned y, unsigned c) {
    return ((x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u)) * 2654435761u >> 20;
}
unsigned sample(const image_case& ic, unsigned x, unsigned y, unsigned c) {
    const unsigned v = x * 3 + y * 5 + c * 7 + (noise(x, y, c) & 3);
    if (ic.f.colour == PNG_COLOR_TYPE_PALETTE) return v % palette_entries(ic.f.depth);
    if (ic.f.depth == 16) return ((x / 2 * 13 + y * 29 + c * 71) & 0xFF) << 8 | (noise(x, y, c) & 0xFF);
    return v & ((1u << ic.f.depth) - 1);
}

void put_bits(unsigned char* b, std::uint64_t bit, unsigned v, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++bit)
        if ((v >> (n - 1 - i)) & 1) b[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
}
unsigned get_bits(const unsigned char* b, std::uint64_t bit, unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) v = v << 1 | ((b[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return v;
}

// The pixels as libpng's writer takes them: each row starts on a byte.
bytes padded_rows(const image_case& ic, std::size_t& rowbytes) {
    const unsigned n = channels(ic.f.colour), bpp = n * ic.f.depth;
    rowbytes = (std::size_t(ic.width) * bpp + 7) / 8;
    bytes rows(rowbytes * ic.height);
    for (unsigned y = 0; y < ic.height; ++y)
        for (unsigned x = 0; x < ic.width; ++x)
            for (unsigned c = 0; c < n; ++c)
                put_bits(rows.data() + y * rowbytes, std::uint64_t(x * n + c) * ic.f.depth, sample(ic, x, y, c), ic.f.depth);
    return rows;
}

void write_to_vector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void no_flush(png_structp) {}
void no_warning(png_structp, png_const_charp) {}

struct write_inputs {
    const image_case* ic;
    png_bytep* rows;
    const png_color* palette;
    int palette_size;
    const png_byte* alpha;  // palette tRNS, or null
    int alpha_size;
    const png_color_16* key;  // colour key, or null
};

// Writes with libpng into `out`; false when libpng reported an error. The
// frame between setjmp and png_error holds nothing with a destructor.
bool libpng_write(bytes& out, const write_inputs& in) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const image_case& ic = *in.ic;
    png_set_write_fn(png, &out, write_to_vector, no_flush);
    png_set_IHDR(png, info, ic.width, ic.height, ic.f.depth, ic.f.colour,
                 ic.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (in.palette) png_set_PLTE(png, info, in.palette, in.palette_size);
    if (in.alpha || in.key) png_set_tRNS(png, info, in.alpha, in.alpha_size, in.key);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, ic.filter);
    if (ic.kind == blocks::stored) png_set_compression_level(png, 0);
    if (ic.kind == blocks::fixed) png_set_compression_strategy(png, Z_FIXED);
    if (ic.small_idat) png_set_compression_buffer_size(png, 40);
    png_write_info(png, info);
    png_write_image(png, in.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct read_source {
    const unsigned char* at;
    std::size_t left;
};
void read_from_memory(png_structp png, png_bytep data, png_size_t n) {
    auto* s = static_cast<read_source*>(png_get_io_ptr(png));
    if (n > s->left) png_error(png, "read past the end");
    std::memcpy(data, s->at, n);
    s->at += n;
    s->left -= n;
}

struct read_result {
    png_uint_32 width = 0, height = 0;
    std::size_t rowbytes = 0;
    int channels = 0;
    bytes pixels;                 // height rows of rowbytes
    std::vector<png_bytep> rows;  // into pixels
};

// Reads with libpng, de-interlaced: with `rgba` through libpng's transforms
// to 8-bit RGBA (palette and tRNS expanded, grey to RGB, opaque alpha added,
// 16 bits cut to the high byte), else the rows as stored.
bool libpng_read(const bytes& file, bool rgba, read_result& r) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, no_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    read_source source{file.data(), file.size()};
    png_set_read_fn(png, &source, read_from_memory);
    png_read_info(png, info);
    if (rgba) {
        png_set_expand(png);
        png_set_tRNS_to_alpha(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r.width = png_get_image_width(png, info);
    r.height = png_get_image_height(png, info);
    r.rowbytes = png_get_rowbytes(png, info);
    r.channels = png_get_channels(png, info);
    r.pixels.assign(r.rowbytes * r.height, 0);
    r.rows.resize(r.height);
    for (png_uint_32 y = 0; y < r.height; ++y) r.rows[y] = r.pixels.data() + y * r.rowbytes;
    png_read_image(png, r.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct corpus_entry {
    image_case ic;
    bytes file;
};

const std::vector<corpus_entry>& corpus() {
    static const std::vector<corpus_entry> all = [] {
        std::vector<corpus_entry> out;
        unsigned m = 0;  // counts (format, size) pairs
        for (const format& f : formats)
            for (const auto& size : sizes) {
                for (unsigned i : {0u, 1u}) {
                    // Filters and block kinds rotate so that every pair of
                    // them appears with and without Adam7, and each format
                    // meets all of them.
                    const image_case ic{f,
                                        size[0],
                                        size[1],
                                        i == 1,
                                        filters[(m + 3 * i) % 6],
                                        blocks((m + m / 6 + i) % 3),
                                        (m / 3 + i) % 2 == 1};
                    std::size_t rowbytes = 0;
                    bytes pixels = padded_rows(ic, rowbytes);
                    std::vector<png_bytep> rows(ic.height);
                    for (unsigned y = 0; y < ic.height; ++y) rows[y] = pixels.data() + y * rowbytes;

                    std::vector<png_color> palette;
                    bytes alpha;
                    png_color_16 key{};
                    if (f.colour == PNG_COLOR_TYPE_PALETTE) {
                        for (unsigned k = 0; k < palette_entries(f.depth); ++k)
                            palette.push_back({static_cast<png_byte>(k * 89 + 7), static_cast<png_byte>(k * 151 + 100),
                                               static_cast<png_byte>(255 - k * 37)});
                        const std::size_t count = f.transparency == trns::full      ? palette.size()
                                                  : f.transparency == trns::partial ? (palette.size() + 1) / 2
                                                                                    : 0;
                        for (std::size_t k = 0; k < count; ++k) alpha.push_back(static_cast<png_byte>(k * 67 + (k & 1 ? 255 : 0)));
                    } else if (f.transparency == trns::key) {
                        // The centre pixel's colour, so at least one pixel turns transparent.
                        const unsigned cx = ic.width / 2, cy = ic.height / 2;
                        key.gray = key.red = static_cast<png_uint_16>(sample(ic, cx, cy, 0));
                        if (f.colour == PNG_COLOR_TYPE_RGB) {
                            key.green = static_cast<png_uint_16>(sample(ic, cx, cy, 1));
                            key.blue = static_cast<png_uint_16>(sample(ic, cx, cy, 2));
                        }
                    }
                    const write_inputs in{&ic,
                                          rows.data(),
                                          palette.empty() ? nullptr : palette.data(),
                                          int(palette.size()),
                                          alpha.empty() ? nullptr : alpha.data(),
                                          int(alpha.size()),
                                          f.transparency == trns::key ? &key : nullptr};
                    bytes file;
                    EXPECT_TRUE(libpng_write(file, in));
                    out.push_back({ic, std::move(file)});
                }
                ++m;
            }
        return out;
    }();
    return all;
}

std::string describe(const image_case& ic) {
    static const char* const kinds[] = {"stored", "fixed", "dynamic"};
    static const char* const transparency[] = {"", " key", " partial tRNS", " full tRNS"};
    return "colour " + std::to_string(ic.f.colour) + " depth " + std::to_string(ic.f.depth) +
           transparency[int(ic.f.transparency)] + " " + std::to_string(ic.width) + "x" + std::to_string(ic.height) +
           (ic.interlace ? " Adam7" : "") + " filter mask " + std::to_string(ic.filter) + " " + kinds[int(ic.kind)] +
           (ic.small_idat ? " small IDATs" : "");
}

TEST(PngAgainstLibpng, RgbaEqualsLibpngsByteForByte) {
    for (const corpus_entry& e : corpus()) {
        SCOPED_TRACE(describe(e.ic));
        read_result want;
        ASSERT_TRUE(libpng_read(e.file, true, want));
        ASSERT_EQ(want.channels, 4);
        ASSERT_EQ(want.rowbytes, std::size_t(want.width) * 4);
        bytes ours;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(png_decode(ours, w, h, e.file.data(), e.file.size(), true), 0);
        EXPECT_EQ(w, want.width);
        EXPECT_EQ(h, want.height);
        EXPECT_EQ(ours, want.pixels);
    }
}

TEST(PngAgainstLibpng, RawRowsEqualLibpngsPackedAcrossRowEnds) {
    for (const corpus_entry& e : corpus()) {
        SCOPED_TRACE(describe(e.ic));
        read_result rows;
        ASSERT_TRUE(libpng_read(e.file, false, rows));
        // libpng starts every row on a byte; ours runs on across row ends.
        const unsigned bpp = channels(e.ic.f.colour) * e.ic.f.depth;
        const std::uint64_t row_bits = std::uint64_t(rows.width) * bpp;
        bytes want((row_bits * rows.height + 7) / 8, 0);
        for (png_uint_32 y = 0; y < rows.height; ++y)
            for (std::uint64_t bit = 0; bit < row_bits; ++bit)
                put_bits(want.data(), y * row_bits + bit, get_bits(rows.rows[y], bit, 1), 1);
        bytes ours;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(png_decode(ours, w, h, e.file.data(), e.file.size(), false), 0);
        EXPECT_EQ(w, rows.width);
        EXPECT_EQ(h, rows.height);
        EXPECT_EQ(ours, want);
    }
}

// The corpus's small images reach neither long matches nor far distances:
// here a grey image made of copies of length 3 to 514 from distances 1
// to 32768, so that zlib uses every length and distance code.
TEST(PngAgainstLibpng, LongMatchesAndFarDistancesEqualLibpngs) {
    const unsigned width = 1024, height = 40;  // rows longer than a match
    bytes pixels(width * height);
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
    for (std::size_t i = 0; i < pixels.size();) {
        if (i < 64 || next() % 4 == 0) {
            pixels[i++] = static_cast<unsigned char>(next());
            continue;
        }
        const std::size_t length = 3 + next() % (1u << next() % 10), distance = 1 + next() % std::min<std::size_t>(i, 1u << next() % 16);
        for (std::size_t k = 0; k < length && i < pixels.size(); ++k, ++i) pixels[i] = pixels[i - distance];
    }
    std::vector<png_bytep> rows(height);
    for (unsigned y = 0; y < height; ++y) rows[y] = pixels.data() + y * width;
    for (blocks kind : {blocks::fixed, blocks::dynamic}) {
        const image_case ic{{PNG_COLOR_TYPE_GRAY, 8, trns::none}, width, height, false, PNG_FILTER_NONE, kind, false};
        SCOPED_TRACE(describe(ic));
        bytes file;
        ASSERT_TRUE(libpng_write(file, write_inputs{&ic, rows.data(), nullptr, 0, nullptr, 0, nullptr}));
        for (bool rgba : {false, true}) {
            read_result want;
            ASSERT_TRUE(libpng_read(file, rgba, want));
            bytes ours;
            std::uint32_t w = 0, h = 0;
            ASSERT_EQ(png_decode(ours, w, h, file.data(), file.size(), rgba), 0);
            EXPECT_EQ(ours, want.pixels);
        }
    }
}

// The comparisons above are only as good as the corpus: libpng must really
// have written every filter type, every block kind and files of several
// IDAT chunks, for images both below and at 8 bits per pixel.
TEST(PngAgainstLibpng, CorpusHoldsEveryFilterTypeBlockKindAndSplitData) {
    std::set<int> filter_types[2], block_types[3];
    bool split = false;
    for (const corpus_entry& e : corpus()) {
        bytes z;
        int idat_chunks = 0;
        for (std::size_t p = 8; p + 8 <= e.file.size();) {
            const std::uint32_t length = std::uint32_t(e.file[p]) << 24 | std::uint32_t(e.file[p + 1]) << 16 |
                                         std::uint32_t(e.file[p + 2]) << 8 | e.file[p + 3];
            if (std::memcmp(&e.file[p + 4], "IDAT", 4) == 0) {
                z.insert(z.end(), e.file.begin() + long(p + 8), e.file.begin() + long(p + 8 + length));
                ++idat_chunks;
            }
            p += 12 + std::size_t(length);
        }
        split = split || idat_chunks > 1;
        ASSERT_GT(z.size(), 2u);
        block_types[int(e.ic.kind)].insert(z[2] >> 1 & 3);  // the first block's BTYPE
        if (e.ic.interlace) continue;
        const unsigned bpp = channels(e.ic.f.colour) * e.ic.f.depth;
        const std::size_t line = (std::size_t(e.ic.width) * bpp + 7) / 8 + 1;
        bytes scan(line * e.ic.height);
        uLongf size = uLongf(scan.size());
        ASSERT_EQ(uncompress(scan.data(), &size, z.data(), uLong(z.size())), Z_OK);
        for (unsigned y = 0; y < e.ic.height; ++y) filter_types[bpp >= 8].insert(scan[y * line]);
    }
    const std::set<int> all_filters = {0, 1, 2, 3, 4};
    EXPECT_EQ(filter_types[0], all_filters);
    EXPECT_EQ(filter_types[1], all_filters);
    EXPECT_EQ(block_types[int(blocks::stored)], std::set<int>{0});
    // zlib still stores a block when that is shorter than fixed codes.
    EXPECT_TRUE(block_types[int(blocks::fixed)].count(1));
    EXPECT_FALSE(block_types[int(blocks::fixed)].count(2));
    EXPECT_TRUE(block_types[int(blocks::dynamic)].count(2));
    EXPECT_TRUE(split);
}

}  // namespace
}  // namespace Kelvo::OpenGL
