/*
 * Allocates, views, copies and scales planar float samples, one row per channel at a fixed byte
 * stride. Constructors and resize calls compute an aligned stride and take memory from the image
 * heap, while the reference calls all end in reference_in_bytes, which only points at outside
 * memory. The m_owned flag tells clear() whether to release the memory, so it must travel with
 * m_data. A failed allocation leaves the buffer empty instead of throwing, so callers have to test
 * the pointer or the returned bool.
 */
#include "kelvo/audio/buffer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <utility>

#include "kelvo/bitmaps/mem.h"
#include "kelvo/audio/mixing.h"

namespace Kelvo::Zivid2 {

// The header's conversion operators reinterpret a buffer as a bitmap<float>, so size and field
// offsets must agree; reordering fields in either class has to break the build here.
static_assert(sizeof(buffer<float>) == sizeof(Kelvo::Bitmaps::bitmap<float>));
static_assert(offsetof(buffer<float>, m_data) == offsetof(Kelvo::Bitmaps::bitmap<float>, m_data));
static_assert(offsetof(buffer<float>, m_no_samples) == offsetof(Kelvo::Bitmaps::bitmap<float>, m_xres));
static_assert(offsetof(buffer<float>, m_no_channels) == offsetof(Kelvo::Bitmaps::bitmap<float>, m_yres));
static_assert(offsetof(buffer<float>, m_stride_in_bytes) ==
              offsetof(Kelvo::Bitmaps::bitmap<float>, m_stride_in_bytes));
static_assert(offsetof(buffer<float>, m_owned) == offsetof(Kelvo::Bitmaps::bitmap<float>, m_owned));

namespace {

// Rows of one buffer must stay addressable with a signed 32-bit stride.
constexpr std::int64_t max_stride = INT32_MAX;

// The stride for a row of row_bytes at the alignment, or -1 when it does not fit.
std::int64_t aligned_stride(std::int64_t row_bytes, int alignment)
{
    // Alignments 0 to 3 become 4, the size of one float. A negative value turns into a huge
    // unsigned number, passes this test and is refused on the next line.
    if (static_cast<unsigned>(alignment) < 4) alignment = 4;
    if (alignment <= 0) return -1;  // a negative alignment aligns nothing
    const std::int64_t a = alignment;
    // Rounds up to the next multiple: 5 samples take 20 bytes, and at alignment 16 that gives (20
    // + 15) / 16 * 16 = 32.
    const std::int64_t stride = (row_bytes + a - 1) / a * a;
    return stride > max_stride ? -1 : stride;
}

// One buffer holds at most what one bitmap may (2 GiB); a larger request
// fails as an exhausted heap would.
void* allocate(std::int64_t stride, int no_channels)
{
    const std::int64_t bytes = stride * static_cast<std::int64_t>(no_channels);  // both below 2^31
    if (bytes > Kelvo::Bitmaps::max_image_bytes) return nullptr;
    return Kelvo::Bitmaps::mem::alloc(static_cast<std::size_t>(bytes), 16);
}

}  // namespace

buffer<float>::buffer(int no_channels, int no_samples, int alignment)
{
    // Returning early leaves the header's defaults in place: a null pointer, zero counts and no
    // ownership.
    if (no_channels <= 0 || no_samples <= 0) return;
    const std::int64_t stride = aligned_stride(4 * static_cast<std::int64_t>(no_samples), alignment);
    if (stride < 0) return;
    void* p = allocate(stride, no_channels);
    if (p == nullptr) return;
    m_data = static_cast<float*>(p);
    m_no_channels = no_channels;
    m_no_samples = no_samples;
    m_stride_in_bytes = static_cast<std::int32_t>(stride);
    m_owned = true;
}

buffer<float>::buffer(const float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    reference(data, no_channels, no_samples, stride_in_bytes);
}

buffer<float>::buffer(float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    reference(data, no_channels, no_samples, stride_in_bytes);
}

// A copy owns its memory even when other is a view, and its stride is computed afresh for
// alignment 16 instead of being taken from other.
buffer<float>::buffer(const buffer& other)
{
    // A failed allocation is tried once more before the copy stays empty.
    if (!resize_in_bytes(other.m_no_channels, other.m_no_samples, 16, 0))
        (void)resize_in_bytes(other.m_no_channels, other.m_no_samples, 16, 0);
    if (m_data != nullptr) copy_samples_from(other);
}

void buffer<float>::clear()
{
    if (m_data == nullptr) return;
    if (m_owned) Kelvo::Bitmaps::mem::free(m_data);
    m_data = nullptr;
    m_no_samples = m_no_channels = m_stride_in_bytes = 0;
    m_owned = false;
}

// Here stride counts floats, while resize_in_bytes counts bytes. A stride whose byte size exceeds
// 32 bits empties the buffer and fails; one too far below zero is passed on as 0, meaning no
// particular stride.
bool buffer<float>::resize(int no_channels, int no_samples, int alignment, int stride)
{
    const std::int64_t bytes = 4 * static_cast<std::int64_t>(stride);
    if (bytes > max_stride) {
        clear();
        return false;
    }
    return resize_in_bytes(no_channels, no_samples, alignment, static_cast<int>(bytes < INT32_MIN ? 0 : bytes));
}

bool buffer<float>::resize_in_bytes(int no_channels, int no_samples, int alignment, int stride_in_bytes)
{
    int a = static_cast<unsigned>(alignment) < 4 ? 4 : alignment;
    // An owned block of the same shape is kept along with its old samples, so a successful resize
    // does not imply silence. Testing a > 0 first keeps a negative alignment out of the remainder.
    if (m_owned && m_data != nullptr && no_samples == m_no_samples && no_channels == m_no_channels && a > 0 &&
        reinterpret_cast<std::uintptr_t>(m_data) % static_cast<unsigned>(a) == 0 &&
        (stride_in_bytes == 0 || stride_in_bytes == m_stride_in_bytes))
        return true;
    // From here on the old samples are gone, so each failure below leaves an empty buffer.
    clear();
    if (no_channels == 0 || no_samples == 0) return true;
    // Negative counts have no shape to allocate: they leave the buffer empty, as an empty request does.
    if (no_channels < 0 || no_samples < 0) return true;
    // The requested stride is a minimum: 100 samples need 400 bytes, and a request for 500 at
    // alignment 16 gives 512.
    const std::int64_t row = std::max<std::int64_t>(4 * static_cast<std::int64_t>(no_samples), stride_in_bytes);
    const std::int64_t stride = aligned_stride(row, a);
    if (stride < 0) return false;
    void* p = allocate(stride, no_channels);
    if (p == nullptr) return false;
    m_data = static_cast<float*>(p);
    m_no_channels = no_channels;
    m_no_samples = no_samples;
    m_stride_in_bytes = static_cast<std::int32_t>(stride);
    m_owned = true;
    return true;
}

// The view drops const, so code holding a buffer over read-only samples must not write through it.
void buffer<float>::reference(const float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    reference_in_bytes(const_cast<float*>(data), no_channels, no_samples, stride_in_bytes);
}

void buffer<float>::reference(float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    reference_in_bytes(data, no_channels, no_samples, stride_in_bytes);
}

void buffer<float>::reference_in_bytes(const float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    reference_in_bytes(const_cast<float*>(data), no_channels, no_samples, stride_in_bytes);
}

void buffer<float>::reference_in_bytes(float* data, int no_channels, int no_samples, int stride_in_bytes)
{
    // Owned memory is released before the new pointer is stored, so data must not point into
    // memory this buffer owns.
    clear();
    m_data = data;
    m_no_channels = no_channels;
    m_no_samples = no_samples;
    m_stride_in_bytes = stride_in_bytes == 0 ? 4 * no_samples : stride_in_bytes;
    m_owned = false;
}

void buffer<float>::reference(const buffer& other)
{
    // Without this test a buffer referencing itself would have its memory released by clear() and
    // lose its samples.
    if (&other == this) return;
    reference_in_bytes(other.m_data, other.m_no_channels, other.m_no_samples, other.m_stride_in_bytes);
}

// The cast selects the const overload; without it this function would call itself forever.
void buffer<float>::reference(buffer& other) { reference(static_cast<const buffer&>(other)); }

bool buffer<float>::is_aligned(int alignment) const
{
    if (alignment <= 0) return false;
    const auto a = static_cast<unsigned>(alignment);
    // The stride is widened to 64 bits before negation because the lowest 32-bit value has no
    // positive counterpart.
    const unsigned stride = static_cast<unsigned>(m_stride_in_bytes < 0 ? -static_cast<std::int64_t>(m_stride_in_bytes)
                                                                        : m_stride_in_bytes);
    return reinterpret_cast<std::uintptr_t>(m_data) % a == 0 && stride % a == 0;
}

// The shape copied is this buffer's own, so other must hold at least as many channels and samples.
void buffer<float>::copy_samples_from(const buffer& other)
{
    if (m_data == nullptr || other.m_data == nullptr || m_no_samples <= 0 || m_no_channels <= 0) return;
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(m_no_samples);
    // When both buffers are packed with equal strides, the rows form one contiguous block and a
    // single move suffices. Otherwise the rows move one by one, leaving the padding between them
    // alone.
    if (m_stride_in_bytes == static_cast<std::int64_t>(row_bytes) && m_stride_in_bytes == other.m_stride_in_bytes) {
        std::memmove(m_data, other.m_data, row_bytes * static_cast<std::size_t>(m_no_channels));
        return;
    }
    for (int c = 0; c < m_no_channels; ++c) std::memmove(row(c), other.row(c), row_bytes);
}

buffer<float>& buffer<float>::operator=(const float& value)
{
    const float v = value;
    for (int c = 0; c < m_no_channels; ++c) {
        float* r = row(c);
        for (int i = 0; i < m_no_samples; ++i) r[i] = v;
    }
    return *this;
}

// Only a buffer without memory takes over the shape of other. One that has memory keeps its shape
// and receives the samples in place, so assigning to a view writes into the memory it refers to.
buffer<float>& buffer<float>::operator=(const buffer& other)
{
    if (&other == this) return *this;
    if (m_data == nullptr) (void)resize_in_bytes(other.m_no_channels, other.m_no_samples, 16, 0);
    copy_samples_from(other);
    return *this;
}

buffer<float>& buffer<float>::operator*=(double gain)
{
    const auto g = static_cast<float>(gain);
    if (g == 1.0f) return *this;
    // Passing the same value as start and end gain makes the ramp constant.
    for (int c = 0; c < m_no_channels; ++c) mixing::copy(row(c), 0, row(c), 0, m_no_samples, 1, g, g);
    return *this;
}

// Ownership moves together with the pointer, so each block is still released once and no sample is
// copied.
void buffer<float>::swap_with(buffer& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_no_samples, other.m_no_samples);
    std::swap(m_no_channels, other.m_no_channels);
    std::swap(m_stride_in_bytes, other.m_stride_in_bytes);
    std::swap(m_owned, other.m_owned);
}

}  // namespace Kelvo::Zivid2
