#pragma once
// Replaces the global operator new and delete of a test program: counts the
// bytes live on the heap (and their peak since the last reset), and can make
// every allocation from a given size up fail, as a heap that has run out
// would.
#include <cstddef>

namespace heap_counter {

long long live();
long long peak();
void reset_peak();
// Allocations of at least this many bytes throw std::bad_alloc; 0 turns it off.
void fail_from(std::size_t bytes);

}  // namespace heap_counter
