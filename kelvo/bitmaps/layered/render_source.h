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

struct KELVO_BITMAPS_API bitmap_image : image {
    bitmap<pixel_bgra_u8> pixels;

    bitmap_image() = default;
    bitmap_image(const bitmap_image& other) : image(), pixels(other.pixels) {}
    bitmap_image& operator=(const bitmap_image& other)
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
    void render(bitmap<pixel_bgra_u8>& out) override
    {
        out.reference_in_bytes(pixels(), pixels.xres(), pixels.yres(), pixels.stride_in_bytes());
    }
    void render_end(const bitmap<pixel_bgra_u8>&) override {}
};

struct KELVO_BITMAPS_API bitmap_mask : mask {
    bitmap<pixel_y_u8> pixels;

    bitmap_mask() = default;
    bitmap_mask(const bitmap_mask& other) : mask(), pixels(other.pixels) {}
    bitmap_mask& operator=(const bitmap_mask& other)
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
    void render(bitmap<pixel_y_u8>& out) override
    {
        out.reference_in_bytes(pixels(), pixels.xres(), pixels.yres(), pixels.stride_in_bytes());
    }
    void render_end(const bitmap<pixel_y_u8>&) override {}
};

}  // namespace Kelvo::Bitmaps::layered::render
