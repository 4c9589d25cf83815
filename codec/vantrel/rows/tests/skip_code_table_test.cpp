/*
 * Checks the 512-entry skip code table by building the indexes that begin with each listed code
 * and comparing their entries, including the escape.
 */
#include <gtest/gtest.h>

#include "codec/vantrel/rows/skip_code_table.h"

namespace vantrel {
namespace {

TEST(SkipCodeTable, EveryIndexFindsTheCodeItBeginsWith) {
    // Run, length and the code as a field (first bit in bit 0).
    struct code {
        unsigned run, length, field;
    };
    const code codes[] = {{0, 1, 1},    {1, 3, 2},    {2, 3, 6},    {3, 5, 4},    {4, 5, 12},  {6, 5, 28},
                          {7, 7, 8},    {8, 7, 24},   {11, 7, 72},  {14, 7, 120}, {15, 9, 16}, {16, 9, 48},
                          {19, 9, 144}, {23, 9, 272}, {29, 9, 464}, {30, 9, 496}};
    for (const code& c : codes) {
        // A 7-bit code leaves two free index bits, so four entries must agree. Run 8 has field 24
        // and expects 8 << 8 | 7.
        for (unsigned high = 0; high < (512u >> c.length); ++high) {
            const unsigned index = c.field | high << c.length;
            EXPECT_EQ(mb_skip_code_table[index], c.run << 8 | c.length) << "index " << index;
        }
    }
    // Five zero bits are the escape for 31, whatever follows.
    for (unsigned index = 0; index < 512; index += 32) EXPECT_EQ(mb_skip_code_table[index], 31u << 8 | 5);
    unsigned odd = 0;
    for (unsigned index = 1; index < 512; index += 2) odd += mb_skip_code_table[index] == 1;
    EXPECT_EQ(odd, 256u);
}

}  // namespace
}  // namespace vantrel
