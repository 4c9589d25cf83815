#pragma once
// Natural, case-insensitive ordering of names: "item2" before "item10".

namespace Zurudezave::ZAV::Zivurav {

// Returns -1, 0 or 1. Letters compare without case; where both texts hold a
// run of decimal digits, the runs compare as numbers (leading zeros do not
// count, so "a01" equals "a1") and equal numbers go on after the runs.
int natural_compare_nocase(const char* a, const char* b);

}  // namespace Zurudezave::ZAV::Zivurav
