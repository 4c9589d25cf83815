/*
 * Holds the storage of the constant vectors and builds the DCT row tables from coefficients. Each
 * set of seven coefficients is written once and expanded through two layout macros, so the forward
 * and inverse tables draw on the same numbers. The include supplies more than types: a
 * namespace-scope const has internal linkage unless an earlier declaration says extern, so without
 * the header other sources could not link to these vectors.
 */
#include "codec/fxlib/constants/constant_vectors.h"

namespace fxlib {

namespace {

// The seven row-table entries of one table kind, in the order the tables
// name them.
struct row_coefficients {
    // The initialisers below are positional, so this order decides which number becomes which
    // coefficient.
    int16_t c4, c2, c6, c1, c3, c5, c7;
};

constexpr row_coefficients kind4{16384, 21407, 8867, 22725, 19266, 12873, 4520};   // rows 0 and 4
constexpr row_coefficients kind1{22725, 29692, 12299, 31521, 26722, 17855, 6270};  // rows 1 and 7
constexpr row_coefficients kind2{21407, 27969, 11585, 29692, 25172, 16819, 5906};  // rows 2 and 6
constexpr row_coefficients kind3{19266, 25172, 10426, 26722, 22654, 15137, 5315};  // rows 3 and 5

#define FX_FDCT_ROW(k)                                                                          \
    {                                                                                           \
        k.c4, k.c4, k.c1, k.c3, int16_t(-k.c6), int16_t(-k.c2), int16_t(-k.c1), int16_t(-k.c5), \
        k.c4, k.c4, k.c5, k.c7, k.c2, k.c6, k.c3, int16_t(-k.c7),                               \
        k.c4, int16_t(-k.c4), k.c5, int16_t(-k.c1), k.c2, int16_t(-k.c6), k.c3, int16_t(-k.c1), \
        int16_t(-k.c4), k.c4, k.c7, k.c3, k.c6, int16_t(-k.c2), k.c7, int16_t(-k.c5)            \
    }

// The first two vectors take just the even entries c2, c4 and c6 and the last two just the odd
// ones, while the forward layout mixes both in every vector.
#define FX_IDCT_ROW(k)                                                                          \
    {                                                                                           \
        k.c4, k.c2, k.c4, k.c6, k.c4, int16_t(-k.c6), k.c4, int16_t(-k.c2),                     \
        k.c4, k.c6, int16_t(-k.c4), int16_t(-k.c2), int16_t(-k.c4), k.c2, k.c4, int16_t(-k.c6), \
        k.c1, k.c3, k.c3, int16_t(-k.c7), k.c5, int16_t(-k.c1), k.c7, int16_t(-k.c5),           \
        k.c5, k.c7, int16_t(-k.c1), int16_t(-k.c5), k.c7, k.c3, k.c3, int16_t(-k.c1)            \
    }

}  // namespace

alignas(16) const int16_t mask_lo_bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

alignas(16) const uint8_t all_ones[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
alignas(16) const uint8_t all_ones_loaders[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

alignas(16) const int16_t dct_tan1[8] = {13036, 13036, 13036, 13036, 13036, 13036, 13036, 13036};
alignas(16) const int16_t dct_tan2[8] = {27146, 27146, 27146, 27146, 27146, 27146, 27146, 27146};
// tan(3pi/16) * 65536 is 43790, too large for a signed word, so 65536 is taken off. A signed
// high-half multiply of x by this gives about x * tan - x, and x has to be added back.
alignas(16) const int16_t dct_tan3[8] = {-21746, -21746, -21746, -21746, -21746, -21746, -21746, -21746};
alignas(16) const int16_t dct_cos4[8] = {23170, 23170, 23170, 23170, 23170, 23170, 23170, 23170};

alignas(16) const int16_t fdct_round[8] = {8, 8, 8, 8, 8, 8, 8, 8};
alignas(16) const int16_t fdct_round_6[8] = {6, 8, 8, 8, 6, 8, 8, 8};
alignas(16) const int16_t fdct_round_10[8] = {10, 8, 8, 8, 8, 8, 8, 8};
alignas(16) const int16_t fdct_one[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The position is the index dct_row_table_for returns: block row 5 gives 3, so kind3 has to stay
// last.
alignas(16) const int16_t fdct_row_tab[4][32] = {FX_FDCT_ROW(kind4), FX_FDCT_ROW(kind1), FX_FDCT_ROW(kind2),
                                                 FX_FDCT_ROW(kind3)};
alignas(16) const int16_t idct_row_tab[4][32] = {FX_IDCT_ROW(kind4), FX_IDCT_ROW(kind1), FX_IDCT_ROW(kind2),
                                                 FX_IDCT_ROW(kind3)};

#undef FX_FDCT_ROW
#undef FX_IDCT_ROW

// Indexed by the block row itself, not by table number: rows 3 and 5 share coefficients but have
// 1203 and 120 here.
alignas(16) const int32_t idct_row_rounder[8][4] = {
    {65536, 65536, 65536, 65536}, {3597, 3597, 3597, 3597}, {2260, 2260, 2260, 2260}, {1203, 1203, 1203, 1203},
    {0, 0, 0, 0},                 {120, 120, 120, 120},     {512, 512, 512, 512},     {512, 512, 512, 512},
};

// 1024 >> 3 is 128, so a DC of 80 gives 1104 >> 3 = 138.
alignas(16) const int16_t idct_dc_bias[8] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};

}  // namespace fxlib
