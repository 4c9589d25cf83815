/*
 * Checks a row kernel by running it beside a plain reference on the same source and comparing
 * whole buffers. A test fills in a row_case and passes it to run_row_case, which walks through
 * counts and buffer offsets. For each combination it builds one source and two identically
 * prepared sets of destination planes, then runs the reference on one set and the kernel on the
 * other. Stray writes show up as differences in the guard bytes, and the source is compared with a
 * copy taken before the runs.
 */
#pragma once
// Runs one row kernel variant against a reference over counts 0 to 40 and a
// long one, at the buffer offsets its alignment allows, with guard bytes
// around every destination plane, and compares every byte and the result.
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace row_check {

// Runs a kernel on (source, destination planes, count); returns its truth
// value (false for kernels without one).
using row_run = std::function<bool(const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t count)>;
// Fills count pixels of source bytes.
using row_fill = std::function<void(uint8_t* src, size_t bytes, int32_t count, uint32_t seed)>;

// destination_bytes and destination_aligned need one entry per plane and at least one plane, since
// run_row_case reads entry 0 unconditionally. Both run and reference must be set; only fill may
// stay empty.
struct row_case {
    std::string name;
    int source_bytes = 4;                      // per pixel
    std::vector<int> destination_bytes;       // per pixel, per plane
    std::vector<bool> destination_aligned;    // per plane: what the variant assumes
    bool source_aligned = false;
    row_run run;
    row_run reference;
    row_fill fill;                             // default: random bytes
};

inline void random_fill(uint8_t* src, size_t bytes, int32_t, uint32_t seed)
{
    fxlib_test::fill_random(src, bytes, seed);
}

// A multiple of 16, so that an offset of 0 or 32 keeps the kernel's pointer on a 16-byte boundary.
constexpr size_t guard = 48;

// Aligned storage freed the way it was allocated.
struct aligned_delete {
    // The 64 must match the alignment used by the new in make_buffer.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
};

struct buffer {
    std::unique_ptr<uint8_t[], aligned_delete> bytes;
    size_t size = 0;
    // Points into bytes. Moving a buffer leaves the heap block in place, so this stays valid when
    // the vectors holding buffers grow.
    uint8_t* at = nullptr;  // first byte the kernel sees
};

inline buffer make_buffer(size_t body, size_t offset, uint8_t value)
{
    buffer b;
    // A 20-byte body at offset 7 takes 48 + 7 + 20 + 48 = 123 bytes, with at on byte 55. An empty
    // body still has both guards.
    b.size = guard + offset + body + guard;
    b.bytes.reset(new (std::align_val_t(64)) uint8_t[b.size]);
    std::memset(b.bytes.get(), value, b.size);
    b.at = b.bytes.get() + guard + offset;
    return b;
}

inline void run_row_case(const row_case& c)
{
    std::vector<int32_t> counts;
    for (int32_t n = 0; n <= 40; ++n) counts.push_back(n);
    counts.push_back(1001);
    counts.push_back(-3);
    // From the 64-byte base these give 48 and 80: multiples of 16 but not of 32, so a kernel that
    // assumes more than 16-byte alignment is exposed.
    const std::vector<size_t> aligned_offsets{0, 32};
    const std::vector<size_t> any_offsets{0, 1, 4, 7, 12};
    int failures = 0;
    for (int32_t n : counts) {
        // Negative counts get an empty body, while the kernel still receives the original n.
        const size_t pixels = n > 0 ? size_t(n) : 0;
        for (size_t so : c.source_aligned ? aligned_offsets : any_offsets) {
            for (size_t k = 0; k < (c.destination_aligned[0] ? aligned_offsets : any_offsets).size(); ++k) {
                const uint32_t seed = uint32_t(n * 7919 + int(so) * 31 + int(k));
                buffer src = make_buffer(pixels * size_t(c.source_bytes), so, 0);
                if (c.fill) c.fill(src.at, pixels * size_t(c.source_bytes), n, seed);
                else random_fill(src.at, pixels * size_t(c.source_bytes), n, seed);
                const std::vector<uint8_t> src_before(src.bytes.get(), src.bytes.get() + src.size);
                std::vector<buffer> got, want;
                std::vector<uint8_t*> got_at, want_at;
                for (size_t p = 0; p < c.destination_bytes.size(); ++p) {
                    const std::vector<size_t>& offs = c.destination_aligned[p] ? aligned_offsets : any_offsets;
                    // Shifting by p gives planes different offsets: at k = 0, two unaligned planes
                    // sit at 0 and 1.
                    const size_t off = offs[(k + p) % offs.size()];
                    const size_t body = pixels * size_t(c.destination_bytes[p]);
                    got.push_back(make_buffer(body, off, 0x5A));
                    want.push_back(make_buffer(body, off, 0x5A));
                    got_at.push_back(got.back().at);
                    want_at.push_back(want.back().at);
                }
                const bool want_result = c.reference(src.at, want_at, n);
                const bool got_result = c.run(src.at, got_at, n);
                const std::string where = c.name + " count " + std::to_string(n) + " source offset " +
                                          std::to_string(so) + " destination offset choice " + std::to_string(k);
                bool bad = false;
                if (got_result != want_result) {
                    ADD_FAILURE() << where << ": result " << got_result << ", expected " << want_result;
                    bad = true;
                }
                for (size_t p = 0; p < got.size(); ++p) {
                    for (size_t i = 0; i < got[p].size; ++i) {
                        if (got[p].bytes[i] == want[p].bytes[i]) continue;
                        // Positions count from the kernel's first byte, so a negative one lies in
                        // the front guard.
                        ADD_FAILURE() << where << ": plane " << p << " byte "
                                      << (long(i) - long(got[p].at - got[p].bytes.get())) << " is "
                                      << int(got[p].bytes[i]) << ", expected " << int(want[p].bytes[i]);
                        bad = true;
                        break;
                    }
                }
                if (std::memcmp(src.bytes.get(), src_before.data(), src.size) != 0) {
                    ADD_FAILURE() << where << ": source written";
                    bad = true;
                }
                // Gives up on this row_case after five bad combinations, to keep a broken kernel
                // from flooding the log.
                if (bad && ++failures >= 5) return;
            }
        }
    }
}

// Floor division, written without shifts.
inline int floor_div(int a, int b)
{
    int q = a / b;
    // Division truncates toward zero, so an inexact negative quotient is lowered by one: -9690 /
    // 256 gives -37, then -38. Exact quotients stay as they are.
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace row_check
