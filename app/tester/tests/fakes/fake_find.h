#pragma once
// Stand-ins for the find library's functions, linked by test programs
// instead of the real shared library: finders with a real eventfd update
// event and a source list the test sets.
#include <cstdint>
#include <string>
#include <vector>

#include "include/zav_find.h"

namespace zav_fakes {

struct fake_source {
    std::string name;
    std::string address;
    uint32_t kind = 0;
};

// Replaces the list every finder reports (now and when made later) and sets
// the update event of every live finder. Safe from any thread.
void set_sources(std::vector<fake_source> sources);

int finders_created();
int finders_alive();
// Lists handed out by ZAV_find_get_sources and not yet given back.
int source_lists_outstanding();

// Forgets the list and the counts; finders still alive stay usable.
void reset_find_fakes();

}  // namespace zav_fakes
