#pragma once
// bitmap<T>: a two-dimensional image of pixels of type T that either owns its
// memory (from the image heap) or views memory that belongs to somebody else.
// Views carry their own geometry, so every other line, a half, a rectangle or
// the picture upside down are views without a pixel copied. A view never keeps
// its source alive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kelvo/bitmaps/bitmap_geometry.h"
#include "kelvo/bitmaps/convert_line.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/mem.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps {

template <typename T>
class KELVO_BITMAPS_API bitmap {
public:
    // A plain structure of five members, in this order; other deliverables rely
    // on the layout.
    T* m_data = nullptr;
    std::int32_t m_xres = 0;
    std::int32_t m_yres = 0;
    std::int32_t m_stride_in_bytes = 0;
    bool m_owned = false;

    bitmap() = default;

    // An owning bitmap; empty when a size is 0, the request is too large or the
    // memory is exhausted. min_stride counts pixels.
    bitmap(int xres, int yres, int align = 0, int min_stride = 0) { resize(xres, yres, align, min_stride); }

    // Views of foreign memory; stride counts pixels, 0 means xres.
    bitmap(const T* p, int xres, int yres, int stride = 0) { reference(p, xres, yres, stride); }

    // An owning deep copy with rows rounded up to 16 bytes.
    bitmap(const bitmap& other) { *this = other; }

    bitmap(bitmap&& other) noexcept { swap_with(other); }

    ~bitmap() { clear(); }

    void clear()
    {
        if (m_data == nullptr) return;
        if (m_owned) mem::free(m_data);
        m_data = nullptr;
        m_xres = m_yres = m_stride_in_bytes = 0;
        m_owned = false;
    }

    // Storage ------------------------------------------------------------------

    bool resize(int xres, int yres, int align = 0, int min_stride = 0)
    {
        const std::int64_t stride_bytes = static_cast<std::int64_t>(min_stride) * static_cast<std::int64_t>(sizeof(T));
        if (stride_bytes > max_image_bytes) {
            clear();
            return false;
        }
        return resize_in_bytes(xres, yres, align, static_cast<int>(stride_bytes < 0 ? 0 : stride_bytes));
    }

    bool resize_in_bytes(int xres, int yres, int align = 0, int stride = 0)
    {
        const std::int64_t a = detail::raised_alignment(align, pixel_alignment_v<T>);
        if (m_owned && m_data != nullptr && m_xres == xres && m_yres == yres &&
            reinterpret_cast<std::uintptr_t>(m_data) % static_cast<std::uint64_t>(a) == 0 &&
            (stride == 0 || stride == m_stride_in_bytes))
            return true;
        clear();
        if (xres == 0 || yres == 0) return true;
        const std::int64_t row = detail::owned_stride(static_cast<std::int64_t>(xres) * std::int64_t(sizeof(T)),
                                                      stride, yres, a);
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

    // Views ---------------------------------------------------------------------

    void reference(const bitmap& src) { take_view(src.m_data, src.m_xres, src.m_yres, src.m_stride_in_bytes); }
    void reference(const T* p, int xres, int yres, int stride = 0)
    {
        const std::int64_t bytes = static_cast<std::int64_t>(stride == 0 ? xres : stride) * std::int64_t(sizeof(T));
        take_view(p, xres, yres, static_cast<std::int32_t>(bytes));
    }
    void reference_in_bytes(const T* p, int xres, int yres, int stride = 0)
    {
        take_view(p, xres, yres, stride == 0 ? static_cast<std::int32_t>(xres * std::int64_t(sizeof(T))) : stride);
    }
    void reference_even_lines(const bitmap& src)
    {
        take_view(src.m_data, src.m_xres, src.m_yres / 2, src.m_stride_in_bytes * 2);
    }
    void reference_odd_lines(const bitmap& src)
    {
        take_view(src.ptr(1), src.m_xres, src.m_yres / 2, src.m_stride_in_bytes * 2);
    }
    void reference_top_half(const bitmap& src) { take_view(src.m_data, src.m_xres, src.m_yres / 2, src.m_stride_in_bytes); }
    void reference_bottom_half(const bitmap& src)
    {
        take_view(src.ptr(src.m_yres / 2), src.m_xres, src.m_yres / 2, src.m_stride_in_bytes);
    }
    void reference_flipped(const bitmap& src)
    {
        take_view(src.ptr(src.m_yres - 1), src.m_xres, src.m_yres, -src.m_stride_in_bytes);
    }
    void reference_rect(const bitmap& src, int x, int y, int w, int h)
    {
        take_view(src.ptr(x, y), w, h, src.m_stride_in_bytes);
    }

    // Pixels --------------------------------------------------------------------

    bitmap& operator=(const T& value)
    {
        for (int y = 0; y < m_yres; ++y) {
            T* line = ptr(y);
            for (int x = 0; x < m_xres; ++x) line[x] = value;
        }
        return *this;
    }

    // Copies pixels; an empty target first takes the source's size with rows
    // rounded to 16 bytes. A target that holds pixels keeps its size; only the
    // part the source covers is copied, so no source row is read past its end.
    bitmap& operator=(const bitmap& src)
    {
        if (&src == this) return *this;
        if (m_data == nullptr && !resize(src.m_xres, src.m_yres, 16, 0)) return *this;
        if (m_data == src.m_data && m_stride_in_bytes == src.m_stride_in_bytes) return *this;
        const int lines = m_yres < src.m_yres ? m_yres : src.m_yres;
        const int width = m_xres < src.m_xres ? m_xres : src.m_xres;
        const std::size_t row = static_cast<std::size_t>(width) * sizeof(T);
        if (width <= 0 || lines <= 0) return *this;
        if (width == m_xres && lines == m_yres && static_cast<std::size_t>(m_stride_in_bytes) == row &&
            m_stride_in_bytes == src.m_stride_in_bytes) {
            std::memcpy(m_data, src.m_data, row * static_cast<std::size_t>(lines));
            return *this;
        }
        for (int y = 0; y < lines; ++y) std::memcpy(ptr(y), src.ptr(y), row);
        return *this;
    }

    void swap_with(bitmap& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_xres, other.m_xres);
        std::swap(m_yres, other.m_yres);
        std::swap(m_stride_in_bytes, other.m_stride_in_bytes);
        std::swap(m_owned, other.m_owned);
    }
    void swap_to(bitmap& other) noexcept { swap_with(other); }

    // 8-bit pixels from 16-bit or float pixels of the same layout (BGRA or a
    // single sample): 16-bit samples give their high byte, float samples
    // floor(255 v + 0.5) clamped to 0..255. An empty target first takes the
    // source's size with rows rounded to 16 bytes; a target that holds pixels
    // keeps its size and only the part the source covers is converted.
    template <typename S>
    void convert_from(const bitmap<S>& src)
    {
        static_assert(sizeof(S) == 2 * sizeof(T) || sizeof(S) == 4 * sizeof(T), "16-bit or float source");
        using sample = std::conditional_t<sizeof(S) == 2 * sizeof(T), unsigned short, float>;
        if (m_data == nullptr && !resize_in_bytes(src.xres(), src.yres(), 16, 0)) return;
        const int lines = m_yres < src.yres() ? m_yres : src.yres();
        const int width = m_xres < src.xres() ? m_xres : src.xres();
        const int samples = width * static_cast<int>(sizeof(T));
        for (int y = 0; y < lines; ++y)
            convert_line<sample, unsigned char>(reinterpret_cast<const sample*>(src.ptr(y)),
                                                reinterpret_cast<unsigned char*>(ptr(y)), samples);
    }

    // Access (unchecked, except the clamped forms) -------------------------------

    T* operator()() { return m_data; }
    const T* operator()() const { return m_data; }
    T* operator()(int y) { return ptr(y); }
    const T* operator()(int y) const { return ptr(y); }
    T& operator()(int x, int y) { return *ptr(x, y); }
    const T& operator()(int x, int y) const { return *ptr(x, y); }

    T* ptr(int y) { return line_at(m_data, y); }
    const T* ptr(int y) const { return line_at(m_data, y); }
    T* ptr(int x, int y) { return ptr(y) + x; }
    const T* ptr(int x, int y) const { return ptr(y) + x; }

    T& get_clamped(int x, int y) { return *(ptr_clamped(y) + clamp_to(x, m_xres)); }
    const T& get_clamped(int x, int y) const { return *(ptr_clamped(y) + clamp_to(x, m_xres)); }
    T* ptr_clamped(int y) { return ptr(clamp_to(y, m_yres)); }
    const T* ptr_clamped(int y) const { return ptr(clamp_to(y, m_yres)); }

    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    int stride_in_bytes() const { return m_stride_in_bytes; }
    bool is_owned() const { return m_owned; }
    int xres_in_bytes() const { return m_xres * static_cast<int>(sizeof(T)); }
    int stride() const { return m_stride_in_bytes / static_cast<int>(sizeof(T)); }
    std::uint64_t size() const
    {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(m_xres) * m_yres) * sizeof(T);
    }
    bool empty() const { return m_xres == 0 && m_yres == 0; }
    bool is_aligned(int n) const
    {
        const auto stride = static_cast<std::uint64_t>(m_stride_in_bytes < 0 ? -static_cast<std::int64_t>(m_stride_in_bytes)
                                                                              : m_stride_in_bytes);
        const auto mask = static_cast<std::uint64_t>(n) - 1;
        return ((reinterpret_cast<std::uintptr_t>(m_data) | stride) & mask) == 0;
    }

private:
    void take_view(const T* p, int xres, int yres, std::int32_t stride_in_bytes)
    {
        // Capture first: a view may be narrowed in place.
        T* const data = const_cast<T*>(p);
        clear();
        m_data = data;
        m_xres = xres;
        m_yres = yres;
        m_stride_in_bytes = stride_in_bytes;
        m_owned = false;
    }

    T* line_at(T* base, int y) const
    {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) +
                                    static_cast<std::ptrdiff_t>(y) * m_stride_in_bytes);
    }

    static int clamp_to(int v, int res)
    {
        if (v > res - 1) v = res - 1;
        return v < 0 ? 0 : v;
    }
};

static_assert(sizeof(bitmap<pixel_bgra_u8>) == 24 && std::is_standard_layout_v<bitmap<pixel_bgra_u8>>);

// The library exports every member of these two; other deliverables call them.
extern template class bitmap<pixel_y_u8>;
extern template class bitmap<pixel_bgra_u8>;

}  // namespace Kelvo::Bitmaps
