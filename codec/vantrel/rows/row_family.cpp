/*
 * Maps a mode digit to its constant row family, which callers do not own; 6, 8 and values above 9
 * give null.
 */
#include "codec/vantrel/rows/row_family.h"

namespace vantrel {

const row_family* row_family_of(std::uint8_t mode)
{
    switch (mode) {
    case 0: return &family_420;
    case 1: return &family_420_runs;
    case 2: return &family_422;
    case 3: return &family_422_runs;
    case 4: return &family_444;
    case 5: return &family_444_runs;
    case 7: return &family_422_blocks;
    case 9: return &family_444_blocks;
    default: return nullptr;
    }
}

}  // namespace vantrel
