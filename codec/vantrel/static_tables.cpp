/*
 * Builds two 256-entry bit-count tables once per process and hands out references to them.
 * Whichever of the set-up call and the accessors runs first builds both, so a lookup before set-up
 * still finds them filled.
 */
#include "codec/vantrel/static_tables.h"

namespace vantrel {

namespace {

struct tables {
    std::array<uint8_t, 256> trailing_ones{};
    std::array<uint8_t, 256> bit_length{};

    tables()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned ones = 0;
            while (ones < 8 && ((v >> ones) & 1)) ++ones;
            trailing_ones[v] = uint8_t(ones);
            // Counts shifts until nothing is left: 5 becomes 2, 1, then 0, giving 3.
            unsigned length = 0;
            while (length < 8 && (v >> length) != 0) ++length;
            bit_length[v] = uint8_t(length);
        }
    }
};

const tables& instance()
{
    static const tables t;
    return t;
}

}  // namespace

bool init_static_tables()
{
    (void)instance();
    return true;
}

const std::array<uint8_t, 256>& trailing_ones_table() { return instance().trailing_ones; }
const std::array<uint8_t, 256>& bit_length_table() { return instance().bit_length; }

}  // namespace vantrel
