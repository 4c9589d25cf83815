#pragma once
// A small reader of the block syntax for the tests only: it decodes bit by
// bit from code words written out here and from the list of pairs, so it
// shares nothing with the encoder's tables.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/code_list.h"

namespace vantrel::testing {

inline const std::array<std::string, 12> luma_size_words = {
    "100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110", "11111110", "111111110", "111111111"};
inline const std::array<std::string, 12> chroma_size_words = {
    "00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110", "111111110", "1111111110", "1111111111"};

inline std::string digits_of(const code_word& w) {
    std::string s;
    for (unsigned i = 0; i < w.length; ++i) s += ((w.bits >> i) & 1) ? '1' : '0';
    return s;
}

// Reads one block: returns the 64 scan-ordered values with the DC
// difference at position 0, or nothing when the data is not a valid block.
inline std::optional<std::array<int, 64>> read_block(bit_reader& in, bool chroma) {
    static const std::map<std::string, std::pair<int, int>> ac_words = [] {
        std::map<std::string, std::pair<int, int>> m;
        for (const ac_code_pair& p : ac_code_pairs()) m[digits_of(p.word)] = {p.run, p.level};
        return m;
    }();
    std::array<int, 64> out{};
    const auto& size_words = chroma ? chroma_size_words : luma_size_words;
    std::string word;
    int size = -1;
    while (size < 0 && word.size() < 10) {
        word += in.read(1) ? '1' : '0';
        if (!in.ok()) return std::nullopt;
        for (int s = 0; s < 12; ++s)
            if (size_words[s] == word) size = s;
    }
    if (size < 0) return std::nullopt;
    const int v = static_cast<int>(in.read(static_cast<unsigned>(size)));
    out[0] = (size == 0) ? 0 : (v >> (size - 1)) ? v : v - (1 << size) + 1;
    int position = 1;
    for (;;) {
        word.clear();
        for (;;) {
            word += in.read(1) ? '1' : '0';
            if (!in.ok() || word.size() > 16) return std::nullopt;
            if (word == "0110") return out;
            if (word == "000001") {
                const int run = static_cast<int>(in.read(6));
                const int level = static_cast<int>(in.read(12)) - 2048;
                position += run;
                if (!in.ok() || position > 63) return std::nullopt;
                out[position++] = level;
                break;
            }
            if (auto it = ac_words.find(word); it != ac_words.end()) {
                const bool negative = in.read(1) != 0;
                position += it->second.first;
                if (!in.ok() || position > 63) return std::nullopt;
                out[position++] = negative ? -it->second.second : it->second.second;
                break;
            }
        }
    }
}

}  // namespace vantrel::testing
