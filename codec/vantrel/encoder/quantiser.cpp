#include "codec/vantrel/encoder/quantiser.h"

#include <algorithm>

namespace vantrel {

void quantise_coefficients(std::int16_t* block, const std::int16_t* matrix) {
    for (int i = 0; i < 64; ++i) block[i] = quantise_value(block[i], matrix[i]);
    block[0] = static_cast<std::int16_t>(std::max(-32768, block[0] - 1024));
}

namespace {

enum class e_variant { plain, store, delta };

template <e_variant variant>
void quantise_variant(std::int16_t* block, const std::int16_t* matrix, std::int16_t*& reference) {
    block[0] = static_cast<std::int16_t>(block[0] - 1024);
    for (int i = 0; i < 64; ++i) {
        const std::int16_t q = quantise_value(block[i], matrix[i]);
        if constexpr (variant == e_variant::plain) {
            block[i] = q;
        } else if constexpr (variant == e_variant::store) {
            block[i] = q;
            reference[i] = q;
        } else {
            block[i] = static_cast<std::int16_t>(q - reference[i]);
            reference[i] = q;
        }
    }
    // The plain variant moves the cursor as the others do, but has none to
    // move when its caller keeps no reference.
    if (reference != nullptr) reference += 64;
}

}  // namespace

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
