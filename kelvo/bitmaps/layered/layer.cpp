/*
 * Composites a layer tree onto a bitmap and computes its extent. The public over() prefetches
 * every source in the enabled part of the tree, then the recursive over() either draws a node
 * straight onto the target or builds a group in a temporary bitmap and draws that as one image.
 * Both ways end in the last static over(), which clips source, target and mask against each other
 * and hands runs of each row to a blend kernel. A "drawn" flag is threaded through siblings,
 * because the first thing drawn has nothing beneath it to blend with.
 */
#include "kelvo/bitmaps/layered/layer.h"

#include <algorithm>
#include <cstdint>

#include "kelvo/bitmaps/layered/blend_line.h"

namespace Kelvo::Bitmaps::layered {
namespace {

// Starting edges for a min/max search: left above any usual coordinate and right below it, so the
// first image found replaces both.
constexpr int no_left = 0x1fffffff;
constexpr int no_right = -0x1fffffff;

// File offsets reach the whole int range: edges are summed in 64 bits and
// kept within int.
int clamp_int(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Nothing lies beneath the first layer drawn into a target: it draws with the
// normal arithmetic, except dissolve, which keeps its pattern.
e_blend_mode first_mode(e_blend_mode mode, bool drawn)
{
    if (drawn || mode == blend_dissolve) return mode;
    return blend_normal;
}

}  // namespace

// The raw pointers go into shared_ptr members, so the layer takes ownership and the caller must
// not delete them.
layer::layer(render::image* image, render::mask* mask) : m_image(image), m_mask_source(mask) {}
layer::layer(render::mask* mask) : m_mask_source(mask) {}
layer::~layer() = default;

// Children and sources are shared, not cloned: a change made through a child of one tree shows in
// the other.
layer& layer::operator=(const layer& other)
{
    if (&other == this) return *this;
    m_blend_mode = other.m_blend_mode;
    m_enabled = other.m_enabled;
    m_offset[0] = other.m_offset[0];
    m_offset[1] = other.m_offset[1];
    m_opacity = other.m_opacity;
    m_image = other.m_image;
    m_mask_source = other.m_mask_source;
    m_mask = other.m_mask;
    m_name = other.m_name;
    m_children = other.m_children;
    return *this;
}

std::shared_ptr<layer> layer::operator[](int index) const
{
    if (index < 0 || index >= size()) return {};
    return m_children[static_cast<std::size_t>(index)];
}

// The result is a copy of the slot's pointer. Slots added by growing are empty, and assigning to
// the result does not fill them.
std::shared_ptr<layer> layer::operator[](int index)
{
    if (index < 0) return {};
    if (index >= size()) m_children.resize(static_cast<std::size_t>(index) + 1);
    return m_children[static_cast<std::size_t>(index)];
}

// Empties the slots but keeps their number, so size() is unchanged.
void layer::clear()
{
    for (auto& child : m_children) child.reset();
}

void layer::update_bounds(int* rect) const
{
    // A disabled layer hides its whole subtree, so the children are not visited either.
    if (!m_enabled) return;
    if (m_image) {
        int size[2] = {0, 0};
        m_image->resolution(size);
        rect[0] = std::min(rect[0], m_offset[0]);
        rect[1] = std::min(rect[1], m_offset[1]);
        rect[2] = std::max(rect[2], clamp_int(std::int64_t(m_offset[0]) + size[0]));
        rect[3] = std::max(rect[3], clamp_int(std::int64_t(m_offset[1]) + size[1]));
    }
    for (const auto& child : m_children)
        if (child) child->update_bounds(rect);
}

void layer::bounds(int* rect) const
{
    rect[0] = rect[1] = no_left;
    rect[2] = rect[3] = no_right;
    update_bounds(rect);
}

bool layer::anything_to_render() const
{
    if (!m_enabled) return false;
    if (m_image) return true;
    for (const auto& child : m_children)
        if (child && child->anything_to_render()) return true;
    return false;
}

// Tells whether the node can be drawn without a temporary. A group's mask has to act on the
// finished group, which drawing child by child cannot do. The first child's mode is not tested
// because, in a group without an image of its own, first_mode replaces it with normal anyway,
// dissolve excepted.
bool layer::can_render_in_place() const
{
    if (m_children.empty()) return true;
    if (m_mask_source && m_mask.m_enabled) return false;
    if (m_blend_mode == blend_pass_through) return true;
    if (m_blend_mode != blend_normal) return false;
    for (std::size_t i = 1; i < m_children.size(); ++i)
        if (m_children[i] && m_children[i]->m_blend_mode != blend_normal) return false;
    return true;
}

void layer::prefetch()
{
    if (!m_enabled) return;
    if (m_image) m_image->prefetch();
    if (m_mask_source) m_mask_source->prefetch();
    for (const auto& child : m_children)
        if (child) child->prefetch();
}

void layer::over(bitmap<pixel_bgra_u8>& target)
{
    const int origin[2] = {0, 0};
    over(target, origin);
}

void layer::over(bitmap<pixel_bgra_u8>& target, const int* position)
{
    prefetch();
    (void)over(target, position, false, 255);
}

void layer::clear(bitmap<pixel_bgra_u8>& target) { target = pixel_bgra_u8{255, 255, 255, 0}; }

bool layer::over(bitmap<pixel_bgra_u8>& target, const int* position, bool drawn, int opacity_in)
{
    if (!anything_to_render()) return drawn;
    // Adding 1 lets 255 act as exactly one: 255 * 256 >> 8 is 255, while 128 inside a group at 128
    // gives 128 * 129 >> 8 = 64.
    const int effective = (m_opacity * (opacity_in + 1)) >> 8;
    if (effective == 0) return true;
    render::mask* mask = m_mask_source && m_mask.m_enabled ? m_mask_source.get() : nullptr;
    const int mask_default = mask != nullptr ? m_mask.m_default_value : 255;

    if (can_render_in_place()) {
        // A pass-through group lets its children blend with what was drawn before it; another
        // group starts afresh.
        bool inner = m_blend_mode == blend_pass_through ? drawn : false;
        if (m_image) {
            over(target, position, m_image.get(), m_offset, first_mode(m_blend_mode, drawn), effective, mask,
                 m_mask.m_offset, mask_default);
            inner = true;
        }
        for (const auto& child : m_children)
            if (child) inner = child->over(target, position, inner, effective);
        return true;
    }

    int rect[4];
    bounds(rect);
    // The temporary covers just the part of the group that falls on the target, in the tree's
    // coordinates. An empty overlap ends here, before a bitmap of zero or negative size is asked
    // for.
    const std::int64_t x0 = std::max<std::int64_t>(rect[0], position[0]);
    const std::int64_t y0 = std::max<std::int64_t>(rect[1], position[1]);
    const std::int64_t x1 = std::min<std::int64_t>(rect[2], std::int64_t(position[0]) + target.xres());
    const std::int64_t y1 = std::min<std::int64_t>(rect[3], std::int64_t(position[1]) + target.yres());
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return true;

    // The group's own pixels put together on their own, then drawn as one
    // image with the group's mode, opacity and mask.
    bitmap<pixel_bgra_u8> temporary(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), 16, 0);
    if (temporary() == nullptr) return true;
    clear(temporary);
    const int temporary_position[2] = {static_cast<int>(x0), static_cast<int>(y0)};
    bool inner = false;
    if (m_image) {
        inner = true;
        const int no_offset[2] = {0, 0};
        // The group's image goes in unchanged, at full opacity and without the mask, since the
        // group's opacity, mode and mask are applied once, when the temporary is drawn.
        over(temporary, temporary_position, m_image.get(), m_offset, blend_replace, 255, nullptr, no_offset, 255);
    }
    for (const auto& child : m_children)
        if (child) inner = child->over(temporary, temporary_position, inner, 255);
    over(target, position, temporary, temporary_position, first_mode(m_blend_mode, drawn), effective, mask,
         m_mask.m_offset, mask_default);
    return true;
}

void layer::over(bitmap<pixel_bgra_u8>& target, const int* position, render::image* image,
                 const int* image_position, e_blend_mode mode, int opacity, render::mask* mask,
                 const int* mask_position, int mask_default)
{
    if (opacity <= 0 || image == nullptr) return;
    // Both position tests come before render(), so an image that lies wholly beside the target is
    // not rendered.
    if (image_position[0] >= std::int64_t(position[0]) + target.xres() ||
        image_position[1] >= std::int64_t(position[1]) + target.yres())
        return;
    int size[2] = {0, 0};
    image->resolution(size);
    if (std::int64_t(image_position[0]) + size[0] <= position[0] ||
        std::int64_t(image_position[1]) + size[1] <= position[1])
        return;
    bitmap<pixel_bgra_u8> pixels;
    image->render(pixels);
    over(target, position, pixels, image_position, mode, opacity, mask, mask_position, mask_default);
    image->render_end(pixels);
}

void layer::over(bitmap<pixel_bgra_u8>& target, const int* position, const bitmap<pixel_bgra_u8>& source,
                 const int* source_position, e_blend_mode mode, int opacity, render::mask* mask,
                 const int* mask_position, int mask_default)
{
    if (opacity <= 0) return;
    bitmap<pixel_y_u8> mask_pixels;
    // A mask that does not reach the target is left unrendered. mask_pixels then stays empty and
    // the whole source is drawn with the mask's default value.
    if (mask != nullptr && mask_position[0] < std::int64_t(position[0]) + target.xres() &&
        mask_position[1] < std::int64_t(position[1]) + target.yres()) {
        int size[2] = {0, 0};
        mask->resolution(size);
        if (std::int64_t(mask_position[0]) + size[0] > position[0] &&
            std::int64_t(mask_position[1]) + size[1] > position[1])
            mask->render(mask_pixels);
    }
    over(target, position, source, source_position, mode, opacity, mask_pixels, mask_position, mask_default);
    // Pairs with render(): non-null pixels imply that mask is non-null and was rendered above.
    if (mask_pixels() != nullptr) mask->render_end(mask_pixels);
}

void layer::over(bitmap<pixel_bgra_u8>& target, const int* position, const bitmap<pixel_bgra_u8>& source,
                 const int* source_position, e_blend_mode mode, int opacity, const bitmap<pixel_y_u8>& mask,
                 const int* mask_position, int mask_default)
{
    if (opacity <= 0) return;
    const std::int64_t x0 = std::max<std::int64_t>(position[0], source_position[0]);
    const std::int64_t y0 = std::max<std::int64_t>(position[1], source_position[1]);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(position[0]) + target.xres(),
                                                   std::int64_t(source_position[0]) + source.xres());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(position[1]) + target.yres(),
                                                   std::int64_t(source_position[1]) + source.yres());
    const std::int64_t w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;

    // The opacity where no mask pixel lies. A default of 255 leaves the opacity unchanged; a
    // default of 0 gives 1 * 255 >> 8 = 0, so nothing is drawn there.
    const int outside = ((mask_default + 1) * opacity) >> 8;
    const bool has_mask = mask() != nullptr && mask.xres() > 0 && mask.yres() > 0;
    const std::int64_t mx = mask_position[0], my = mask_position[1];
    // Splits each row into before, under and after the mask, as columns from x0. With x0 = 10, w =
    // 100 and a mask 40 wide at 30, left is 20 and right is 60. A mask wholly to one side clamps
    // both to 0 or both to w, which leaves a single unmasked run.
    const std::int64_t left = has_mask ? std::clamp<std::int64_t>(mx - x0, 0, w) : 0;
    const std::int64_t right = has_mask ? std::clamp<std::int64_t>(mx + mask.xres() - x0, 0, w) : 0;
    const blend_line_fn kernel = blend_line(mode);

    for (std::int64_t i = 0; i < h; ++i) {
        const std::int64_t row = y0 + i;
        pixel_bgra_u8* t = target.ptr(static_cast<int>(x0 - position[0]), static_cast<int>(row - position[1]));
        const pixel_bgra_u8* s =
            source.ptr(static_cast<int>(x0 - source_position[0]), static_cast<int>(row - source_position[1]));
        const bool covered = has_mask && row >= my && row < my + mask.yres();
        if (!covered) {
            if (outside > 0) kernel(t, s, nullptr, outside, static_cast<int>(w));
            continue;
        }
        if (outside > 0 && left > 0) kernel(t, s, nullptr, outside, static_cast<int>(left));
        if (right - left > 0) {
            // Under the mask the kernel gets the plain opacity, as the mask values already do the
            // scaling.
            const pixel_y_u8* m = mask.ptr(static_cast<int>(x0 + left - mx), static_cast<int>(row - my));
            kernel(t + left, s + left, m, opacity, static_cast<int>(right - left));
        }
        if (outside > 0 && w - right > 0)
            kernel(t + right, s + right, nullptr, outside, static_cast<int>(w - right));
    }
}

}  // namespace Kelvo::Bitmaps::layered
