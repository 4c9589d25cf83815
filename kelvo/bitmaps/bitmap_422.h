#pragma once
// bitmap_422<T>: packed 4:2:2 video, each element T holding two horizontally
// adjacent pixels that share one chroma sample. xres counts pixels; a line holds
// (xres + 1) / 2 elements, and with an odd width the second luma of the last
// element is padding. Same five members and ownership rules as bitmap<T>.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kelvo/bitmaps/bitmap_geometry.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/mem.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps {

template <typename T>
class KELVO_BITMAPS_API bitmap_422 {
public:
    T* m_data = nullptr;
    std::int32_t m_xres = 0;
    std::int32_t m_yres = 0;
    std::int32_t m_stride_in_bytes = 0;
    bool m_owned = false;

    bitmap_422() = default;
    bitmap_422(const bitmap_422& other) { *this = other; }
    bitmap_422(bitmap_422&& other) noexcept { swap_with(other); }
    ~bitmap_422() { clear(); }

    void clear()
    {
        if (m_data == nullptr) return;
        if (m_owned) mem::free(m_data);
        m_data = nullptr;
        m_xres = m_yres = m_stride_in_bytes = 0;
        m_owned = false;
    }

    // Rows of ((xres + 1) / 2) elements rounded up to 16 bytes; keeps a matching
    // owned, 16-byte aligned buffer. False, with the bitmap empty, when the image
    // would pass max_image_bytes or the memory is exhausted.
    bool resize(int xres, int yres)
    {
        if (m_owned && m_data != nullptr && m_xres == xres && m_yres == yres &&
            reinterpret_cast<std::uintptr_t>(m_data) % 16 == 0)
            return true;
        clear();
        if (xres == 0 || yres == 0) return true;
        if (xres < 0) return false;
        const std::int64_t row = detail::owned_stride(pair_bytes(xres), 0, yres, 16);
        if (row < 0) return false;
        void* p = mem::alloc(static_cast<std::size_t>(row * yres), 16);
        if (p == nullptr) return false;
        m_data = static_cast<T*>(p);
        m_xres = xres;
        m_yres = yres;
        m_stride_in_bytes = static_cast<std::int32_t>(row);
        m_owned = true;
        return true;
    }

    // A view; stride 0 means the pairs of one line packed tightly.
    void reference_in_bytes(const T* p, int xres, int yres, int stride = 0)
    {
        T* const data = const_cast<T*>(p);
        clear();
        m_data = data;
        m_xres = xres;
        m_yres = yres;
        m_stride_in_bytes = stride == 0 ? static_cast<std::int32_t>(pair_bytes(xres)) : stride;
        m_owned = false;
    }
    void reference(const bitmap_422& src)
    {
        reference_in_bytes(src.m_data, src.m_xres, src.m_yres, src.m_stride_in_bytes);
    }

    // Copies pixels; an empty target first takes the source's size. A target
    // that holds pixels keeps its size and copies only what the source covers.
    bitmap_422& operator=(const bitmap_422& src)
    {
        if (&src == this) return *this;
        if (m_data == nullptr && !resize(src.m_xres, src.m_yres)) return *this;
        if (m_data == src.m_data && m_stride_in_bytes == src.m_stride_in_bytes) return *this;
        const int lines = m_yres < src.m_yres ? m_yres : src.m_yres;
        const int width = m_xres < src.m_xres ? m_xres : src.m_xres;
        if (width <= 0 || lines <= 0) return *this;
        const auto row = static_cast<std::size_t>(pair_bytes(width));
        for (int y = 0; y < lines; ++y) std::memcpy(ptr(y), src.ptr(y), row);
        return *this;
    }

    void swap_with(bitmap_422& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_xres, other.m_xres);
        std::swap(m_yres, other.m_yres);
        std::swap(m_stride_in_bytes, other.m_stride_in_bytes);
        std::swap(m_owned, other.m_owned);
    }

    T* operator()() { return m_data; }
    const T* operator()() const { return m_data; }
    T* operator()(int y) { return ptr(y); }
    const T* operator()(int y) const { return ptr(y); }
    T* ptr(int y)
    {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(m_data) + static_cast<std::ptrdiff_t>(y) * m_stride_in_bytes);
    }
    const T* ptr(int y) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(m_data) +
                                          static_cast<std::ptrdiff_t>(y) * m_stride_in_bytes);
    }

    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int stride_in_bytes() const { return m_stride_in_bytes; }
    bool is_owned() const { return m_owned; }
    // Bytes of pixel data in one line: whole elements, the last one maybe half used.
    int xres_in_bytes() const { return static_cast<int>(pair_bytes(m_xres)); }
    bool empty() const { return m_xres == 0 && m_yres == 0; }
    bool is_aligned(int n) const
    {
        const auto stride = static_cast<std::uint64_t>(m_stride_in_bytes < 0 ? -static_cast<std::int64_t>(m_stride_in_bytes)
                                                                              : m_stride_in_bytes);
        return ((reinterpret_cast<std::uintptr_t>(m_data) | stride) & (static_cast<std::uint64_t>(n) - 1)) == 0;
    }

private:
    static std::int64_t pair_bytes(int xres) { return (static_cast<std::int64_t>(xres) + 1) / 2 * std::int64_t(sizeof(T)); }
};

static_assert(sizeof(bitmap_422<pixel_ycbcr_u8>) == 24);

}  // namespace Kelvo::Bitmaps
