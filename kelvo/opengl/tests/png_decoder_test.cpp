// The PNG decoder against PNG files built here (rows filtered and packed by
// the test, compressed with zlib): every colour type and depth, Adam7, every
// filter, stored, fixed and dynamic blocks, and damaged or hostile data.
#include "kelvo/opengl/png_decoder.h"

#include "kelvo/opengl/inflater.h"

#include "kelvo/opengl/array_all.h"
#include "kelvo/opengl/resource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Kelvo::OpenGL {
namespace {

using bytes = std::vector<unsigned char>;

// Appends v with its high byte first, the byte order of PNG integers.
void put32(bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
void chunk(bytes& png, const char* type, const bytes& data) {
    put32(png, std::uint32_t(data.size()));
    // Taken after the length is written: the CRC covers the type and the data but not the length
    // field.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

enum class blocks { stored, fixed, dynamic };
bytes zlib_stream(const bytes& in, blocks kind) {
    z_stream z{};
    // Level 0 makes zlib store the data and Z_FIXED rules out dynamic codes. With the default
    // strategy zlib picks the block type itself, so blocks::dynamic allows dynamic codes rather
    // than forcing them. Window bits of 15 give the zlib header and checksum that PNG expects.
    deflateInit2(&z, kind == blocks::stored ? 0 : 9, Z_DEFLATED, 15, 8, kind == blocks::fixed ? Z_FIXED : Z_DEFAULT_STRATEGY);
    bytes out(deflateBound(&z, uLong(in.size())) + 16);
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // One call with Z_FINISH must consume everything, which is why the output buffer is sized from
    // deflateBound beforehand.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct image_spec {
    unsigned colour, depth, width, height, interlace;
    int filter;  // 0 to 4, or -1 for each row's (y mod 5)
};
unsigned channels(unsigned colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
// Sample c of pixel (x, y), below 2^depth (and below 5 for palette images).
unsigned sample(const image_spec& s, unsigned x, unsigned y, unsigned c) {
    const unsigned v = x * 37 + y * 101 + c * 59 + (x ^ y) * 13;
    // The palette has five entries, so depth 1 gives indices 0 and 1, depth 2 gives 0 to 3, and
    // depths 4 and 8 give 0 to 4. No generated index falls outside the palette.
    if (s.colour == 3) return v % std::min(5u, 1u << s.depth);
    // The product wraps at 32 bits and its upper half is kept, so high and low bytes both vary
    // between pixels.
    return s.depth == 16 ? (v * 2654435761u) >> 16 & 0xFFFF : v & ((1u << s.depth) - 1);
}
// Writes the low n bits of v from bit position `bit`, most significant first. It can set bits but
// not clear them, so the buffer must start zeroed. For example v = 1011 in binary at bit 6 puts 10
// at the end of byte 0 (0x02) and 11 at the top of byte 1 (0xC0).
void put_bits(bytes& b, std::uint64_t bit, unsigned v, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++bit)
        if ((v >> (n - 1 - i)) & 1) b[bit >> 3] |= static_cast<unsigned char>(0x80 >> (bit & 7));
}
// Pixels (xs, ys) packed as one PNG row (unfiltered).
bytes pack_row(const image_spec& s, const std::vector<unsigned>& xs, unsigned y) {
    const unsigned bpp = channels(s.colour) * s.depth;
    // Each row is rounded up to whole bytes: 13 pixels of 2 bits are 26 bits, so 4 bytes with 6
    // zero bits at the end.
    bytes row((xs.size() * bpp + 7) / 8);
    std::uint64_t bit = 0;
    for (unsigned x : xs)
        for (unsigned c = 0; c < channels(s.colour); ++c, bit += s.depth) put_bits(row, bit, sample(s, x, y, c), s.depth);
    return row;
}
// Picks the neighbour closest to a + b - c, with ties going to a, then b, then c. For a = 10, b =
// 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b wins.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
// Predicts from the unfiltered bytes to the left (a), above (b) and above left (c), since those
// are what a decoder has rebuilt by then. Neighbours outside the image count as 0; an empty prev
// marks the first row.
void filter_row(bytes& out, const bytes& row, const bytes& prev, unsigned type, unsigned bw) {
    out.push_back(static_cast<unsigned char>(type));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bw ? row[i - bw] : 0, b = prev.empty() ? 0 : prev[i];
        const int c = i >= bw && !prev.empty() ? prev[i - bw] : 0;
        // The average is taken in int, so 200 and 100 give 150 instead of wrapping at 8 bits
        // first.
        const int pred = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth(a, b, c);
        // The difference is kept modulo 256: 5 - 10 is stored as 251, and adding 10 back gives 5.
        out.push_back(static_cast<unsigned char>(row[i] - pred));
    }
}
// Builds the data to be compressed: a filter type byte before each packed row, pass after pass
// when interlaced.
bytes scanlines(const image_spec& s) {
    // Filters work on whole bytes, so pixels narrower than a byte use a distance of 1.
    const unsigned bw = (channels(s.colour) * s.depth + 7) / 8;
    // Adam7's first column and row for each of the seven passes; the next line holds the steps
    // between them.
    static const unsigned x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const unsigned dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    bytes out;
    const unsigned passes = s.interlace ? 7 : 1;
    for (unsigned p = 0; p < passes; ++p) {
        const unsigned sx = s.interlace ? x0[p] : 0, sy = s.interlace ? y0[p] : 0;
        const unsigned ddx = s.interlace ? dx[p] : 1, ddy = s.interlace ? dy[p] : 1;
        std::vector<unsigned> xs;
        for (unsigned x = sx; x < s.width; x += ddx) xs.push_back(x);
        // An interlaced pass without columns has no bytes at all, not even filter types. In an
        // image 3 pixels wide the second pass starts at x = 4 and is left out.
        if (xs.empty() && s.interlace) continue;
        // Each pass is filtered as an image of its own, so its first row must not see the last row
        // of the pass before.
        bytes prev;
        unsigned r = 0;
        for (unsigned y = sy; y < s.height; y += ddy, ++r) {
            const bytes row = pack_row(s, xs, y);
            // y is the row in the full image and p shifts the cycle: the third pass (p = 2) starts
            // at y = 4 and so with filter (4 + 2) % 5 = 1.
            filter_row(out, row, prev, s.filter < 0 ? (y + p) % 5 : unsigned(s.filter), bw);
            prev = row;
        }
    }
    return out;
}
// Five RGB entries. The alpha list below covers the first four, so index 4 must come out opaque.
const bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
const bytes palette_alpha = {0, 128, 255, 7};

// Assembles a whole file. The tests rely on its fixed start: the signature takes bytes 0 to 7, the
// IHDR length 8 to 11, its type 12 to 15, width and height 16 to 23, depth 24, colour 25,
// compression 26, filter method 27, interlace 28 and the CRC 29 to 32, so the next chunk starts at
// 33.
bytes make_png(const image_spec& s, blocks kind = blocks::dynamic, const std::vector<std::pair<std::string, bytes>>& extra = {}) {
    bytes png = {137, 80, 78, 71, 13, 10, 26, 10}, ihdr;
    put32(ihdr, s.width);
    put32(ihdr, s.height);
    ihdr.insert(ihdr.end(), {static_cast<unsigned char>(s.depth), static_cast<unsigned char>(s.colour), 0, 0,
                             static_cast<unsigned char>(s.interlace)});
    chunk(png, "IHDR", ihdr);
    // Extra chunks go in ahead of the image data, where a tRNS colour key has to stand.
    for (const auto& [type, data] : extra) chunk(png, type.c_str(), data);
    if (s.colour == 3) {
        chunk(png, "PLTE", palette);
        chunk(png, "tRNS", palette_alpha);
    }
    const bytes z = zlib_stream(scanlines(s), kind);
    // Two IDAT chunks with an ancillary chunk between them.
    const std::size_t half = z.size() / 2;
    chunk(png, "IDAT", bytes(z.begin(), z.begin() + half));
    chunk(png, "tEXt", {'a', 0, 'b'});
    chunk(png, "IDAT", bytes(z.begin() + half, z.end()));
    chunk(png, "IEND", {});
    return png;
}

bytes expected_raw(const image_spec& s) {
    const unsigned bpp = channels(s.colour) * s.depth;
    // Unlike the rows in the file, raw output has no padding between rows: 13x7 at depth 1 is 91
    // bits, so 12 bytes, where padded rows would take 14.
    bytes out((std::uint64_t(s.width) * s.height * bpp + 7) / 8);
    std::uint64_t bit = 0;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x)
            for (unsigned c = 0; c < channels(s.colour); ++c, bit += s.depth) put_bits(out, bit, sample(s, x, y, c), s.depth);
    return out;
}
// The key is compared with the sample at its full depth, before the cut to 8 bits. The default of
// -1 matches nothing, as samples are never negative.
bytes expected_rgba(const image_spec& s, int key = -1) {
    bytes out;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x) {
            auto eight = [&](unsigned c) {
                const unsigned v = sample(s, x, y, c);
                // 16-bit samples keep their high byte, and those below 8 bits are stretched to the
                // full range: at depth 2 the values 0 to 3 become 0, 85, 170 and 255.
                return static_cast<unsigned char>(s.depth == 16 ? v >> 8 : s.depth == 8 ? v : v * 255 / ((1u << s.depth) - 1));
            };
            if (s.colour == 3) {
                const unsigned i = sample(s, x, y, 0);
                out.insert(out.end(), {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2],
                                       static_cast<unsigned char>(i < palette_alpha.size() ? palette_alpha[i] : 255)});
            } else if (s.colour == 0) {
                const unsigned char g = eight(0);
                out.insert(out.end(), {g, g, g, static_cast<unsigned char>(int(sample(s, x, y, 0)) == key ? 0 : 255)});
            } else if (s.colour == 2) {
                out.insert(out.end(), {eight(0), eight(1), eight(2), 255});
            } else if (s.colour == 4) {
                out.insert(out.end(), {eight(0), eight(0), eight(0), eight(1)});
            } else {
                out.insert(out.end(), {eight(0), eight(1), eight(2), eight(3)});
            }
        }
    return out;
}

// Wraps png_decode with a cleared output and zeroed sizes, so results of an earlier call cannot
// pass for this one's.
int decode(const bytes& png, bytes& out, bool rgba, std::uint32_t* w = nullptr, std::uint32_t* h = nullptr) {
    std::uint32_t ww = 0, hh = 0;
    out.clear();
    const int r = png_decode(out, ww, hh, png.data(), png.size(), rgba);
    if (w) *w = ww;
    if (h) *h = hh;
    return r;
}

TEST(PngDecoder, EveryColourTypeDepthFilterAndInterlaceMatchesItsPixels) {
    // 15 combinations, 5 sizes, both interlace modes and 6 filter choices make 900 files, each
    // decoded raw and as RGBA. The small sizes leave some Adam7 passes empty, and the odd widths
    // end rows in the middle of a byte.
    const unsigned combos[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                  {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const unsigned sizes[][2] = {{1, 1}, {13, 7}, {3, 3}, {9, 1}, {1, 10}};
    for (const auto& c : combos)
        for (const auto& sz : sizes)
            for (unsigned interlace : {0u, 1u})
                for (int filter = -1; filter <= 4; ++filter) {
                    const image_spec s{c[0], c[1], sz[0], sz[1], interlace, filter};
                    SCOPED_TRACE(::testing::Message() << "colour " << s.colour << " depth " << s.depth << " " << s.width
                                                      << "x" << s.height << " interlace " << interlace << " filter " << filter);
                    const bytes png = make_png(s);
                    bytes out;
                    std::uint32_t w = 0, h = 0;
                    ASSERT_EQ(decode(png, out, false, &w, &h), 0);
                    EXPECT_EQ(w, s.width);
                    EXPECT_EQ(h, s.height);
                    EXPECT_EQ(out, expected_raw(s));
                    ASSERT_EQ(decode(png, out, true), 0);
                    EXPECT_EQ(out, expected_rgba(s));
                }
}

TEST(PngDecoder, StoredFixedAndDynamicBlocksDecodeAlike) {
    const image_spec s{6, 8, 40, 30, 0, -1};
    for (blocks kind : {blocks::stored, blocks::fixed, blocks::dynamic}) {
        bytes out;
        ASSERT_EQ(decode(make_png(s, kind), out, true), 0);
        EXPECT_EQ(out, expected_raw(s));  // RGBA 8-bit comes back raw
    }
}

TEST(PngDecoder, ColourKeysMakeOnlyTheirPixelsTransparent) {
    {
        const image_spec s{0, 2, 7, 5, 0, 0};
        bytes out;
        // A grey key is one 16-bit number whatever the depth, so {0, 1} names the 2-bit sample 1.
        ASSERT_EQ(decode(make_png(s, blocks::dynamic, {{"tRNS", {0, 1}}}), out, true), 0);
        EXPECT_EQ(out, expected_rgba(s, 1));
    }
    {
        const image_spec s{0, 16, 5, 4, 1, 4};
        // Taking the key from an existing pixel guarantees a match; the check on byte (3 * 5 + 2)
        // * 4 + 3 = 71, that pixel's alpha, proves it was applied.
        const unsigned key = sample(s, 2, 3, 0);
        bytes out;
        ASSERT_EQ(decode(make_png(s, blocks::dynamic, {{"tRNS", {static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)}}}), out, true), 0);
        EXPECT_EQ(out, expected_rgba(s, int(key)));
        EXPECT_EQ(out[(3 * 5 + 2) * 4 + 3], 0);
    }
    {
        const image_spec s{2, 8, 6, 6, 0, 1};
        const unsigned char r = static_cast<unsigned char>(sample(s, 4, 1, 0)), g = static_cast<unsigned char>(sample(s, 4, 1, 1)),
                            b = static_cast<unsigned char>(sample(s, 4, 1, 2));
        bytes out;
        // An RGB key holds three 16-bit numbers, so each 8-bit sample follows a zero high byte.
        ASSERT_EQ(decode(make_png(s, blocks::dynamic, {{"tRNS", {0, r, 0, g, 0, b}}}), out, true), 0);
        bytes want = expected_rgba(s);
        // Other pixels may share the key's colour, so the expectation clears the alpha of each
        // match and not just that of pixel (4, 1).
        for (std::size_t i = 0; i < want.size(); i += 4)
            if (want[i] == r && want[i + 1] == g && want[i + 2] == b) want[i + 3] = 0;
        EXPECT_EQ(out, want);
        EXPECT_EQ(out[(6 + 4) * 4 + 3], 0);
    }
}

// Replaces the first IDAT..IEND of a valid file by one IDAT of `z`.
bytes with_stream(const image_spec& s, const bytes& z) {
    bytes png = {137, 80, 78, 71, 13, 10, 26, 10}, ihdr;
    put32(ihdr, s.width);
    put32(ihdr, s.height);
    ihdr.insert(ihdr.end(), {static_cast<unsigned char>(s.depth), static_cast<unsigned char>(s.colour), 0, 0,
                             static_cast<unsigned char>(s.interlace)});
    chunk(png, "IHDR", ihdr);
    // The stream goes in as given and no PLTE is written, so this suits specs without a palette.
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

TEST(PngDecoder, DamagedAndHostileDataGiveTheirCodes) {
    const image_spec grey{0, 8, 4, 4, 0, 0};
    const bytes good = make_png(grey);
    // Overwrites bytes of the good file without renewing the CRC. The cases still reach the code
    // they aim at because the decoder does not stop at a wrong checksum.
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> v) {
        bytes b = good;
        std::copy(v.begin(), v.end(), b.begin() + long(at));
        return b;
    };
    // Signature and IHDR chunk: 8 + 4 + 4 + 13 + 4 = 33 bytes.
    const bytes header_only(good.begin(), good.begin() + 33);
    auto ihdr_with = [&](unsigned w, unsigned h, unsigned depth, unsigned colour) {
        // Keeps the signature and the IHDR length and type, then writes new fields and a CRC of
        // zero.
        bytes b(good.begin(), good.begin() + 16);
        put32(b, w);
        put32(b, h);
        b.insert(b.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0, 0});
        put32(b, 0);
        return b;
    };
    bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    // Padded with zeros because a file that is too short gets code 27 before its signature is
    // looked at.
    gif.resize(40);
    bytes huge_length = header_only;
    put32(huge_length, 0x80000010u);
    huge_length.insert(huge_length.end(), {'I', 'D', 'A', 'T', 1, 2, 3});
    const bytes raw_rows(4 * 5, 0);
    bytes rows_bad_filter = raw_rows;
    // Rows take 5 bytes, a filter type and 4 pixels, so byte 10 is the third row's filter type.
    // Valid types end at 4.
    rows_bad_filter[10] = 5;
    bytes short_rows(raw_rows.begin(), raw_rows.end() - 3);
    // A 1024 x 1024 grey image from a few bytes: more than 1032:1.
    bytes bomb = ihdr_with(1024, 1024, 8, 0);
    // DEFLATE's best case is a 258-byte match in 2 bits, which is 1032 bytes from one. The header
    // asks for 1024 rows of 1025 bytes, far more than this short stream can yield.
    chunk(bomb, "IDAT", zlib_stream(bytes(200, 0), blocks::dynamic));
    chunk(bomb, "IEND", {});
    bytes too_big = ihdr_with(70000, 70000, 16, 6);
    // A valid stream that is empty. It breaks the ratio limit as well, so expecting
    // error_too_large also fixes the order: size is tested before ratio.
    chunk(too_big, "IDAT", {0x78, 0x9C, 3, 0});
    chunk(too_big, "IEND", {});
    // The pixel count becomes 0 if it is multiplied in 32 bits, which would slip under a size
    // limit.
    bytes wrap = ihdr_with(0x10000, 0x10000, 8, 0);  // 2^32 pixels
    chunk(wrap, "IDAT", zlib_stream(bytes(4096, 0), blocks::dynamic));
    chunk(wrap, "IEND", {});
    // Raw DEFLATE bits after the 2-byte header 78 01 (check bits valid).
    const bytes type3 = {0x78, 0x01, 0x07, 0, 0, 0, 0};
    // A stored block gives its length and then the complement. For 20 that is EB FF, as in the
    // next array, so 12 34 must be refused.
    const bytes bad_nlen = {0x78, 0x01, 0x01, 20, 0, 0x12, 0x34, 0, 0, 0, 0};
    // Here the complement is right, but 20 bytes are promised and 4 follow.
    const bytes long_stored = {0x78, 0x01, 0x01, 20, 0, 0xEB, 0xFF, 0, 0, 0, 0};
    // Fixed block: literal 0 (00110000), then length 3 (0000001) distance 4 (code 3, 00011).
    // Bits LSB first: 1 (final), 10 (fixed) -> ...; built by hand below.
    bytes far_match = {0x78, 0x01};
    {
        std::uint64_t bit = 0;
        bytes d(16, 0);
        // DEFLATE fills bytes from the low bit up. Huffman codes go in most significant bit first
        // and other fields least significant first, hence the flag.
        auto put = [&](unsigned v, unsigned n, bool msb_first) {
            for (unsigned i = 0; i < n; ++i, ++bit) {
                const unsigned b = msb_first ? (v >> (n - 1 - i)) & 1 : (v >> i) & 1;
                d[bit >> 3] |= static_cast<unsigned char>(b << (bit & 7));
            }
        };
        put(1, 1, false);
        put(1, 2, false);
        put(0x30, 8, true);  // literal 0
        put(0x01, 7, true);  // length 3
        put(3, 5, true);     // distance 4, one byte produced
        far_match.insert(far_match.end(), d.begin(), d.end());
    }
    bytes distance30 = {0x78, 0x01};
    {
        std::uint64_t bit = 0;
        bytes d(16, 0);
        auto put = [&](unsigned v, unsigned n) {
            // This version sends the high bit first throughout, so plain fields have to be passed
            // with their bits reversed.
            for (unsigned i = 0; i < n; ++i, ++bit) d[bit >> 3] |= static_cast<unsigned char>(((v >> (n - 1 - i)) & 1) << (bit & 7));
        };
        put(1, 1);
        put(2, 2);  // BTYPE 01 sent LSB first: bits 1 then 0
        put(0x30, 8);
        put(0x01, 7);
        // Fixed distance codes are 5 bits wide, but the symbols 30 and 31 stand for no distance.
        put(30, 5);
        distance30.insert(distance30.end(), d.begin(), d.end());
    }
    bytes first_repeat = {0x78, 0x01};
    {
        // Dynamic block: HLIT 0, HDIST 0, HCLEN 0 (4 lengths: 16, 17, 18, 0),
        // with 16 and 17 of length 1; then symbol 16 first.
        std::uint64_t bit = 0;
        bytes d(16, 0);
        auto put = [&](unsigned v, unsigned n) {
            // This version sends the low bit first, as header fields and code lengths need.
            for (unsigned i = 0; i < n; ++i, ++bit) d[bit >> 3] |= static_cast<unsigned char>(((v >> i) & 1) << (bit & 7));
        };
        put(1, 1);
        put(2, 2);
        put(0, 5);
        put(0, 5);
        put(0, 4);
        put(1, 3);  // 16
        put(1, 3);  // 17
        put(0, 3);  // 18
        put(0, 3);  // 0
        // Symbol 16 repeats the previous code length, and as the first symbol it has none to
        // repeat. Symbols 16 and 17 both have length 1, so the lower one gets code 0.
        put(0, 1);  // code 0 = symbol 16
        first_repeat.insert(first_repeat.end(), d.begin(), d.end());
    }
    bytes bad_palette = ihdr_with(2, 2, 8, 3);
    chunk(bad_palette, "PLTE", {1, 2, 3});
    // Two rows of a filter type and two indices. The second pixel's index is 1, while the palette
    // holds just entry 0.
    chunk(bad_palette, "IDAT", zlib_stream(bytes{0, 0, 1, 0, 0, 0}, blocks::fixed));
    chunk(bad_palette, "IEND", {});
    bytes bad_palette4 = ihdr_with(2, 2, 4, 3);
    chunk(bad_palette4, "PLTE", {1, 2, 3});
    // At depth 4 the byte 0x01 packs the indices 0 and 1, so again the second pixel is out of
    // range.
    chunk(bad_palette4, "IDAT", zlib_stream(bytes{0, 0x01, 0, 0}, blocks::fixed));
    chunk(bad_palette4, "IEND", {});
    bytes big_palette = ihdr_with(1, 1, 8, 3);
    // 771 bytes are 257 entries of 3, one above the limit. No image data follows, so the error
    // must come from the chunk itself.
    chunk(big_palette, "PLTE", bytes(771, 1));
    bytes pal_trns = ihdr_with(1, 1, 8, 3);
    chunk(pal_trns, "PLTE", bytes(9, 1));
    // Four alpha values for a palette of three entries.
    chunk(pal_trns, "tRNS", bytes(4, 1));
    bytes grey_trns = ihdr_with(1, 1, 8, 0);
    // Six bytes would fit an RGB key; grey takes two.
    chunk(grey_trns, "tRNS", bytes(6, 1));
    bytes rgba_trns = ihdr_with(1, 1, 8, 6);
    // Colour type 6 carries its own alpha, so a tRNS chunk is not allowed at any length.
    chunk(rgba_trns, "tRNS", bytes(2, 1));
    bytes second_ihdr = good;
    second_ihdr.resize(33);
    chunk(second_ihdr, "IHDR", bytes(13, 0));

    struct row {
        const char* name;
        bytes data;
        bool rgba;
        int code;
    };
    // Each header case is built to fail one check. Read as a 16-bit number the two zlib header
    // bytes must be a multiple of 31: 0x7802 is not, while 0x7709 and 0x78BB are, so those two get
    // past the check bits to the method and dictionary tests.
    const std::vector<row> rows = {
        {"empty", {}, false, 48},
        {"28 bytes", bytes(good.begin(), good.begin() + 28), false, 27},
        {"gif", gif, false, 28},
        {"first chunk not IHDR", patched(12, {'I', 'D', 'A', 'T'}), false, 29},
        {"compression 1", patched(26, {1}), false, 32},
        {"filter method 1", patched(27, {1}), false, 33},
        {"interlace 2", patched(28, {2}), false, 34},
        {"colour type 5", patched(25, {5}), false, 31},
        {"RGB at depth 4", patched(24, {4, 2}), false, 37},
        {"cut between chunks", header_only, false, 30},
        {"length top bit", huge_length, false, 63},
        {"cut inside a chunk", bytes(good.begin(), good.end() - 20), false, 35},
        {"second IHDR", second_ihdr, false, 69},
        {"257 palette entries", big_palette, false, 38},
        {"palette tRNS too long", pal_trns, false, 39},
        {"grey tRNS of 6", grey_trns, false, 40},
        {"RGBA tRNS", rgba_trns, false, 42},
        {"IDAT of one byte", with_stream(grey, {0x78}), false, 53},
        {"check bits", with_stream(grey, {0x78, 0x02, 0, 0}), false, 24},
        {"method 7", with_stream(grey, {0x77, 0x09, 0, 0}), false, 25},
        {"dictionary", with_stream(grey, {0x78, 0xBB, 0, 0}), false, 26},
        {"block type 3", with_stream(grey, type3), false, 20},
        {"stored NLEN", with_stream(grey, bad_nlen), false, 21},
        {"stored past the data", with_stream(grey, long_stored), false, 23},
        {"filter type 5", with_stream(grey, zlib_stream(rows_bad_filter, blocks::fixed)), true, 36},
        {"8-bit index past palette", bad_palette, true, 46},
        {"4-bit index past palette", bad_palette4, true, 47},
        {"distance 30", with_stream(grey, distance30), false, 18},
        {"over 1032:1", bomb, false, png_detail::error_inflate_ratio},
        {"over the size cap", too_big, true, png_detail::error_too_large},
        {"2^32 pixels", wrap, true, png_detail::error_too_large},
        {"match before the output", with_stream(grey, far_match), false, png_detail::error_distance_too_far},
        {"repeat with no previous length", with_stream(grey, first_repeat), false, png_detail::error_first_repeat},
        {"fewer bytes than the rows", with_stream(grey, zlib_stream(short_rows, blocks::dynamic)), false, png_detail::error_short_stream},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bytes out;
        EXPECT_EQ(decode(r.data, out, r.rgba), r.code);
    }
    // Raw palette indices past the palette come back without conversion.
    bytes out;
    EXPECT_EQ(decode(bad_palette, out, false), 0);
    EXPECT_EQ(out, (bytes{0, 1, 0, 0}));
}

TEST(PngDecoder, BrokenChecksumsDoNotStopDecoding) {
    const image_spec s{2, 8, 5, 5, 0, 4};
    bytes png = make_png(s, blocks::stored);
    // Bytes 29 and 30 belong to the IHDR checksum and the last byte to that of IEND. IEND takes 12
    // bytes and the IDAT checksum 4, so size - 17 is the final byte of the zlib stream's Adler-32.
    for (std::size_t at : {std::size_t(29), std::size_t(30), png.size() - 1, png.size() - 17}) png[at] ^= 0x5A;
    bytes out;
    ASSERT_EQ(decode(png, out, false), 0);
    EXPECT_EQ(out, expected_raw(s));
}

TEST(PngDecoder, EveryCutOfValidFilesFailsOrDecodesWhole) {
    for (const image_spec& s : {image_spec{3, 2, 11, 9, 1, -1}, image_spec{6, 16, 7, 6, 0, -1}, image_spec{0, 1, 17, 5, 0, 3}})
        for (blocks kind : {blocks::stored, blocks::fixed, blocks::dynamic}) {
            const bytes png = make_png(s, kind);
            for (std::size_t n = 0; n < png.size(); ++n) {
                // On the heap at its exact size, so ASan sees any read past it.
                std::unique_ptr<unsigned char[]> cut(new unsigned char[n ? n : 1]);
                std::memcpy(cut.get(), png.data(), n);
                bytes out;
                std::uint32_t w = 0, h = 0;
                const int r = png_decode(out, w, h, cut.get(), n, true);
                if (r == 0) {
                    // A file that has lost all four bytes of that checksum must already fail.
                    EXPECT_GE(n, png.size() - 3) << n;  // only the end chunk's checksum may go
                    EXPECT_EQ(out, expected_rgba(s));
                }
            }
        }
}

TEST(PngDecoder, FlippedBitsNeverCrash) {
    const bytes png = make_png(image_spec{3, 4, 9, 9, 1, -1}, blocks::dynamic);
    // Starts after the IHDR chunk, so the size stays 9x9 and a successful decode has a known
    // length. The pixels are not compared, since a flip in the palette, for instance, changes
    // colours without causing an error.
    for (std::size_t i = 33; i < png.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            bytes damaged = png;
            damaged[i] ^= static_cast<unsigned char>(1u << b);
            bytes out;
            std::uint32_t w = 0, h = 0;
            const int r = png_decode(out, w, h, damaged.data(), damaged.size(), true);
            if (r == 0) {
                EXPECT_EQ(out.size(), 9u * 9 * 4);
            }
        }
}

TEST(PngDecoder, WidthOrHeightZeroDecodeEmpty) {
    bytes out;
    // Rows without pixels still have their filter type, so three rows make 3 bytes.
    EXPECT_EQ(decode(with_stream(image_spec{0, 8, 0, 3, 0, 0}, zlib_stream(bytes(3, 0), blocks::fixed)), out, true), 0);
    EXPECT_TRUE(out.empty());
    // With no rows to fill, the 9 bytes in the stream are surplus and must not cause an error.
    EXPECT_EQ(decode(with_stream(image_spec{0, 8, 3, 0, 0, 0}, zlib_stream(bytes(9, 7), blocks::fixed)), out, true), 0);
    EXPECT_TRUE(out.empty());
}

TEST(PngFiles, PngDataMakesAnRgbaImage) {
    const image_spec s{3, 8, 13, 7, 1, -1};
    const bytes png = make_png(s);
    resource::resource r(png.data(), png.size());
    // The type is recognised with or without the dot and in either case.
    const array_all lower(r, L"png"), upper(r, L".PNG");
    for (const array_all* p : {&lower, &upper}) {
        const array_all& image = *p;
        ASSERT_TRUE(image.holds());
        EXPECT_EQ(image.format(), 69);
        EXPECT_EQ(image.no_mipmap_levels(), 1);
        const bytes want = expected_rgba(s);
        // Stops here on a wrong size, because memcmp below reads want.size() bytes from the image.
        ASSERT_EQ(image.size_in_bytes(0), want.size());
        EXPECT_EQ(0, std::memcmp(image(0, 0, 0, 0), want.data(), want.size()));
    }
    // Drops the 12-byte IEND chunk and 18 bytes before it, so the last IDAT chunk is cut short and
    // the image must stay empty.
    bytes damaged(png.begin(), png.end() - 30);
    resource::resource d(damaged.data(), damaged.size());
    EXPECT_FALSE(array_all(d, L"png").holds());
}

}  // namespace
}  // namespace Kelvo::OpenGL
