#pragma once
// Shared helpers of the scrambler tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scramble_test {

// The plain message every fixed vector starts from: byte i = 73 i + 41.
inline std::vector<unsigned char> plain(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 73 + 41);
    return bytes;
}

inline std::vector<unsigned char> from_hex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::uint64_t word(const std::vector<unsigned char>& bytes, std::size_t index)
{
    std::uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = w << 8 | bytes[index * 8 + b];
    return w;
}

}  // namespace scramble_test
