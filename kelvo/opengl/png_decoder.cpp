// PNG chunks, zlib header, inflation, unfiltering, Adam7 and conversion to
// RGBA. Chunk CRCs and the stream's Adler-32 are not checked: damage they
// would catch shows up as a decoding error or as wrong pixels, never as a
// read outside the data.
#include "kelvo/opengl/png_decoder.h"

#include "kelvo/opengl/inflater.h"

#include <cstring>

namespace Kelvo::OpenGL {

namespace {

// Reads a big-endian number, PNG's byte order. Each byte is widened before the shift, because it
// would otherwise become an int, and a first byte of 128 or more shifted by 24 would overflow it.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
unsigned be16(const unsigned char* p) { return unsigned(p[0]) << 8 | p[1]; }
bool is_type(const unsigned char* p, const char* t) { return std::memcmp(p, t, 4) == 0; }

// Pass p holds the pixels at x = adam7_x[p] + c * adam7_dx[p] and y = adam7_y[p] + r *
// adam7_dy[p]. Together the seven passes cover each pixel once, which is why they can be written
// into one picture without clearing between them.
constexpr unsigned adam7_x[7] = {0, 4, 0, 2, 0, 1, 0}, adam7_y[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr unsigned adam7_dx[7] = {8, 8, 4, 4, 2, 2, 1}, adam7_dy[7] = {8, 8, 8, 4, 4, 2, 2};

// Rounds up to whole bytes: 10 pixels at 1 bit give 17 / 8 = 2 bytes.
std::uint64_t row_bytes(std::uint64_t pixels, unsigned bpp) { return (pixels * bpp + 7) / 8; }

struct pass_size {
    std::uint64_t w, h;
};
// The division rounds up, so a partly filled step still counts its pixel. With width 5, pass 1
// starts at x = 4 and gets (5 - 4 + 7) / 8 = 1 column. With width 4 the comparison yields 0, where
// the subtraction alone would not.
pass_size adam7_pass(unsigned p, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t w = width > adam7_x[p] ? (width - adam7_x[p] + adam7_dx[p] - 1) / adam7_dx[p] : 0;
    const std::uint64_t h = height > adam7_y[p] ? (height - adam7_y[p] + adam7_dy[p] - 1) / adam7_dy[p] : 0;
    return {w, h};
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c; ties go to
// a, then b. For 10, 20, 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is returned.
unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    if (pb <= pc) return static_cast<unsigned char>(b);
    return static_cast<unsigned char>(c);
}

// Reverses one row's filter; `previous` may be null (a row of zeros).
bool unfilter_row(unsigned char* recon, const unsigned char* scan, const unsigned char* previous,
                  std::size_t bytewidth, unsigned type, std::size_t length) {
    // Sums wrap modulo 256, as the filters require. Bytes are rebuilt from left to right because
    // types 1, 3 and 4 read bytes of `recon` finished earlier in the same loop.
    switch (type) {
    case 0:
        // A zero-width image has empty buffers whose pointers may be null, and memcpy must not get
        // null even for a length of 0.
        if (length) std::memcpy(recon, scan, length);
        return true;
    case 1:
        for (std::size_t i = 0; i < length; ++i)
            recon[i] = static_cast<unsigned char>(scan[i] + (i >= bytewidth ? recon[i - bytewidth] : 0));
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            recon[i] = static_cast<unsigned char>(scan[i] + (previous ? previous[i] : 0));
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            // The sum is taken in unsigned, so its ninth bit survives the halving: 200 and 101
            // give 150.
            const unsigned a = i >= bytewidth ? recon[i - bytewidth] : 0, b = previous ? previous[i] : 0;
            recon[i] = static_cast<unsigned char>(scan[i] + (a + b) / 2);
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const int a = i >= bytewidth ? recon[i - bytewidth] : 0, b = previous ? previous[i] : 0;
            // The upper left byte needs both a row above and a pixel to the left; without either
            // it counts as 0.
            const int c = previous && i >= bytewidth ? previous[i - bytewidth] : 0;
            recon[i] = static_cast<unsigned char>(scan[i] + paeth(a, b, c));
        }
        return true;
    default: return false;
    }
}

// Bits are numbered from the top of each byte. In 0xB4 (10110100), two bits from position 2 give
// binary 11, which is 3.
unsigned read_bits(const unsigned char* data, std::uint64_t bit, unsigned count) {
    unsigned v = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) v = v << 1 | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return v;
}
// Sets bits and never clears them, so the target must be zero beforehand; png_decode fills the
// output with zeros for this.
void or_bits(unsigned char* data, std::uint64_t bit, unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++bit)
        if ((value >> (count - 1 - i)) & 1u) data[bit >> 3] |= static_cast<unsigned char>(0x80u >> (bit & 7));
}

// What the chunks say about the picture. png_decode fills it in while it reads the file; unfilter
// and then to_rgba work from it without changing it.
struct png_state {
    std::uint32_t width = 0, height = 0, colour = 0, depth = 0, interlace = 0;
    // The transparent colour from tRNS, kept in the file's own sample depth and not scaled to 8
    // bits.
    unsigned key_r = 0, key_g = 0, key_b = 0;
    bool key = false;
    std::vector<unsigned char> palette;  // red, green, blue, alpha per entry
    unsigned bpp = 0;

    // `in` holds the inflated rows, each led by its filter byte, and must be as long as the `need`
    // computed in png_decode. Returns 36 on an unknown filter type.
    int unfilter(unsigned char* out, const unsigned char* in) const {
        // At least 1: for pixels smaller than a byte the filters take the byte before as the left
        // neighbour.
        const std::size_t bytewidth = (bpp + 7) / 8;
        if (!interlace) {
            const std::size_t line = std::size_t(row_bytes(width, bpp));
            // Rows of whole-byte pixels have no padding, so they are rebuilt directly in the
            // output and the row above is found there too.
            if (bpp >= 8) {
                for (std::uint32_t y = 0; y < height; ++y) {
                    const unsigned char* row = in + std::size_t(y) * (line + 1);
                    unsigned char* to = out + std::size_t(y) * line;
                    if (!unfilter_row(to, row + 1, y ? to - line : nullptr, bytewidth, row[0], line)) return 36;
                }
                return 0;
            }
            // With no rows the size limits in png_decode pass whatever the width is, so the line
            // buffers must not be sized from it.
            if (height == 0) return 0;
            std::vector<unsigned char> current(line), previous(line);
            for (std::uint32_t y = 0; y < height; ++y) {
                const unsigned char* row = in + std::size_t(y) * (line + 1);
                if (!unfilter_row(current.data(), row + 1, y ? previous.data() : nullptr, bytewidth, row[0], line))
                    return 36;
                // Filtered rows begin on a byte, the output rows follow each other without a gap.
                // At width 3 and 1 bit, row 1 starts at output bit 3.
                const std::uint64_t start = std::uint64_t(y) * width * bpp;
                for (std::uint64_t x = 0; x < width; ++x)
                    or_bits(out, start + x * bpp, read_bits(current.data(), x * bpp, bpp), bpp);
                // The row just rebuilt becomes the row above for the next turn, and the older
                // buffer is overwritten.
                current.swap(previous);
            }
            return 0;
        }
        // Scanline buffers as long as the longest pass that has rows, so no
        // longer than the decompressed data the passes need.
        std::size_t longest = 0;
        for (unsigned p = 0; p < 7; ++p) {
            const pass_size s = adam7_pass(p, width, height);
            if (s.w && s.h && row_bytes(s.w, bpp) > longest) longest = std::size_t(row_bytes(s.w, bpp));
        }
        std::vector<unsigned char> current(longest), previous(longest);
        for (unsigned p = 0; p < 7; ++p) {
            const pass_size s = adam7_pass(p, width, height);
            // An empty pass has no bytes in the stream, not even filter bytes. png_decode leaves
            // out the same passes when it adds up `need`.
            if (!s.w || !s.h) continue;
            const std::size_t line = std::size_t(row_bytes(s.w, bpp));
            for (std::uint64_t r = 0; r < s.h; ++r, in += line + 1) {
                // Each pass is filtered as an image of its own: its first row has no row above,
                // although the buffer still holds the last row of the pass before.
                if (!unfilter_row(current.data(), in + 1, r ? previous.data() : nullptr, bytewidth, in[0], line))
                    return 36;
                const std::uint64_t y = adam7_y[p] + r * adam7_dy[p];
                for (std::uint64_t c = 0; c < s.w; ++c) {
                    // In pass 3, column 1 of row 1 lands at x = 2 + 1 * 4 = 6 and y = 0 + 1 * 4 =
                    // 4.
                    const std::uint64_t x = adam7_x[p] + c * adam7_dx[p];
                    if (bpp >= 8)
                        std::memcpy(out + (y * width + x) * (bpp / 8), current.data() + c * (bpp / 8), bpp / 8);
                    else
                        or_bits(out, bpp * (width * y + x), read_bits(current.data(), c * bpp, bpp), bpp);
                }
                current.swap(previous);
            }
        }
        return 0;
    }

    // `raw` is the result of unfilter, and `out` needs four bytes per pixel. Colour type 6 at
    // depth 8 must not come here, since the last branch reads eight bytes per pixel.
    int to_rgba(unsigned char* out, const unsigned char* raw) const {
        const std::uint64_t n = std::uint64_t(width) * height;
        const std::uint64_t entries = palette.size() / 4;
        for (std::uint64_t i = 0; i < n; ++i, out += 4) {
            unsigned r = 0, g = 0, b = 0, a = 255;
            if (colour == 3) {
                const unsigned index = depth == 8 ? raw[i] : read_bits(raw, i * depth, depth);
                // Without a PLTE chunk there are 0 entries, so the first pixel already fails here.
                if (index >= entries) return depth == 8 ? 46 : 47;
                std::memcpy(out, palette.data() + std::size_t(index) * 4, 4);
                continue;
            }
            if (colour == 0) {
                unsigned s = 0;
                if (depth < 8) {
                    s = read_bits(raw, i * depth, depth);
                    // Stretches the sample to the full range: at depth 2 the value 2 becomes 2 *
                    // 255 / 3 = 170, and the largest value becomes 255.
                    r = g = b = s * 255 / ((1u << depth) - 1);
                } else if (depth == 8) {
                    r = g = b = s = raw[i];
                } else {
                    // The colour keeps the high byte, but the key is compared with all 16 bits, so
                    // a grey that differs in the low byte alone stays opaque.
                    s = be16(raw + i * 2);
                    r = g = b = raw[i * 2];
                }
                if (key && s == key_r) a = 0;
            } else if (colour == 2) {
                if (depth == 8) {
                    const unsigned char* p = raw + i * 3;
                    r = p[0], g = p[1], b = p[2];
                    if (key && r == key_r && g == key_g && b == key_b) a = 0;
                } else {
                    const unsigned char* p = raw + i * 6;
                    r = p[0], g = p[2], b = p[4];
                    if (key && be16(p) == key_r && be16(p + 2) == key_g && be16(p + 4) == key_b) a = 0;
                }
            } else if (colour == 4) {
                // A pixel takes 2 bytes at depth 8 and 4 at depth 16; alpha sits at offset 1 or 2,
                // at depth 16 again the high byte.
                const unsigned char* p = raw + i * (depth / 4);
                r = g = b = p[0];
                a = p[depth / 8];
            } else {  // 6 at depth 16
                const unsigned char* p = raw + i * 8;
                r = p[0], g = p[2], b = p[4], a = p[6];
            }
            out[0] = static_cast<unsigned char>(r), out[1] = static_cast<unsigned char>(g);
            out[2] = static_cast<unsigned char>(b), out[3] = static_cast<unsigned char>(a);
        }
        return 0;
    }
};

// The default case serves types 2, 4 and 6, because png_decode refuses unknown types before it
// asks.
bool depth_allowed(std::uint32_t colour, std::uint32_t depth) {
    switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
    }
}
unsigned channels(std::uint32_t colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

}  // namespace

int png_decode(std::vector<unsigned char>& output, std::uint32_t& width, std::uint32_t& height,
               const unsigned char* data, std::uint64_t size, bool convert_to_rgba) {
    width = height = 0;
    if (!data || size == 0) return 48;
    // 8 bytes of signature, 8 of chunk length and type, and 13 of header data: this check covers
    // the reads up to data[28].
    if (size < 29) return 27;
    static constexpr unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (std::memcmp(data, signature, 8) != 0) return 28;
    if (!is_type(data + 12, "IHDR")) return 29;
    png_state s;
    s.width = width = be32(data + 16);
    s.height = height = be32(data + 20);
    s.depth = data[24];
    s.colour = data[25];
    if (data[26] != 0) return 32;
    if (data[27] != 0) return 33;
    if (data[28] > 1) return 34;
    s.interlace = data[28];
    if (s.colour != 0 && s.colour != 2 && s.colour != 3 && s.colour != 4 && s.colour != 6) return 31;
    if (!depth_allowed(s.colour, s.depth)) return 37;
    s.bpp = channels(s.colour) * s.depth;

    std::vector<unsigned char> idat;
    // The first chunk after IHDR starts at 33: the 29 bytes checked above and the 4 of its CRC.
    for (std::uint64_t p = 33;;) {
        // A file that runs out before IEND ends the loop here.
        if (p + 8 >= size) return 30;
        const std::uint32_t length = be32(data + p);
        if (length >= 0x80000000u) return 63;
        if (p + 8 + length >= size) return 35;
        const unsigned char* type = data + p + 4;
        const unsigned char* chunk = data + p + 8;
        if (is_type(type, "IDAT")) {
            // The compressed stream may be split between IDAT chunks at any byte, so it is joined
            // before it is inflated.
            idat.insert(idat.end(), chunk, chunk + length);
        } else if (is_type(type, "IEND")) {
            break;
        } else if (is_type(type, "PLTE")) {
            const std::uint32_t entries = length / 3;
            if (entries > 256) return 38;
            // Filling with 255 makes each entry opaque until tRNS says otherwise; the copy below
            // replaces just the three colour bytes.
            s.palette.assign(std::size_t(entries) * 4, 255);
            for (std::uint32_t k = 0; k < entries; ++k) std::memcpy(&s.palette[k * 4], chunk + 3 * k, 3);
        } else if (is_type(type, "tRNS")) {
            if (s.colour == 3) {
                // With the palette still empty, a tRNS that has data is refused, so PLTE must come
                // first. Entries beyond `length` stay opaque.
                if (length > s.palette.size() / 4) return 39;
                for (std::uint32_t k = 0; k < length; ++k) s.palette[k * 4 + 3] = chunk[k];
            } else if (s.colour == 0) {
                if (length != 2) return 40;
                s.key_r = s.key_g = s.key_b = be16(chunk);
                s.key = true;
            } else if (s.colour == 2) {
                if (length != 6) return 41;
                s.key_r = be16(chunk), s.key_g = be16(chunk + 2), s.key_b = be16(chunk + 4);
                s.key = true;
            } else {
                return 42;
            }
        } else if (!(type[0] & 0x20)) {
            return 69;
        }
        p += 12 + std::uint64_t(length);
    }

    if (idat.size() < 2) return 53;
    // The two zlib header bytes, read as one number, must be a multiple of 31: 0x78 0x9C is 30876
    // = 31 * 996.
    if ((unsigned(idat[0]) * 256 + idat[1]) % 31 != 0) return 24;
    // Method 8 is DEFLATE; the upper four bits give the window size, where 7 means 32 KiB, the
    // format's maximum.
    if ((idat[0] & 15) != 8 || (idat[0] >> 4) > 7) return 25;
    // This bit announces a preset dictionary, which PNG does not permit.
    if (idat[1] & 0x20) return 26;

    // Sizes in 64 bits, refused above the cap before anything is allocated.
    const std::uint64_t w = s.width, h = s.height;
    // The raw size has no row padding, while `need` counts padded rows and their filter bytes. 10
    // by 10 pixels at 1 bit give 13 raw bytes but need 10 * (2 + 1) = 30.
    const std::uint64_t raw_size = (h * w * s.bpp + 7) / 8;
    std::uint64_t need = 0;
    if (!s.interlace) {
        need = h * (row_bytes(w, s.bpp) + 1);
    } else {
        for (unsigned p = 0; p < 7; ++p) {
            const pass_size ps = adam7_pass(p, s.width, s.height);
            if (ps.w && ps.h) need += ps.h * (row_bytes(ps.w, s.bpp) + 1);
        }
    }
    using png_detail::max_image_bytes;
    if (raw_size > max_image_bytes || need > max_image_bytes || (convert_to_rgba && w * h * 4 > max_image_bytes))
        return png_detail::error_too_large;
    if (need > std::uint64_t(idat.size()) * 1032) return png_detail::error_inflate_ratio;

    std::vector<unsigned char> inflated(static_cast<std::size_t>(need));
    if (int e = png_detail::inflate(inflated.data(), inflated.size(), idat.data() + 2, idat.size() - 2)) return e;
    // Swapping with an empty vector gives the memory back, which clear() would not, before the
    // output is allocated.
    std::vector<unsigned char>().swap(idat);

    output.assign(static_cast<std::size_t>(raw_size), 0);
    if (int e = s.unfilter(output.data(), inflated.data())) return e;
    // These rows already are 8-bit red, green, blue and alpha.
    if (!convert_to_rgba || (s.colour == 6 && s.depth == 8)) return 0;
    std::vector<unsigned char>().swap(inflated);
    // Takes over the buffer without a copy, so `output` can be sized anew while the raw pixels are
    // still read.
    const std::vector<unsigned char> raw(std::move(output));
    output.assign(static_cast<std::size_t>(w * h * 4), 0);
    return s.to_rgba(output.data(), raw.data());
}

}  // namespace Kelvo::OpenGL
