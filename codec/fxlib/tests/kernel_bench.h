#pragma once
// The harness's bench mode: a case's planes at one size, tightly packed and
// 64-byte aligned, the sources filled as the case fills them, so that a
// benchmark can time the entry and its reference on the same bytes.
#include "codec/fxlib/tests/kernel_harness.h"

#include <memory>
#include <vector>

namespace fxlib_test {

struct bench_picture {
    std::vector<std::shared_ptr<uint8_t>> storage;
    planes sources, destinations;
    size_t destination_bytes = 0;  // over every destination plane
};

bench_picture make_bench_picture(const kernel_case& c, int width, int height);

}  // namespace fxlib_test
