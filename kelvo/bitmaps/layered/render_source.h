#pragma once
// Sources of a layer's pixels, rendered on demand while a tree is drawn: the
// compositor renders each one at most once per drawing and hands it back with
// render_end at once. The bitmap-backed sources render views of their pixels.
#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps::layered::render {

struct KELVO_BITMAPS_API image {
    virtual void resolution(int* size) const = 0;
    virtual void prefetch() = 0;
    virtual void render(bitmap<pixel_bgra_u8>& out) = 0;
    virtual void render_end(const bitmap<pixel_bgra_u8>& out) = 0;
    virtual ~image() = default;
};

struct KELVO_BITMAPS_API mask {
    virtual void resolution(int* size) const = 0;
    virtual void prefetch() = 0;
    virtual void render(bitmap<pixel_y_u8>& out) = 0;
    virtual void render_end(const bitmap<pixel_y_u8>& out) = 0;
    virtual ~mask() = default;
};

// A source over a bitmap of its own; copies copy the pixels.
template <class Source, class Pixel>
struct bitmap_source : Source {
    bitmap<Pixel> pixels;

    bitmap_source() = default;
    bitmap_source(const bitmap_source& other) : Source(), pixels(other.pixels) {}
    bitmap_source& operator=(const bitmap_source& other)
    {
        pixels = other.pixels;
        return *this;
    }
    void resolution(int* size) const override
    {
        size[0] = pixels.xres();
        size[1] = pixels.yres();
    }
    void prefetch() override {}
    void render(bitmap<Pixel>& out) override
    {
        out.reference_in_bytes(pixels(), pixels.xres(), pixels.yres(), pixels.stride_in_bytes());
    }
    void render_end(const bitmap<Pixel>&) override {}
};

using bitmap_image = bitmap_source<image, pixel_bgra_u8>;
using bitmap_mask = bitmap_source<mask, pixel_y_u8>;

}  // namespace Kelvo::Bitmaps::layered::render
