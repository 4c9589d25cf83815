/*
 * Builds small layer trees over bitmap-backed sources, draws them with over() and compares pixels
 * whose values can be worked out by hand. The first tests cover the tree itself: defaults, bounds,
 * child slots and the choice of drawing in place. The later ones cover compositing, where the
 * first layer of a group is drawn normally, later ones blend with what lies below, and a group
 * that cannot draw in place goes through a temporary bitmap. Sources are handed to a layer as raw
 * pointers, and a test that reads a source's counters does so while its layer is alive.
 */
#include "kelvo/bitmaps/layered/layer.h"

#include <gtest/gtest.h>

#include <array>

namespace Kelvo::Bitmaps::layered {

// Passes on two decisions of a layer so that tests can check them without drawing. It stays
// outside the unnamed namespace below, because a type in there is private to this translation unit
// and could not be named by a friend declaration in a header.
struct layer_inspection {
    static bool anything_to_render(const layer& l) { return l.anything_to_render(); }
    static bool can_render_in_place(const layer& l) { return l.can_render_in_place(); }
};

namespace {

std::array<int, 4> of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }
std::array<int, 4> rgba(int b, int g, int r, int a) { return {b, g, r, a}; }

// A bitmap image source that counts its calls.
struct counting_image : render::bitmap_image {
    int prefetches = 0, renders = 0, ends = 0;
    counting_image(int w, int h, pixel_bgra_u8 fill)
    {
        pixels.resize(w, h);
        pixels = fill;
    }
    void prefetch() override { ++prefetches; }
    void render(bitmap<pixel_bgra_u8>& out) override
    {
        ++renders;
        // The base call makes out a view of pixels; without it the counter would rise but the
        // compositor would get no image.
        render::bitmap_image::render(out);
    }
    void render_end(const bitmap<pixel_bgra_u8>&) override { ++ends; }
};

// The caller gets a raw pointer to pass straight to a layer's constructor; nothing in these tests
// deletes it.
render::bitmap_mask* mask_of(int w, int h, std::uint8_t fill)
{
    auto* m = new render::bitmap_mask;
    m->pixels.resize(w, h);
    m->pixels = pixel_y_u8{fill};
    return m;
}

std::shared_ptr<layer> image_layer(int w, int h, pixel_bgra_u8 fill, int x = 0, int y = 0,
                                   e_blend_mode mode = blend_normal)
{
    // The layer gets an image and no mask. The accessors below return references, so settings are
    // changed by assigning to them.
    auto l = std::make_shared<layer>(new counting_image(w, h, fill));
    l->offset_x() = x;
    l->offset_y() = y;
    l->blend_mode() = mode;
    return l;
}

bitmap<pixel_bgra_u8> target_of(int w, int h, pixel_bgra_u8 fill)
{
    bitmap<pixel_bgra_u8> t(w, h);
    t = fill;
    return t;
}

TEST(LayerTree, DefaultsAndBounds)
{
    layer root;
    EXPECT_TRUE(root.enabled());
    EXPECT_EQ(root.blend_mode(), blend_normal);
    EXPECT_EQ(root.opacity(), 255);
    EXPECT_EQ(root.size(), 0);
    EXPECT_EQ(root.p_name(), nullptr);
    EXPECT_TRUE(root.mask().enabled());
    EXPECT_EQ(root.mask().default_value(), 255);
    EXPECT_FALSE(layer_inspection::anything_to_render(root));
    int rect[4];
    root.bounds(rect);
    // With nothing to draw, the rectangle is left inverted: left and top hold a large start value
    // and right lies below left. Callers have to test for that before taking a width.
    EXPECT_EQ(rect[0], 0x1fffffff);
    EXPECT_EQ(rect[1], 0x1fffffff);
    EXPECT_LT(rect[2], rect[0]);

    root.push_back(image_layer(10, 10, {}, 5, 5));
    // An empty slot is allowed among the children and must be skipped by the walk over the tree.
    root.push_back(nullptr);
    auto group = std::make_shared<layer>();
    group->push_back(image_layer(10, 10, {}, 20, 0));
    root.push_back(group);
    root.bounds(rect);
    // The union of 5..15 by 5..15 and 20..30 by 0..10, with right and bottom exclusive, is 5, 0,
    // 30, 15. The second image sits one level down, so bounds has to descend into groups.
    EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}), (std::array<int, 4>{5, 0, 30, 15}));
    EXPECT_TRUE(layer_inspection::anything_to_render(*group));

    // A disabled layer's enabled children count for nothing.
    group->enabled() = false;
    root.bounds(rect);
    EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}), (std::array<int, 4>{5, 5, 15, 15}));
    EXPECT_FALSE(layer_inspection::anything_to_render(*group));
    root.enabled() = false;
    root.bounds(rect);
    EXPECT_EQ(rect[0], 0x1fffffff);

    root.name() = L"Hintergrund";
    ASSERT_NE(root.p_name(), nullptr);
    EXPECT_EQ(std::wstring(root.p_name()), L"Hintergrund");
}

TEST(LayerTree, ChildrenSlots)
{
    layer root;
    for (int i = 0; i < 3; ++i) root.push_back(std::make_shared<layer>());
    const auto first = root[0];
    layer copy(root);
    // Copying a layer copies the child pointers, not the children, so both trees share the same
    // three layers.
    EXPECT_EQ(copy[0].get(), first.get());
    root.clear();
    // clear() empties the slots but keeps their number, and it leaves the copy's pointers alone.
    EXPECT_EQ(root.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(root[i], nullptr);
    EXPECT_EQ(copy[0].get(), first.get());

    layer two;
    two.push_back(std::make_shared<layer>());
    two.push_back(std::make_shared<layer>());
    // Through a const reference the reading operator[] is chosen, which returns null for an index
    // out of range and cannot grow the list.
    const layer& view = two;
    for (int i : {-1, 2, 5}) EXPECT_EQ(view[i], nullptr) << i;
    EXPECT_EQ(two.size(), 2);
    // The non-const operator[] grows the list to reach an index past the end, so reading two[5]
    // turns 2 slots into 6. A negative index gives null and changes nothing.
    EXPECT_EQ(two[-1], nullptr);
    EXPECT_EQ(two.size(), 2);
    EXPECT_EQ(two[5], nullptr);
    EXPECT_EQ(two.size(), 6);
    two.pop_back();
    EXPECT_EQ(two.size(), 5);

    // Self-assignment must not release the children before they are copied.
    two = two;
    EXPECT_EQ(two.size(), 5);
}

TEST(LayerTree, CanRenderInPlace)
{
    struct row {
        e_blend_mode group, first, second;
        bool mask, mask_enabled, in_place;
    };
    // A normal group draws in place if the children after its first are normal too; the first
    // one's mode does not count, as it is drawn normally anyway. A pass-through group accepts
    // other child modes. Another group mode, or an enabled mask, needs a temporary, while a mask
    // that is present but disabled does not.
    for (const row& r : {
             row{blend_normal, blend_multiply, blend_normal, false, false, true},
             row{blend_normal, blend_normal, blend_multiply, false, false, false},
             row{blend_screen, blend_normal, blend_normal, false, false, false},
             row{blend_pass_through, blend_multiply, blend_screen, false, false, true},
             row{blend_pass_through, blend_normal, blend_normal, true, true, false},
             row{blend_pass_through, blend_normal, blend_normal, true, false, true},
             row{blend_normal, blend_normal, blend_normal, true, true, false},
         }) {
        layer group(nullptr, r.mask ? mask_of(1, 1, 255) : nullptr);
        group.blend_mode() = r.group;
        group.mask().enabled() = r.mask_enabled;
        group.push_back(image_layer(1, 1, {}, 0, 0, r.first));
        group.push_back(image_layer(1, 1, {}, 0, 0, r.second));
        EXPECT_EQ(layer_inspection::can_render_in_place(group), r.in_place)
            << r.group << " " << r.first << " " << r.second << " " << r.mask;
    }
    // Without children there is no group result to collect, so neither the screen mode nor the
    // mask calls for a temporary.
    layer leaf(nullptr, mask_of(1, 1, 0));
    leaf.blend_mode() = blend_screen;
    EXPECT_TRUE(layer_inspection::can_render_in_place(leaf));
}

TEST(LayerTree, BitmapSourcesRenderViews)
{
    render::bitmap_image image;
    // Three pixels take 12 bytes, so a stride of 64 leaves padding in each row, and a view that
    // assumed packed rows would be noticed.
    image.pixels.resize(3, 2, 64);
    image.pixels = pixel_bgra_u8{1, 2, 3, 4};
    {
        // The scope destroys the view before the pixels are read again below, which shows that the
        // view does not free the memory it refers to.
        bitmap<pixel_bgra_u8> out;
        image.render(out);
        EXPECT_FALSE(out.is_owned());
        EXPECT_EQ(out(), image.pixels());
        EXPECT_EQ(out.stride_in_bytes(), image.pixels.stride_in_bytes());
    }
    EXPECT_EQ(of(image.pixels(2, 1)), rgba(1, 2, 3, 4));
    render::bitmap_image copy(image);
    EXPECT_NE(copy.pixels(), image.pixels());
    EXPECT_EQ(of(copy.pixels(2, 1)), rgba(1, 2, 3, 4));
}

TEST(LayerCompositing, FirstLayerDrawsNormallySecondBlends)
{
    const pixel_bgra_u8 half{128, 128, 128, 255};
    auto target = target_of(2, 1, {200, 200, 200, 255});
    layer root;
    root.blend_mode() = blend_pass_through;
    root.push_back(image_layer(2, 1, half, 0, 0, blend_multiply));
    root.over(target);
    // Multiplying with the target would give (200 * 128) >> 8 = 100; the value 128 shows that the
    // first layer ignores its mode.
    EXPECT_EQ(of(target(0, 0)), rgba(128, 128, 128, 255));

    target = pixel_bgra_u8{200, 200, 200, 255};
    layer two;
    two.blend_mode() = blend_pass_through;
    two.push_back(image_layer(2, 1, {100, 100, 100, 255}));
    two.push_back(image_layer(2, 1, half, 0, 0, blend_multiply));
    two.over(target);
    // The second layer does multiply: (100 * 128) >> 8 = 50.
    EXPECT_EQ(of(target(1, 0)), rgba(50, 50, 50, 255));
}

TEST(LayerCompositing, ClippingToTheTarget)
{
    auto* source = new counting_image(10, 10, {});
    // Each source pixel stores its own coordinates in blue and green, so a shifted or mirrored
    // copy shows in the values.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            source->pixels(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255};
    layer l(source);
    l.offset_x() = -5;
    l.offset_y() = -5;
    auto target = target_of(6, 6, {9, 9, 9, 9});
    bitmap<pixel_bgra_u8> view;
    // The view covers columns and rows 1 to 4 of a 6 by 6 target, which leaves a border of one
    // pixel that would reveal a write outside the view.
    view.reference_rect(target, 1, 1, 4, 4);
    l.over(view);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            // Offset -5 puts source pixel (5, 5) at view pixel (0, 0), which is target pixel (1,
            // 1): hence x - 1 + 5.
            EXPECT_EQ(of(target(x, y)), inside ? rgba(x - 1 + 5, y - 1 + 5, 0, 255) : rgba(9, 9, 9, 9)) << x << y;
        }
    EXPECT_EQ(source->renders, 1);
    EXPECT_EQ(source->ends, 1);
    EXPECT_EQ(source->prefetches, 1);

    // A source that misses the target is not rendered.
    l.offset_x() = 4;
    l.over(view);
    EXPECT_EQ(source->renders, 1);
    // Prefetching happens once per over() and before clipping, so it is counted even for a source
    // that is then not rendered.
    EXPECT_EQ(source->prefetches, 2);

    // Tree point (100, 50) lands in pixel (0, 0) of a target placed there.
    layer at(new counting_image(1, 1, {7, 7, 7, 255}));
    at.offset_x() = 100;
    at.offset_y() = 50;
    auto small = target_of(2, 2, {});
    const int position[2] = {100, 50};
    at.over(small, position);
    EXPECT_EQ(of(small(0, 0)), rgba(7, 7, 7, 255));
    EXPECT_EQ(of(small(1, 1)), rgba(0, 0, 0, 0));
}

TEST(LayerCompositing, MaskRectangleAndDefault)
{
    const pixel_bgra_u8 red{0, 0, 255, 255}, white{255, 255, 255, 255};
    struct row {
        int mx, my, mw, mh, fill, def;
        bool enabled;
        int x, y;
        std::array<int, 4> expect;
    };
    // Red over white at weight m + 1 lowers blue and green and keeps red at 255. For m = 100 that
    // is (255 * 155) >> 8 = 154.
    auto masked = [&](int m) { return rgba((255 * (256 - (m + 1))) >> 8, (255 * (256 - (m + 1))) >> 8, 255, 255); };
    // Mask offsets are in the same coordinates as the layer. Inside the mask's rectangle its
    // pixels count, outside it the default value does.
    for (const row& r : {
             // Left half covered with 255, default 0 hides the right half.
             row{0, 0, 2, 4, 255, 0, true, 1, 2, rgba(0, 0, 255, 255)},
             row{0, 0, 2, 4, 255, 0, true, 2, 2, rgba(255, 255, 255, 255)},
             row{0, 0, 2, 4, 100, 0, true, 0, 0, masked(100)},
             // A mask at (2, 3): pixel (2, 3) reads mask (0, 0), (1, 3) the default.
             // Mask 0 still mixes with weight 1, lowering blue and green by one.
             row{2, 3, 1, 1, 0, 255, true, 2, 3, rgba(254, 254, 255, 255)},
             row{2, 3, 1, 1, 0, 255, true, 1, 3, rgba(0, 0, 255, 255)},
             row{2, 3, 1, 1, 0, 255, true, 2, 2, rgba(0, 0, 255, 255)},
             // Disabled settings draw as if there were no mask.
             row{0, 0, 2, 4, 0, 0, false, 3, 3, rgba(0, 0, 255, 255)},
         }) {
        auto target = target_of(4, 4, white);
        layer l(new counting_image(4, 4, red), mask_of(r.mw, r.mh, static_cast<std::uint8_t>(r.fill)));
        l.mask().offset_x() = r.mx;
        l.mask().offset_y() = r.my;
        l.mask().default_value() = static_cast<unsigned char>(r.def);
        l.mask().enabled() = r.enabled;
        l.over(target);
        EXPECT_EQ(of(target(r.x, r.y)), r.expect) << r.mx << " " << r.fill << " " << r.x << "," << r.y;
    }
}

TEST(LayerCompositing, OpacityPassesDownInPlace)
{
    // 128 on the group gives each child (255 * 129) >> 8 = 128.
    layer group;
    group.opacity() = 128;
    group.push_back(image_layer(1, 1, {0, 0, 0, 255}));
    auto target = target_of(1, 1, {200, 200, 200, 0});
    group.over(target);
    const int w = 128 + 1;
    // Weight 129 on black leaves (127 * 200) >> 8 = 99 of the target's colour. The target's alpha
    // starts at 0, so it ends at the coverage of 128.
    EXPECT_EQ(of(target(0, 0)), rgba((256 - w) * 200 >> 8, (256 - w) * 200 >> 8, (256 - w) * 200 >> 8, 128));

    // An effective opacity of 0 draws nothing but counts as drawn: the next
    // layer multiplies with the target instead of covering it.
    layer root;
    root.blend_mode() = blend_pass_through;
    auto hidden = image_layer(1, 1, {0, 0, 0, 255});
    hidden->opacity() = 0;
    root.push_back(hidden);
    root.push_back(image_layer(1, 1, {128, 128, 128, 255}, 0, 0, blend_multiply));
    target = pixel_bgra_u8{200, 200, 200, 255};
    root.over(target);
    // (200 * 128) >> 8 = 100. Had the hidden layer not counted as drawn, this layer would be first
    // and would leave 128.
    EXPECT_EQ(of(target(0, 0)), rgba(100, 100, 100, 255));
}

TEST(LayerCompositing, ScreenGroupThroughTemporary)
{
    auto screen_group = [] {
        auto g = std::make_shared<layer>();
        g->blend_mode() = blend_screen;
        g->push_back(image_layer(1, 1, {100, 100, 100, 255}, 0, 0, blend_multiply));
        return g;
    };
    // Alone, the group is drawn normally: its first child lands in the
    // temporary with normal arithmetic.
    auto target = target_of(2, 1, {50, 50, 50, 255});
    screen_group()->over(target);
    // Multiplying with the white of the temporary would give (255 * 100) >> 8 = 99, so the exact
    // 100 shows the normal mode.
    EXPECT_EQ(of(target(0, 0)), rgba(100, 100, 100, 255));
    // Coverage 0 still mixes with weight 1: white gives (255 * 50 + 255) >> 8 = 50, where black
    // would lower the pixel to 49.
    EXPECT_EQ(of(target(1, 0)), rgba(50, 50, 50, 255));  // transparent white leaves it

    // Above something already drawn, the temporary is screened on.
    layer root;
    root.blend_mode() = blend_pass_through;
    root.push_back(image_layer(2, 1, {50, 50, 50, 255}));
    root.push_back(screen_group());
    target = pixel_bgra_u8{0, 0, 0, 255};
    root.over(target);
    // 205 * 155 = 31775, shifted right by 8 that is 124, so s is 131.
    const int s = 255 - (((255 - 50) * (255 - 100)) >> 8);
    EXPECT_EQ(of(target(0, 0)), rgba(s, s, s, 255));
    EXPECT_EQ(of(target(1, 0)), rgba(50, 50, 50, 255));
}

TEST(LayerCompositing, TreeWithoutImagesLeavesTarget)
{
    layer root;
    // This layer has a mask but no image, so the tree holds nothing to draw and even the target's
    // alpha must stay.
    root.push_back(std::make_shared<layer>(mask_of(2, 2, 0)));
    root.push_back(nullptr);
    auto target = target_of(2, 2, {1, 2, 3, 4});
    root.over(target);
    EXPECT_EQ(of(target(1, 1)), rgba(1, 2, 3, 4));
}

TEST(LayerCompositing, FarOffsetsDoNotOverflow)
{
    layer root;
    // Screen keeps the group from drawing in place, so the size of its temporary is worked out
    // from these extreme bounds too.
    root.blend_mode() = blend_screen;
    // The right edge, INT32_MAX - 2 + 4, does not fit in an int, and together with the layer at
    // INT32_MIN the bounds are wider than an int can hold.
    root.push_back(image_layer(4, 4, {1, 1, 1, 255}, INT32_MAX - 2, INT32_MAX - 2));
    root.push_back(image_layer(4, 4, {1, 1, 1, 255}, INT32_MIN, INT32_MIN));
    auto target = target_of(2, 2, {9, 9, 9, 9});
    root.over(target);
    // Seen from here the first layer starts at -1 and covers the 2 by 2 target, while INT32_MIN
    // minus this position would overflow an int.
    const int far[2] = {INT32_MAX - 1, INT32_MAX - 1};
    root.over(target, far);
    EXPECT_EQ(of(target(0, 0)), rgba(1, 1, 1, 255));
}

}  // namespace
}  // namespace Kelvo::Bitmaps::layered
