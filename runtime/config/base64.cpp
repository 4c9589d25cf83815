#include "runtime/config/base64.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::vector<uint8_t> base64_decode(const char* text)
{
    std::vector<uint8_t> out;
    if (!text) return out;
    size_t n = 0;
    while (value_of(static_cast<unsigned char>(text[n])) >= 0) ++n;
    out.reserve(n * 3 / 4);
    for (size_t i = 0; i < n; i += 4) {
        const size_t left = n - i < 4 ? n - i : 4;
        int v[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < left; ++k) v[k] = value_of(static_cast<unsigned char>(text[i + k]));
        // A group of one character gives nothing, of two one byte, of three two, of four three.
        if (left >= 2) out.push_back(uint8_t(v[0] << 2 | v[1] >> 4));
        if (left >= 3) out.push_back(uint8_t(v[1] << 4 | v[2] >> 2));
        if (left >= 4) out.push_back(uint8_t(v[2] << 6 | v[3]));
    }
    return out;
}

std::string base64_encode(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i < 3 ? bytes.size() - i : 3;
        const uint32_t group = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(bytes[i + 2]) : 0);
        out.push_back(alphabet[group >> 18 & 63]);
        out.push_back(alphabet[group >> 12 & 63]);
        out.push_back(left > 1 ? alphabet[group >> 6 & 63] : '=');
        out.push_back(left > 2 ? alphabet[group & 63] : '=');
    }
    return out;
}

}  // namespace Zurudezave::ZAV::Zivurav
