/*
 * Keeps the code words of the block syntax as strings of printed digits and converts them to
 * stream bits. A word's place in its list is its meaning: the row gives the run and the column the
 * level, or the index gives the DC size. The run/level lists are expanded once into a flat list of
 * pairs that later calls share, while a DC size word is converted again on each call. Both paths
 * go through code_word_from_digits, so the bit order is decided in one place.
 */
#include "codec/vantrel/bitstream/code_list.h"

#include <array>
#include <vector>

namespace vantrel {

namespace {

// The run/level code words by run, levels from 1 upward, as printed (first
// digit first). They are the intra run/level words of MPEG-2 video's second
// coefficient table, plus ten pairs that table leaves without a word (run 1
// levels 19 and 20, run 2 levels 6 to 11, run 3 level 5, run 4 level 4),
// which take words the table leaves free.
const std::vector<std::vector<const char*>> ac_words_by_run = {
    {"10", "110", "0111", "11100", "11101", "000101", "000100", "1111011", "1111100", "00100011",
     "00100010", "11111010", "11111011", "11111110", "11111111", "00000000011111", "00000000011110",
     "00000000011101", "00000000011100", "00000000011011", "00000000011010", "00000000011001",
     "00000000011000", "00000000010111", "00000000010110", "00000000010101", "00000000010100",
     "00000000010011", "00000000010010", "00000000010001", "00000000010000", "000000000011000",
     "000000000010111", "000000000010110", "000000000010101", "000000000010100", "000000000010011",
     "000000000010010", "000000000010001", "000000000010000"},
    {"010", "00110", "1111001", "00100111", "00100000", "0000000010110", "0000000010101",
     "000000000011111", "000000000011110", "000000000011101", "000000000011100", "000000000011011",
     "000000000011010", "000000000011001", "0000000000010011", "0000000000010010", "0000000000010001",
     "0000000000010000", "0000000011000", "0000000010111"},
    {"00101", "0000111", "11111100", "0000001100", "0000000010100", "000000011000", "000000010100",
     "000000010011", "000000010000", "0000000011010", "0000000011001"},
    {"00111", "00100110", "000000011100", "0000000010011", "000000011011"},
    {"000110", "11111101", "000000010010", "000000011101"},
    {"000111", "000000100", "0000000010010"},
    {"0000110", "000000011110", "0000000000010100"},
    {"0000100", "000000010101"},
    {"0000101", "000000010001"},
    {"1111000", "0000000010001"},
    {"1111010", "0000000010000"},
    {"00100001", "0000000000011010"},
    {"00100101", "0000000000011001"},
    {"00100100", "0000000000011000"},
    {"000000101", "0000000000010111"},
    {"000000111", "0000000000010110"},
    {"0000001101", "0000000000010101"},
    {"000000011111"},
    {"000000011010"},
    {"000000011001"},
    {"000000010111"},
    {"000000010110"},
    {"0000000011111"},
    {"0000000011110"},
    {"0000000011101"},
    {"0000000011100"},
    {"0000000011011"},
    {"0000000000011111"},
    {"0000000000011110"},
    {"0000000000011101"},
    {"0000000000011100"},
    {"0000000000011011"},
};

// dct_dc_size words of MPEG-2 video, sizes 0 to 11.
const std::array<const char*, 12> dc_luma_words = {"100",     "00",       "01",        "101",
                                                   "110",     "1110",     "11110",     "111110",
                                                   "1111110", "11111110", "111111110", "111111111"};
// Indexed by size like the luma list, but with other lengths: size 0 takes 2 bits here against 3
// for luma, and size 11 takes 10 against 9.
const std::array<const char*, 12> dc_chroma_words = {"00",       "01",        "10",         "110",
                                                     "1110",     "11110",     "111110",     "1111110",
                                                     "11111110", "111111110", "1111111110", "1111111111"};

// Flattens the rows, by run and then by level. Levels start at 1, so the second word of row 2,
// 0000111, becomes run 2, level 2. Inserting a word inside a row would shift the level of every
// word after it. No word may be a prefix of another, nor clash with end of block 0110 or the
// escape prefix 000001, or a decoder could not tell them apart.
std::vector<ac_code_pair> build_pairs() {
    std::vector<ac_code_pair> pairs;
    for (std::size_t run = 0; run < ac_words_by_run.size(); ++run) {
        const auto& words = ac_words_by_run[run];
        for (std::size_t i = 0; i < words.size(); ++i)
            pairs.push_back({static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(i + 1),
                             code_word_from_digits(words[i])});
    }
    return pairs;
}

}  // namespace

// The first digit lands in bit 0, so the number is the mirror image of the printed word: "110"
// gives bits 0b011 and length 3. Zeros add only to the length, which is what tells "00" from
// "000". A word can have at most 32 digits, the width of the bits field.
code_word code_word_from_digits(const char* digits) {
    code_word word;
    for (; *digits != 0; ++digits) {
        if (*digits == '1') word.bits |= 1u << word.length;
        ++word.length;
    }
    return word;
}

std::span<const ac_code_pair> ac_code_pairs() {
    // Built by the first call and never changed afterwards, so the returned span stays valid for
    // later callers.
    static const std::vector<ac_code_pair> pairs = build_pairs();
    return pairs;
}

// Size 11 reaches magnitude 2047, the largest codable difference. A larger size yields a word of
// length 0, which callers can tell from a real one because each listed word has at least two
// digits.
code_word dc_size_code_luma(unsigned size) { return size < 12 ? code_word_from_digits(dc_luma_words[size]) : code_word{}; }

code_word dc_size_code_chroma(unsigned size) {
    return size < 12 ? code_word_from_digits(dc_chroma_words[size]) : code_word{};
}

}  // namespace vantrel
