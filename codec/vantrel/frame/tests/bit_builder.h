#pragma once
// Builds test bitstreams in the codec's bit order from code digits as printed
// (first digit sent first) and numbers (least significant bit first).
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::testing {

class bit_builder {
public:
    bit_builder& code(std::string_view digits)
    {
        for (char d : digits)
            if (d == '0' || d == '1') bit(d == '1');
        return *this;
    }
    bit_builder& number(std::uint32_t v, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) bit((v >> i) & 1);
        return *this;
    }
    bit_builder& append(const bit_builder& other)
    {
        for (std::size_t i = 0; i < other.bits_; ++i) bit((other.bytes_[i / 8] >> (i % 8)) & 1);
        return *this;
    }
    bit_builder& align()
    {
        while (bits_ % 8) bit(false);
        return *this;
    }
    std::size_t bits() const { return bits_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void bit(bool b)
    {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= std::uint8_t(1u << (bits_ % 8));
        ++bits_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};

// Blocks of the ordinary syntax with DC size 0 and no AC coefficient.
inline constexpr std::string_view empty_luma = "100 0110";  // 7 bits
inline constexpr std::string_view empty_chroma = "00 0110";  // 6 bits

// A mode-0 macroblock of empty blocks: 40 bits.
inline bit_builder empty_macroblock_420()
{
    bit_builder b;
    for (int i = 0; i < 4; ++i) b.code(empty_luma);
    for (int i = 0; i < 2; ++i) b.code(empty_chroma);
    return b;
}

}  // namespace vantrel::testing
