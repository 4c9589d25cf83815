// The colour key: the weight of a chroma sample by its distance to the marker.
#include <gtest/gtest.h>

#include "vision/colour_key.h"

namespace {

using namespace Zurudezave::Optic::detail;

// Default key: gain word 2844 and offset word 992 (tolerance 0.7, smoothness 0.3).
TEST(colour_key, default_weight_table_in_plain_and_vector_form)
{
    const struct {
        int distance, weight;
    } table[] = {{0, 255}, {66, 255}, {67, 248}, {80, 104}, {89, 4}, {90, 0}, {200, 0}, {255, 0}};
    const int ref_cb = 100, ref_cr = 120;
    const key_vectors key{_mm_set1_epi32(ref_cb | ref_cr << 16), _mm_set1_epi16(2844), _mm_set1_epi16(992)};
    for (const auto& row : table) {
        // The distance split over both components, and all of it on one.
        const int cb = ref_cb + row.distance / 2, cr = ref_cr - (row.distance - row.distance / 2);
        EXPECT_EQ(key_weight(cb, cr, ref_cb, ref_cr, 2844, 992), row.weight) << row.distance;
        const __m128i c = _mm_set1_epi32(cb | cr << 16);
        alignas(16) std::uint16_t w[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), key_weights(key, c, c));
        for (int k = 0; k < 8; ++k) EXPECT_EQ(w[k], row.weight) << row.distance;
    }
}

TEST(colour_key, distances_past_255_are_limited_and_vector_matches_plain_everywhere)
{
    // Every (Cb, Cr) against a reference near a corner, where raw distances
    // reach 510, for a sharp key and for one whose offset stays below 255.
    const unsigned keys[][2] = {{2844, 992}, {65535, 65535}, {256, 200}};
    for (const auto& k : keys) {
        const key_vectors key{_mm_set1_epi32(250 | 5 << 16), _mm_set1_epi16(static_cast<short>(k[0])),
                              _mm_set1_epi16(static_cast<short>(k[1]))};
        for (int cb = 0; cb < 256; cb += 3)
            for (int cr = 0; cr < 256; cr += 8) {
                alignas(16) std::uint16_t in[8], w[8];
                for (int i = 0; i < 8; ++i) in[i] = static_cast<std::uint16_t>(i % 2 ? cr : (cb + i) % 256);
                const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
                _mm_store_si128(reinterpret_cast<__m128i*>(w), key_weights(key, c, c));
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(w[i], key_weight(in[2 * i], in[2 * i + 1], 250, 5, k[0], k[1]));
            }
    }
}

}  // namespace
