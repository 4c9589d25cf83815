#pragma once
// Reading a layered document's big-endian fields: four-character codes, a
// cursor bounded by the block it lies in, and the strings stored through it.
// Shared by the reader, the descriptor reader and the legacy effects reader.
#include <cstdint>
#include <cstring>
#include <string>

namespace Kelvo::Bitmaps::io::layered_format {

constexpr std::uint32_t fourcc(const char (&k)[5])
{
    return (std::uint32_t(std::uint8_t(k[0])) << 24) | (std::uint32_t(std::uint8_t(k[1])) << 16) |
           (std::uint32_t(std::uint8_t(k[2])) << 8) | std::uint32_t(std::uint8_t(k[3]));
}

// A read position bounded by the end of the block it lies in. A read or skip
// that would pass the end fails, leaves the position and marks the cursor bad.
struct cursor {
    const std::uint8_t* base = nullptr;
    std::int64_t pos = 0;
    std::int64_t end = 0;
    bool bad = false;

    std::int64_t left() const { return end - pos; }
    bool need(std::int64_t n)
    {
        if (bad || n < 0 || n > end - pos) {
            bad = true;
            return false;
        }
        return true;
    }
    bool skip(std::int64_t n)
    {
        if (!need(n)) return false;
        pos += n;
        return true;
    }
    std::uint64_t be(int bytes)
    {
        if (!need(bytes)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | base[pos + i];
        pos += bytes;
        return v;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(be(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(be(2)); }
    std::int16_t i16() { return static_cast<std::int16_t>(be(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(be(4)); }
    double f64()
    {
        const std::uint64_t bits = be(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A block of n bytes at the position, as a cursor of its own; the position
    // moves past it.
    cursor block(std::int64_t n)
    {
        cursor c{base, pos, pos, true};
        if (!need(n)) return c;
        c = cursor{base, pos, pos + n, false};
        pos += n;
        return c;
    }
};

inline std::int64_t round_even(std::int64_t n) { return (n + 1) & ~std::int64_t(1); }
inline std::int64_t round_four(std::int64_t n) { return (n + 3) & ~std::int64_t(3); }

inline std::wstring pascal_string(cursor& c)
{
    const int n = c.u8();
    std::wstring s;
    if (!c.need(n)) return s;
    for (int i = 0; i < n && c.base[c.pos + i] != 0; ++i) s.push_back(static_cast<wchar_t>(c.base[c.pos + i]));
    c.pos += n;
    c.skip(round_four(n + 1) - (n + 1));
    return s;
}

inline std::wstring unicode_string(cursor& c)
{
    const std::int64_t count = static_cast<std::int32_t>(c.u32());
    std::wstring s;
    if (count <= 0 || !c.need(count * 2)) return s;
    bool ended = false;
    for (std::int64_t i = 0; i < count; ++i) {
        char32_t u = char32_t(c.base[c.pos] << 8 | c.base[c.pos + 1]);
        c.pos += 2;
        if (u == 0) ended = true;
        if (ended) continue;
        if (u >= 0xd800 && u < 0xdc00 && i + 1 < count) {
            const char32_t low = char32_t(c.base[c.pos] << 8 | c.base[c.pos + 1]);
            if (low >= 0xdc00 && low < 0xe000) {
                u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                c.pos += 2;
                ++i;
            }
        }
        s.push_back(static_cast<wchar_t>(u));
    }
    return s;
}

}  // namespace Kelvo::Bitmaps::io::layered_format
