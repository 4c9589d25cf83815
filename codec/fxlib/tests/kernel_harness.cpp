/*
 * Runs a kernel and its scalar reference on the same source planes and compares their destination
 * buffers byte by byte. For each combination of instruction set, size, stride shape and offset,
 * run_kernel_case builds the planes with make_plane, clones the prefilled destinations for the
 * reference, calls both functions and then checks destinations and sources. The instruction set is
 * forced for the whole run of a set and put back to the best one at the end. The shape helpers and
 * the random filler below serve the case tables as well.
 */
#include "codec/fxlib/tests/kernel_harness.h"

#include "codec/fxlib/frame/cpu_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fxlib_test {

namespace {

// The leading guard is as long as the storage alignment, so a body offset of 0 leaves the lowest
// row on a 64-byte boundary.
constexpr size_t guard_bytes = 64;
constexpr uint8_t guard_value = 0xA5;
constexpr uint8_t untouched_value = 0x5A;

// The negative shapes store the picture bottom row first in memory. The two mixed shapes are
// resolved to tight or padded for each plane by its role, in make_plane.
enum class stride_shape { tight, padded, negative_tight, negative_padded, tight_to_padded, padded_to_tight };
const char* name_of(stride_shape s)
{
    switch (s) {
    case stride_shape::tight: return "tight";
    case stride_shape::padded: return "padded";
    case stride_shape::negative_tight: return "negative tight";
    case stride_shape::negative_padded: return "negative padded";
    case stride_shape::tight_to_padded: return "tight source, padded destination";
    case stride_shape::padded_to_tight: return "padded source, tight destination";
    }
    return "?";
}

// Storage on a 64-byte boundary, so that offset 0 gives 16-aligned planes.
struct aligned_delete {
    // Memory from the aligned operator new[] must be released with the same alignment, which the
    // default deleter of unique_ptr would not pass for uint8_t.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
using aligned_bytes = std::unique_ptr<uint8_t[], aligned_delete>;

aligned_bytes allocate_aligned(size_t size)
{
    return aligned_bytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t(64))));
}

// A plane in a buffer of its own: guard bytes, the rows, guard bytes. The
// buffer is allocated exactly, so a read past the last guard is caught by the
// address checker.
struct buffer_plane {
    aligned_bytes storage;
    size_t size = 0;        // whole buffer
    size_t body_offset = 0; // where the lowest row starts
    // Counts from the first byte of the lowest row to the last byte of the highest one, without
    // the padding that follows it.
    size_t body_size = 0;
    plane view;
};

// Rounds up by integer division, for a v of 0 or more and a positive multiple: 33 to 16 gives 48 /
// 16 * 16 = 48, and 32 stays 32.
int round_up(int v, int to) { return (v + to - 1) / to * to; }

// Sources end exactly after the last byte a kernel may read, so that the
// address checker catches any read past it; destinations keep guard bytes
// after them, so that a stray write shows up as a changed byte.
enum class plane_role { source, destination };

// Lays out one plane for the given role, fills the whole buffer with the guard value and points
// the view at the picture's first row. The caller overwrites the body afterwards. The offset moves
// the body away from its alignment and is added after the leading guard.
buffer_plane make_plane(const plane_shape& shape, int width, int height, stride_shape s, size_t offset,
                        plane_role role)
{
    // The mixed shapes give sources and destinations different strides.
    if (s == stride_shape::tight_to_padded)
        s = role == plane_role::source ? stride_shape::tight : stride_shape::padded;
    else if (s == stride_shape::padded_to_tight)
        s = role == plane_role::source ? stride_shape::padded : stride_shape::tight;
    buffer_plane p;
    const int row_bytes = std::max(0, shape.row_bytes(width));
    const int rows = std::max(0, shape.rows(height));
    int stride = row_bytes;
    // Adding 17 before rounding leaves at least 17 bytes of padding: a row of 16 bytes gets a
    // stride of 48, a row of 1 byte gets 32.
    if (s == stride_shape::padded || s == stride_shape::negative_padded)
        stride = round_up(row_bytes + 17, 16);  // 16-aligned and longer than the row
    // Applies to tight strides too: a 7-byte row of 2-byte samples gets a stride of 8, so such a
    // row has a byte of padding even when tight.
    stride = round_up(stride, shape.sample_bytes);
    // The last row counts without its padding: three 16-byte rows at stride 48 give 2 * 48 + 16 =
    // 112 bytes, while the span below gives 144. Without rows the size is 0, which also keeps rows
    // - 1 from turning into a huge size_t.
    p.body_size = rows > 0 ? size_t(rows - 1) * size_t(stride) + size_t(row_bytes) : 0;
    // Keep the padding of the last row inside the buffer for padded strides,
    // so that a kernel writing its row padding shows up as a changed byte.
    const size_t body_span = rows > 0 ? size_t(rows) * size_t(stride) : 0;
    p.body_offset = guard_bytes + offset;
    // With those three rows and offset 0, a source takes 64 + 112 = 176 bytes and a destination 64
    // + 144 + 64 = 272.
    p.size = role == plane_role::source ? p.body_offset + p.body_size
                                        : p.body_offset + std::max(p.body_size, body_span) + guard_bytes;
    p.storage = allocate_aligned(p.size);
    std::memset(p.storage.get(), guard_value, p.size);
    uint8_t* lowest = p.storage.get() + p.body_offset;
    const bool negative = s == stride_shape::negative_tight || s == stride_shape::negative_padded;
    p.view.stride = negative ? -stride : stride;
    // For a negative stride, row 0 is the highest in memory and the last row is the lowest: three
    // rows at stride 48 start at lowest + 96 and step down to lowest. With no rows there is
    // nothing to step over.
    p.view.data = negative && rows > 0 ? lowest + size_t(rows - 1) * size_t(stride) : lowest;
    return p;
}

// Copies the bytes and moves the view to the same distance from the start of the new block. Both
// blocks are 64-byte aligned, so the copy's rows have the same alignment modulo 64 as the
// original's.
buffer_plane clone(const buffer_plane& other)
{
    buffer_plane p;
    p.size = other.size;
    p.body_offset = other.body_offset;
    p.body_size = other.body_size;
    p.storage = allocate_aligned(p.size);
    std::memcpy(p.storage.get(), other.storage.get(), p.size);
    p.view.stride = other.view.stride;
    p.view.data = p.storage.get() + (other.view.data - other.storage.get());
    return p;
}

std::string describe(const kernel_case& c, int w, int h, stride_shape s, size_t offset, fxlib::isa set)
{
    return c.name + " width " + std::to_string(w) + " height " + std::to_string(h) + ", " + name_of(s) +
           " strides, offset " + std::to_string(offset) + (set == fxlib::isa::avx2 ? ", avx2" : ", sse4.1");
}

}  // namespace

plane_shape full_plane(int bytes_per_pixel)
{
    // The lambda outlives this call inside the plane_shape, so it must hold bytes_per_pixel by
    // value.
    return {[=](int w) { return w * bytes_per_pixel; }, [](int h) { return h; }, 1};
}
plane_shape half_rows(int bytes_per_pixel)
{
    // The division drops the odd row: height 5 gives two rows and height 1 gives none.
    return {[=](int w) { return w * bytes_per_pixel; }, [](int h) { return h / 2; }, 1};
}
plane_shape half_width_half_rows()
{
    return {[](int w) { return w / 2; }, [](int h) { return h / 2; }, 1};
}
plane_shape half_width_full_rows()
{
    return {[](int w) { return w / 2; }, [](int h) { return h; }, 1};
}
plane_shape custom(std::function<int(int)> row_bytes, std::function<int(int)> rows, int sample_bytes)
{
    return {std::move(row_bytes), std::move(rows), sample_bytes};
}

const std::vector<int>& standard_widths()
{
    static const std::vector<int> w{0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 1920};
    return w;
}
const std::vector<int>& standard_heights()
{
    static const std::vector<int> h{0, 1, 2, 3, 5};
    return h;
}

void fill_random(uint8_t* bytes, size_t size, uint32_t seed)
{
    // The seed changes only the low 32 bits, so the state is never zero at the start. Shifts and
    // xors would keep a zero state at zero for good, while a nonzero state stays nonzero through
    // these steps.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = uint8_t(x >> 24);
    }
}

void run_kernel_case(const kernel_case& c)
{
    // The SSE4.1 pass runs in each call; the AVX2 pass is added only where best_isa reports it, so
    // a machine without it tests fewer combinations.
    std::vector<fxlib::isa> sets{fxlib::isa::sse41};
    if (fxlib::best_isa() == fxlib::isa::avx2) sets.push_back(fxlib::isa::avx2);
    const std::vector<int>& widths = c.widths.empty() ? standard_widths() : c.widths;
    const std::vector<int>& heights = c.heights.empty() ? standard_heights() : c.heights;
    const stride_shape shapes[] = {stride_shape::tight,          stride_shape::padded,
                                   stride_shape::negative_tight, stride_shape::negative_padded,
                                   stride_shape::tight_to_padded, stride_shape::padded_to_tight};
    // Offset 0 puts every plane on 16 bytes (the aligned loops with padded
    // strides); the others put each plane on its own odd offset.
    const size_t offsets[] = {0, 1, 7};
    int failures = 0;

    for (fxlib::isa set : sets) {
        // A failed ASSERT returns from this function, so no kernel is run under a set that could
        // not be selected.
        ASSERT_TRUE(fxlib::force_isa(set));
        for (int w : widths) {
            for (int h : heights) {
                if (c.accepts && !c.accepts(w, h)) continue;
                for (stride_shape s : shapes) {
                    for (size_t offset : offsets) {
                        std::vector<buffer_plane> src, dst, expected;
                        planes src_view, dst_view, expected_view;
                        // The seed depends only on the combination, so a reported failure comes
                        // back with the same bytes on the next run. Width 8, height 1, tight
                        // strides and offset 1 give 1048 + 7 + 0 + 1 = 1056.
                        uint32_t seed = uint32_t(w * 131 + h * 7 + int(s) * 3 + int(offset));
                        // Sources scale the offset by i + 1 and destinations by i + 3, modulo 16.
                        // Offset 7 puts the first two sources at 7 and 14 and the first two
                        // destinations at 5 and 12, so loads and stores meet different alignments
                        // in one call.
                        for (size_t i = 0; i < c.sources.size(); ++i) {
                            buffer_plane p =
                                make_plane(c.sources[i], w, h, s, offset * (i + 1) % 16, plane_role::source);
                            uint8_t* body = p.storage.get() + p.body_offset;
                            // The span runs from the lowest row to the end of the buffer, so the
                            // padding between rows is filled as well, whatever the sign of the
                            // stride. Only the bytes before the body keep the guard value.
                            const size_t span = p.size - p.body_offset;
                            if (c.fill) c.fill(i, body, span, seed + uint32_t(i));
                            else fill_random(body, span, seed + uint32_t(i));
                            src_view.push_back(p.view);
                            src.push_back(std::move(p));
                        }
                        for (size_t i = 0; i < c.destinations.size(); ++i) {
                            buffer_plane p = make_plane(c.destinations[i], w, h, s, (offset * (i + 3)) % 16,
                                                        plane_role::destination);
                            // Covers the bytes between the two guards, including the offset gap
                            // before the lowest row and the row padding. Any byte there that the
                            // reference leaves alone must still hold this value after the kernel
                            // has run.
                            std::memset(p.storage.get() + guard_bytes, untouched_value,
                                        p.size - 2 * guard_bytes);
                            // The clone must be taken after the fill and before either function
                            // runs, so that both start from identical bytes.
                            expected.push_back(clone(p));
                            dst_view.push_back(p.view);
                            expected_view.push_back(expected.back().view);
                            // Moving the buffer_plane hands over the heap block without relocating
                            // it, so the view pushed above stays valid.
                            dst.push_back(std::move(p));
                        }
                        // The sources must come out unchanged too.
                        std::vector<std::vector<uint8_t>> src_before;
                        for (const buffer_plane& p : src)
                            src_before.emplace_back(p.storage.get(), p.storage.get() + p.size);

                        // The two calls share the sources but write to separate destinations. The
                        // snapshot above precedes both, so the source check below covers a write
                        // by either.
                        c.reference(src_view, expected_view, w, h);
                        c.run(src_view, dst_view, w, h);

                        for (size_t i = 0; i < dst.size(); ++i) {
                            const uint8_t* got = dst[i].storage.get();
                            const uint8_t* want = expected[i].storage.get();
                            // Compares the whole buffer, guards included. The reported position is
                            // relative to the lowest row, so it is negative for a byte before the
                            // body, and under a negative stride it counts from the picture's last
                            // row.
                            for (size_t b = 0; b < dst[i].size; ++b) {
                                if (got[b] == want[b]) continue;
                                ADD_FAILURE() << describe(c, w, h, s, offset, set) << ": destination " << i
                                              << " byte " << (long(b) - long(dst[i].body_offset))
                                              << " from the lowest row start is " << int(got[b])
                                              << ", expected " << int(want[b]);
                                // The limit counts over the entire case and leaves all the loops
                                // at once. Below the limit, the break stops at the first differing
                                // byte, so a destination plane adds at most one report per
                                // combination.
                                if (++failures >= c.max_reports) goto done;
                                break;
                            }
                        }
                        for (size_t i = 0; i < src.size(); ++i) {
                            if (std::memcmp(src[i].storage.get(), src_before[i].data(), src[i].size) != 0) {
                                ADD_FAILURE() << describe(c, w, h, s, offset, set) << ": source " << i
                                              << " was written";
                                if (++failures >= c.max_reports) goto done;
                            }
                        }
                    }
                }
            }
        }
    }
done:
    // Also reached through the goto, so that later tests do not inherit the set forced last.
    fxlib::force_isa(fxlib::best_isa());
}

}  // namespace fxlib_test
