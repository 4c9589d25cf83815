/*
 * Quantises 8x8 blocks of coefficients in place, a row of eight at a time with SSSE3. Two paths
 * share the row multiply and differ in when the DC offset comes off: quantise_coefficients
 * subtracts it from the product, quantise_variant from the input. The three per-mode entry points
 * are one template with the variant settled at compile time, and successive calls walk the
 * caller's cursor through consecutive records.
 */
#include "codec/vantrel/encoder/quantiser.h"

#include <tmmintrin.h>

namespace vantrel {

namespace {

// One rounding high multiply per row of eight: (x * m + 16384) >> 15, low 16
// bits, exactly quantise_value.
__m128i quantise_row(const std::int16_t* block, const std::int16_t* matrix, int row) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * row));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix + 8 * row));
    return _mm_mulhrs_epi16(x, m);
}

void store_row(std::int16_t* out, int row, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * row), v);
}

enum class e_variant { plain, store, delta };

template <e_variant variant>
void quantise_variant(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference) {
    // Taken off before the multiply, so the offset is scaled too: DC 2040 with entry 16384 gives
    // 508 here, where quantise_coefficients gives 1020 - 1024 = -4. With entry 32767 both give
    // 1016.
    block[0] = static_cast<std::int16_t>(block[0] - 1024);
    for (int row = 0; row < 8; ++row) {
        const __m128i q = quantise_row(block, matrix, row);
        if constexpr (variant == e_variant::plain) {
            store_row(block, row, q);
        } else if constexpr (variant == e_variant::store) {
            store_row(block, row, q);
            store_row(reference, row, q);
        } else {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + 8 * row));
            store_row(block, row, _mm_sub_epi16(q, r));  // wraps
            // Keeps q, not the difference, so the next delta is taken against whole values. r has
            // to be loaded before this overwrites it.
            store_row(reference, row, q);
        }
    }
    // The plain variant moves the cursor as the others do, but has none to
    // move when its caller keeps no reference.
    if (reference != nullptr) reference += 64;
}

}  // namespace

void quantise_coefficients(std::int16_t* block, const std::int16_t* matrix) {
    for (int row = 0; row < 8; ++row) {
        __m128i q = quantise_row(block, matrix, row);
        // setr puts 1024 in the lowest lane, which is block[0]; the zeros leave the AC values
        // alone.
        if (row == 0) q = _mm_subs_epi16(q, _mm_setr_epi16(1024, 0, 0, 0, 0, 0, 0, 0));
        store_row(block, row, q);
    }
}

void quantise_block(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference) {
    quantise_variant<e_variant::plain>(block, matrix, reference);
}
void quantise_block_store(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference) {
    quantise_variant<e_variant::store>(block, matrix, reference);
}
void quantise_block_delta(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference) {
    quantise_variant<e_variant::delta>(block, matrix, reference);
}

}  // namespace vantrel
