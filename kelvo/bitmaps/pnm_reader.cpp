#include "kelvo/bitmaps/pnm_reader.h"

#include <cstdint>
#include <vector>

namespace Kelvo::Bitmaps::io {

namespace {

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The bytes with a read position; the first fault found is kept with its offset.
struct pnm_input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    const char* error = nullptr;
    std::size_t error_at = 0;

    bool fail(const char* what)
    {
        if (error == nullptr) {
            error = what;
            error_at = at;
        }
        return false;
    }

    // A comment runs from '#' to the end of its line; the line's end goes with it.
    void skip_comment()
    {
        while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        if (at < size) ++at;
    }

    // Comments may stand wherever white space may.
    void skip_blanks()
    {
        while (at < size) {
            if (is_blank(data[at])) ++at;
            else if (data[at] == '#') skip_comment();
            else break;
        }
    }

    // True when the byte at the position may end a token: white space, a
    // comment or the end of the bytes.
    bool at_token_end() const { return at >= size || is_blank(data[at]) || data[at] == '#'; }

    // A decimal number after white space and comments. It ends at the first
    // byte that is not a digit; what may follow is the caller's to judge (the
    // last sample of a plain picture may run into the next picture).
    bool number(std::uint32_t& value, const char* cut_short)
    {
        skip_blanks();
        if (at >= size) return fail(cut_short);
        if (!is_digit(data[at])) return fail("a number was expected");
        const std::size_t start = at;
        std::uint64_t v = 0;
        for (; at < size && is_digit(data[at]); ++at) {
            v = v * 10 + (data[at] - '0');
            if (v > UINT32_MAX) {
                at = start;
                return fail("a number is too large");
            }
        }
        value = static_cast<std::uint32_t>(v);
        return true;
    }
};

}  // namespace

picture_read read_pnm(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
        return refused("not a portable anymap", 0);
    const int kind = data[1] - '0';
    const bool plain = kind <= 3;
    const bool bilevel = kind == 1 || kind == 4;
    const unsigned channels = kind == 3 || kind == 6 ? 3 : 1;

    pnm_input in{data, size};
    in.at = 2;
    if (!in.at_token_end()) return refused("not a portable anymap", 0);
    std::uint32_t width = 0, height = 0, maxval = 1;
    const char* const header_short = "header cut short";
    // Header values are parted by white space or comments.
    auto header_value = [&](std::uint32_t& v) {
        if (!in.number(v, header_short)) return false;
        return in.at_token_end() || in.fail("a header value runs into other bytes");
    };
    if (!header_value(width) || !header_value(height)) return refused(in.error, in.error_at);
    if (width == 0 || height == 0) return refused("a width or height of 0", in.at);
    if (!bilevel) {
        if (!header_value(maxval)) return refused(in.error, in.error_at);
        if (maxval == 0 || maxval > 65535) return refused("a maximum value outside 1 to 65535", in.at);
    }
    if (!plain) {
        // One white-space byte (or a comment with its line's end) parts the
        // header from raw samples, which may begin with any byte value.
        if (in.at >= size) return refused(header_short, in.at);
        if (data[in.at] == '#') in.skip_comment();
        else ++in.at;
    }

    // Every sample takes at least one byte (plain samples other than bits
    // also one to part them), so a header that promises more samples than
    // the bytes could hold is refused before anything is allocated.
    // The products below stay inside 64 bits for sizes up to 2^31 - 1, and
    // the loader takes no larger ones.
    if (width > INT32_MAX || height > INT32_MAX) return refused("picture too large to decode", 0);
    const std::uint64_t left = size - in.at;
    const std::uint64_t samples = std::uint64_t{width} * height * channels;
    const unsigned sample_bytes = maxval > 255 ? 2 : 1;
    const std::uint64_t raw_line = bilevel ? (std::uint64_t{width} + 7) / 8 : std::uint64_t{width} * channels * sample_bytes;
    const bool enough = plain ? (bilevel ? samples <= left : samples <= (left + 1) / 2) : raw_line <= left / height;
    if (!enough) return refused("pixel data cut short", size);

    picture_read result;
    result.image.reset(allocate_read_picture(width, height, channels == 3 ? 24 : 8));
    if (!result.image) return refused("picture too large to decode", 0);
    FIBITMAP* image = result.image.get();

    // Each sample value to 8 bits, rounded; bilevel pixels are 1 for black.
    std::vector<std::uint8_t> to_8_bits(std::size_t{maxval} + 1);
    for (std::uint32_t v = 0; v <= maxval; ++v)
        to_8_bits[v] = bilevel ? static_cast<std::uint8_t>(v == 0 ? 255 : 0)
                               : static_cast<std::uint8_t>((std::uint64_t{v} * 255 + maxval / 2) / maxval);
    static constexpr unsigned channel_at[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};

    const std::uint8_t* raw = data + in.at;
    for (std::uint32_t y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - y));
        if (!plain && bilevel) {
            const std::uint8_t* bits = raw + raw_line * y;
            for (std::uint32_t x = 0; x < width; ++x) line[x] = to_8_bits[(bits[x >> 3] >> (7 - (x & 7))) & 1];
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                std::uint32_t v = 0;
                if (!plain) {
                    v = sample_bytes == 1 ? raw[0] : (std::uint32_t{raw[0]} << 8 | raw[1]);
                    raw += sample_bytes;
                } else if (bilevel) {
                    // Plain bits need nothing between them.
                    in.skip_blanks();
                    if (in.at >= size) return refused("pixel data cut short", in.at);
                    if (data[in.at] != '0' && data[in.at] != '1') return refused("a bit that is neither 0 nor 1", in.at);
                    v = data[in.at++] - '0';
                } else if (!in.number(v, "pixel data cut short")) {
                    return refused(in.error, in.error_at);
                }
                if (v > maxval)
                    return refused("a sample past the maximum value",
                                   plain ? in.at : static_cast<std::size_t>(raw - data) - sample_bytes);
                if (channels == 1) line[x] = to_8_bits[v];
                else line[3 * x + channel_at[c]] = to_8_bits[v];
            }
        }
    }
    return result;
}

}  // namespace Kelvo::Bitmaps::io
