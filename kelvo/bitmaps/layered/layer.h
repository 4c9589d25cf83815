#pragma once
// A layered picture as a tree of layers: each node may carry an image source,
// a mask source with its settings, and children drawn in slot order, the first
// lowest. over() composites the tree onto a BGRA bitmap placed at a position in
// the tree's coordinates. The tree must be free of cycles.
#include <memory>
#include <string>
#include <vector>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/layered/blend_mode.h"
#include "kelvo/bitmaps/layered/render_source.h"

namespace Kelvo::Bitmaps::layered {

struct KELVO_BITMAPS_API layer {
    using e_blend_mode = layered::e_blend_mode;

    struct KELVO_BITMAPS_API mask_layer {
        bool m_enabled = true;
        int m_offset[2] = {0, 0};
        unsigned char m_default_value = 255;

        bool enabled() const { return m_enabled; }
        bool& enabled() { return m_enabled; }
        int offset_x() const { return m_offset[0]; }
        int& offset_x() { return m_offset[0]; }
        int offset_y() const { return m_offset[1]; }
        int& offset_y() { return m_offset[1]; }
        const int* p_offset() const { return m_offset; }
        int* p_offset() { return m_offset; }
        unsigned char default_value() const { return m_default_value; }
        unsigned char& default_value() { return m_default_value; }
    };

    explicit layer(render::image* image = nullptr, render::mask* mask = nullptr);
    explicit layer(render::mask* mask);
    layer(const layer& other) = default;
    layer& operator=(const layer& other);
    ~layer();

    // Children; empty slots are skipped by every traversal.
    void push_back(std::shared_ptr<layer> child) { m_children.push_back(std::move(child)); }
    void pop_back() { m_children.pop_back(); }
    int size() const { return static_cast<int>(m_children.size()); }
    std::shared_ptr<layer> operator[](int index) const;
    // Grows the children to index + 1 slots when index is past the end.
    std::shared_ptr<layer> operator[](int index);
    void clear();

    const e_blend_mode& blend_mode() const { return m_blend_mode; }
    e_blend_mode& blend_mode() { return m_blend_mode; }
    bool enabled() const { return m_enabled; }
    bool& enabled() { return m_enabled; }
    int offset_x() const { return m_offset[0]; }
    int& offset_x() { return m_offset[0]; }
    int offset_y() const { return m_offset[1]; }
    int& offset_y() { return m_offset[1]; }
    const int* p_offset() const { return m_offset; }
    int* p_offset() { return m_offset; }
    unsigned char opacity() const { return m_opacity; }
    unsigned char& opacity() { return m_opacity; }
    const std::wstring& name() const { return m_name; }
    std::wstring& name() { return m_name; }
    const wchar_t* p_name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    const mask_layer& mask() const { return m_mask; }
    mask_layer& mask() { return m_mask; }
    std::shared_ptr<render::image> p_render_image() { return m_image; }
    std::shared_ptr<render::mask> p_render_mask() { return m_mask_source; }

    // Left, top, right, bottom (exclusive) of the enabled image layers; left
    // and top stay 0x1fffffff, right and bottom -0x1fffffff, when there is none.
    void bounds(int* rect) const;

    // Draws the tree onto target, placed at (0, 0) or at position.
    void over(bitmap<pixel_bgra_u8>& target);
    void over(bitmap<pixel_bgra_u8>& target, const int* position);

    // Fills a bitmap with transparent white, the background of a group's
    // temporary: its transparent parts leave the destination's colour as it is.
    static void clear(bitmap<pixel_bgra_u8>& target);

private:
    friend struct layer_inspection;

    void update_bounds(int* rect) const;
    bool anything_to_render() const;
    bool can_render_in_place() const;
    void prefetch();
    bool over(bitmap<pixel_bgra_u8>& target, const int* position, bool drawn, int opacity);
    static void over(bitmap<pixel_bgra_u8>& target, const int* position, render::image* image,
                     const int* image_position, e_blend_mode mode, int opacity, render::mask* mask,
                     const int* mask_position, int mask_default);
    static void over(bitmap<pixel_bgra_u8>& target, const int* position, const bitmap<pixel_bgra_u8>& source,
                     const int* source_position, e_blend_mode mode, int opacity, render::mask* mask,
                     const int* mask_position, int mask_default);
    static void over(bitmap<pixel_bgra_u8>& target, const int* position, const bitmap<pixel_bgra_u8>& source,
                     const int* source_position, e_blend_mode mode, int opacity, const bitmap<pixel_y_u8>& mask,
                     const int* mask_position, int mask_default);

    e_blend_mode m_blend_mode = blend_normal;
    bool m_enabled = true;
    int m_offset[2] = {0, 0};
    unsigned char m_opacity = 255;
    std::shared_ptr<render::image> m_image;
    std::shared_ptr<render::mask> m_mask_source;
    mask_layer m_mask;
    std::wstring m_name;
    std::vector<std::shared_ptr<layer>> m_children;
};

}  // namespace Kelvo::Bitmaps::layered
