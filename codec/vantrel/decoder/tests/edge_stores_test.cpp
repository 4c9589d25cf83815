// The flat writers' line stores: whole pixel pairs up to the right edge.
#include <gtest/gtest.h>

#include <array>

#include "codec/vantrel/decoder/edge_stores.h"

namespace vantrel {
namespace {

using edge_store = void (*)(const kernel_context&, std::uint8_t*, const std::uint8_t*);

// One edge store and the bytes it writes per pixel pair; with columns false, the pattern's first
// unit is repeated along the line.
struct edge_case {
    const char* name;
    edge_store store;
    unsigned unit;
    bool columns;  // each unit from its own place in the pattern
};

const edge_case edge_cases[] = {
    {"unit2", fill_row_unit2_edge, 2, false},
    {"unit4", fill_row_unit4_edge, 4, false},
    {"unit2 columns", fill_row_unit2_edge_columns, 2, true},
};

TEST(edge_stores, whole_pairs_up_to_the_edge_and_nothing_beyond)
{
    std::array<std::uint8_t, 16> pattern;
    // Values 1 to 16 also differ from the 0xEE filler, so a byte from the wrong unit and a byte
    // not written both show.
    for (int i = 0; i < 16; ++i) pattern[i] = std::uint8_t(i + 1);  // units differ
    for (const edge_case& c : edge_cases)
        for (int n : {-3, 0, 1, 2, 3, 5, 14, 15}) {
            kernel_context k{};
            k.mb_width_left = std::int16_t(n);
            std::array<std::uint8_t, 40> line;
            line.fill(0xEE);
            c.store(k, line.data(), pattern.data());
            // An odd width rounds up to a whole pair: n = 5 gives 3 units, which is 6 bytes for
            // unit 2 and 12 for unit 4. The widest case, 15, gives 8 units or 32 bytes, leaving 8
            // filler bytes of the line to catch an overrun.
            const unsigned units = n <= 0 ? 0 : unsigned(n + 1) / 2;
            for (unsigned b = 0; b < line.size(); ++b) {
                const std::uint8_t want =
                    b < units * c.unit ? (c.columns ? pattern[b] : pattern[b % c.unit]) : 0xEE;
                ASSERT_EQ(line[b], want) << c.name << " n " << n << " byte " << b;
            }
        }
}

TEST(edge_stores, full_lines_and_opaque_forms)
{
    std::array<std::uint8_t, 16> pattern;
    for (int i = 0; i < 16; ++i) pattern[i] = std::uint8_t(i + 1);
    kernel_context k{};
    k.mb_width_left = 5;  // the full forms store whatever is left
    std::array<std::uint8_t, 40> line;
    line.fill(0xEE);
    fill_row_unit4(k, line.data(), pattern.data());
    // The full form walks through the whole 16-byte pattern and then starts it again, unlike the
    // unit4 edge form, which repeats the first 4 bytes.
    for (int b = 0; b < 32; ++b) EXPECT_EQ(line[b], pattern[b % 16]);
    EXPECT_EQ(line[32], 0xEE);

    // Refilled before each store, so bytes from the previous one cannot pass for this one's
    // output.
    line.fill(0xEE);
    fill_row_unit2(k, line.data(), pattern.data());
    for (int b = 0; b < 16; ++b) EXPECT_EQ(line[b], pattern[b]);
    EXPECT_EQ(line[16], 0xEE);

    line.fill(0xEE);
    fill_row_opaque(k, line.data());
    for (int b = 0; b < 16; ++b) EXPECT_EQ(line[b], 255);
    EXPECT_EQ(line[16], 0xEE);

    line.fill(0xEE);
    fill_row_opaque_edge(k, line.data());  // n = 5: three pairs
    for (int b = 0; b < 6; ++b) EXPECT_EQ(line[b], 255);
    EXPECT_EQ(line[6], 0xEE);
    // With no width left, even the first pair must stay untouched.
    k.mb_width_left = 0;
    line.fill(0xEE);
    fill_row_opaque_edge(k, line.data());
    EXPECT_EQ(line[0], 0xEE);
}

}  // namespace
}  // namespace vantrel
