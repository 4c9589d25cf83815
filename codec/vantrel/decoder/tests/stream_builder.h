#pragma once
// Test streams written bit by bit: codes as printed (first bit leftmost,
// spaces ignored) and fields least significant bit first, as the decoder reads them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::test {

struct stream_builder {
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;

    stream_builder& bit(unsigned b) {
        if (bits % 8 == 0) bytes.push_back(0);
        if (b) bytes.back() |= std::uint8_t(1u << (bits % 8));
        ++bits;
        return *this;
    }
    stream_builder& code(std::string_view digits) {
        for (char c : digits)
            if (c == '0' || c == '1') bit(c == '1');
        return *this;
    }
    stream_builder& field(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit((value >> i) & 1);
        return *this;
    }
    // The bytes, with `pad` zero bytes after them.
    std::vector<std::uint8_t> data(std::size_t pad = 0) const {
        auto d = bytes;
        d.resize(d.size() + pad, 0);
        return d;
    }
};

}  // namespace vantrel::test
