// Loaded images: round trips through files and memory for every pixel type
// FreeImage can store, adoption rules, copies, size bounds and derived images.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <fstream>
#include <memory>
#include <vector>

#include "kelvo/bitmaps/image_limits.h"
#include "kelvo/bitmaps/image_writer.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/tests/http_test_server.h"
#include "kelvo/bitmaps/tests/test_pictures.h"
#include "kelvo/bitmaps/wide_text.h"

namespace {

using namespace Kelvo::Bitmaps;
using io::read_with_info;
using test::asymmetric_picture;
using test::same_pixels;
using test::temp_dir;

// Writes T to a file, loads it again and compares pixels. The type is checked with ASSERT first,
// because same_pixels<T> views the image as bitmap<T>, which makes sense for the matching type
// alone. A failed ASSERT leaves just this helper, so the calling test goes on with its next
// format, and SCOPED_TRACE puts the extension into the message.
template <typename T>
void expect_round_trip_through_file(const char* extension, read_with_info::e_bitmap_type expected)
{
    SCOPED_TRACE(extension);
    temp_dir dir;
    const bitmap<T> picture = asymmetric_picture<T>();
    const std::wstring path = dir.file(std::string("p.") + extension);
    ASSERT_TRUE(io::write(path.c_str(), picture));
    read_with_info loaded(path.c_str(), 0);
    ASSERT_EQ(loaded.type(), expected);
    EXPECT_EQ(loaded.xres(), test::picture_w);
    EXPECT_EQ(loaded.yres(), test::picture_h);
    EXPECT_TRUE(same_pixels<T>(loaded, picture));
}

// The same name chooses the encoder and the decoder. The loader gets a pointer into encoded, so
// encoded has to live until the constructor has read it.
template <typename T>
void expect_round_trip_through_memory(const wchar_t* name, read_with_info::e_bitmap_type expected)
{
    SCOPED_TRACE(io::wide_to_narrow(name));
    const bitmap<T> picture = asymmetric_picture<T>();
    const io::write_to_memory encoded(name, picture);
    ASSERT_FALSE(encoded.error());
    read_with_info loaded(name, encoded.data().data(), encoded.data().size());
    ASSERT_EQ(loaded.type(), expected);
    EXPECT_TRUE(same_pixels<T>(loaded, picture));
}

TEST(loaded_image, every_storable_pixel_type_survives_a_file_with_orientation_and_channel_order)
{
    expect_round_trip_through_file<pixel_y_u8>("png", read_with_info::y_u8);
    expect_round_trip_through_file<pixel_y_u8>("tif", read_with_info::y_u8);
    expect_round_trip_through_file<pixel_bgr_u8>("png", read_with_info::bgr_u8);
    expect_round_trip_through_file<pixel_bgr_u8>("bmp", read_with_info::bgr_u8);
    expect_round_trip_through_file<pixel_bgr_u8>("tif", read_with_info::bgr_u8);
    expect_round_trip_through_file<pixel_bgra_u8>("png", read_with_info::bgra_u8);
    expect_round_trip_through_file<pixel_bgra_u8>("tif", read_with_info::bgra_u8);
    expect_round_trip_through_file<pixel_bgra_u16>("png", read_with_info::bgra_u16);
    expect_round_trip_through_file<pixel_bgra_u16>("tif", read_with_info::bgra_u16);
    expect_round_trip_through_file<pixel_bgra_f32>("tif", read_with_info::bgra_f32);
    expect_round_trip_through_file<pixel_bgra_f32>("exr", read_with_info::bgra_f32);
    // 32-bit floats without alpha have only the memory writer.
    expect_round_trip_through_memory<pixel_bgr_f32>(L"p.tif", read_with_info::bgr_f32);
    expect_round_trip_through_memory<pixel_bgr_f32>(L"p.exr", read_with_info::bgr_f32);
    expect_round_trip_through_memory<pixel_bgra_u8>(L"p.png", read_with_info::bgra_u8);
}

TEST(loaded_image, holds_our_bitmaps_and_blank_images_of_each_depth)
{
    const bitmap<pixel_bgra_u16> deep = asymmetric_picture<pixel_bgra_u16>();
    read_with_info held(deep);
    ASSERT_EQ(held.type(), read_with_info::bgra_u16);
    EXPECT_TRUE(same_pixels<pixel_bgra_u16>(held, deep));

    struct row {
        int bits;
        read_with_info::e_bitmap_type type;
    };
    // Bits are channels times depth: 48 is 3 x 16 and 96 is 3 x 32. Depths 16 and 0 match no type,
    // so the image has type none and reports an error.
    for (const row r : {row{8, read_with_info::y_u8}, row{24, read_with_info::bgr_u8}, row{32, read_with_info::bgra_u8},
                        row{48, read_with_info::bgr_u16}, row{64, read_with_info::bgra_u16},
                        row{96, read_with_info::bgr_f32}, row{128, read_with_info::bgra_f32}, row{16, read_with_info::none},
                        row{0, read_with_info::none}}) {
        SCOPED_TRACE(r.bits);
        read_with_info blank(10, 10, r.bits);
        EXPECT_EQ(blank.type(), r.type);
        EXPECT_EQ(blank.error(), r.type == read_with_info::none);
    }
    read_with_info blank(4, 2, 48);
    // The conversion yields a view of the image inside blank, so blank must outlive it. A new
    // image starts with zero pixels.
    const bitmap<pixel_bgr_u16>& zero = blank;
    EXPECT_EQ(zero(3, 1).r, 0);
    EXPECT_EQ(zero(0, 0).b, 0);
}

TEST(loaded_image, copies_hold_their_own_image)
{
    auto original = std::make_unique<read_with_info>(asymmetric_picture<pixel_bgra_u8>());
    original->set_h273_color_primaries(9);
    original->set_h273_transfer_characteristics(16);
    read_with_info copy(*original);
    read_with_info assigned;
    assigned = *original;
    ASSERT_EQ(copy.type(), read_with_info::bgra_u8);
    ASSERT_EQ(assigned.type(), read_with_info::bgra_u8);
    EXPECT_EQ(copy.get_h273_color_primaries(), 9);
    EXPECT_EQ(copy.get_h273_transfer_characteristics(), 16);

    bitmap<pixel_bgra_u8>& pixels = *original;
    const bitmap<pixel_bgra_u8>& copied = copy;
    EXPECT_NE(copied.m_data, pixels.m_data);
    // Writing through the original must not show in the copy. The reference pixels points into the
    // original and must not be used after the reset below, while copied belongs to copy and stays
    // valid.
    pixels(0, 0) = pixel_bgra_u8{1, 2, 3, 4};
    EXPECT_NE(copied(0, 0).b, 1);
    // Each releases only its own image: the copies outlive the original.
    original.reset();
    EXPECT_TRUE(same_pixels<pixel_bgra_u8>(copy, asymmetric_picture<pixel_bgra_u8>()));
    assigned = copy;
    // Self-assignment has to keep the image; releasing the old one before copying would lose it.
    assigned = assigned;
    EXPECT_TRUE(same_pixels<pixel_bgra_u8>(assigned, asymmetric_picture<pixel_bgra_u8>()));
    read_with_info empty;
    assigned = empty;
    EXPECT_TRUE(assigned.error());
}

TEST(loaded_image, adopts_by_layout)
{
    temp_dir dir;
    // A 24-bit picture is opaque; a 32-bit one whose last pixel has alpha 254 is not.
    bitmap<pixel_bgra_u8> rgba(3, 2);
    rgba = pixel_bgra_u8{10, 20, 30, 255};
    ASSERT_TRUE(io::write(dir.file("opaque.png").c_str(), rgba));
    // The changed pixel is the last one of the 3 x 2 picture, so a search for alpha that stops
    // early would call it opaque.
    rgba(2, 1).a = 254;
    ASSERT_TRUE(io::write(dir.file("alpha.png").c_str(), rgba));
    ASSERT_TRUE(io::write(dir.file("rgb.png").c_str(), asymmetric_picture<pixel_bgr_u8>()));
    // A file with an alpha channel in which all values are 255 counts as having no alpha.
    EXPECT_FALSE(read_with_info(dir.file("opaque.png").c_str(), 0).has_alpha());
    EXPECT_TRUE(read_with_info(dir.file("alpha.png").c_str(), 0).has_alpha());
    EXPECT_FALSE(read_with_info(dir.file("rgb.png").c_str(), 0).has_alpha());

    // A palette GIF is taken as 32-bit BGRA; 16-bit grey is no layout of ours.
    FIBITMAP* palette = FreeImage_Allocate(4, 4, 8);
    RGBQUAD* entries = FreeImage_GetPalette(palette);
    for (int i = 0; i < 256; ++i) entries[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    ASSERT_TRUE(FreeImage_Save(FIF_GIF, palette, io::wide_to_narrow(dir.file("p.gif")).c_str(), 0));
    FreeImage_Unload(palette);
    EXPECT_EQ(read_with_info(dir.file("p.gif").c_str(), 0).type(), read_with_info::bgra_u8);
    FIBITMAP* grey16 = FreeImage_AllocateT(FIT_UINT16, 4, 4, 16);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, grey16, io::wide_to_narrow(dir.file("g16.png")).c_str(), 0));
    FreeImage_Unload(grey16);
    EXPECT_TRUE(read_with_info(dir.file("g16.png").c_str(), 0).error());

    // Unknown extensions, missing files and unknown names in memory give nothing,
    // and leave the image-file lock free for the next load.
    std::ofstream(io::wide_to_narrow(dir.file("x.unknownext"))) << "data";
    EXPECT_TRUE(read_with_info(dir.file("x.unknownext").c_str(), 0).error());
    EXPECT_TRUE(read_with_info(dir.file("x.unknownext").c_str(), 96).error());
    // The same file loads with 0 as second argument further down, so the failure here comes from
    // the negative value.
    EXPECT_TRUE(read_with_info(dir.file("rgb.png").c_str(), -96).error());
    EXPECT_TRUE(read_with_info(dir.file("missing.png").c_str(), 0).error());
    const char bytes[] = "not an image";
    EXPECT_TRUE(read_with_info(L"x.unknownext", bytes, sizeof bytes).error());
    EXPECT_TRUE(read_with_info(L"x.png", bytes, sizeof bytes).error());
    EXPECT_FALSE(read_with_info(dir.file("rgb.png").c_str(), 0).error());
    // The check goes by extension, without regard to case; no a.JPG is created here.
    EXPECT_TRUE(read_with_info::is_readable(L"a.JPG"));
    EXPECT_FALSE(read_with_info::is_readable(L"a.unknownext"));
}

// A BMP header of the given size over a few bytes of pixels.
std::vector<unsigned char> bmp_claiming(std::int32_t width, std::int32_t height, std::uint16_t bits)
{
    // The header takes 14 + 40 = 54 bytes, which is also the pixel offset stored at byte 10. With
    // 64 bytes of pixels the file is 118 bytes long whatever size it claims.
    std::vector<unsigned char> f(54 + 64, 0);
    // BMP fields are little-endian, so the low byte goes first: 54 is stored as 54, 0, 0, 0.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    f[26] = 1;
    f[28] = static_cast<unsigned char>(bits);
    return f;
}

TEST(loaded_image, refuses_pictures_past_the_size_bound_before_decoding)
{
    // Headers whose byte counts pass 32 bits, or the bound, decode to nothing.
    for (const auto& f : {bmp_claiming(65536, 65536, 32), bmp_claiming(100000, 100000, 24), bmp_claiming(-1, 5, 24),
                          bmp_claiming(0x7fffffff, 0x7fffffff, 32)}) {
        // 65536 x 65536 pixels of 4 bytes are 2^34 bytes, which is 0 in 32-bit arithmetic, so a
        // bound tested on a wrapped product would let the picture through. A negative width is
        // refused as well.
        read_with_info loaded(L"huge.bmp", f.data(), f.size());
        EXPECT_TRUE(loaded.error());
    }
    const io::write_to_memory png(L"x.png", bitmap<pixel_bgra_u8>(20, 20));
    // The picture needs 20 * 20 * 4 = 1600 bytes. A bound of 1599 refuses it and 1600 accepts it,
    // so a picture of exactly the bound is allowed. A blank image over the bound is refused like a
    // decoded one.
    io::set_max_decoded_image_bytes(20 * 20 * 4 - 1);
    EXPECT_TRUE(read_with_info(L"x.png", png.data().data(), png.data().size()).error());
    EXPECT_TRUE(read_with_info(20, 20, 32).error());
    io::set_max_decoded_image_bytes(20 * 20 * 4);
    EXPECT_FALSE(read_with_info(L"x.png", png.data().data(), png.data().size()).error());
    // The bound outlasts the test, so it goes back to the default for the tests that follow. The
    // checks above use EXPECT, which lets control reach this line after a failure.
    io::set_max_decoded_image_bytes(io::default_max_decoded_image_bytes);
    // Blocks that FreeImage's 32-bit memory streams cannot count are refused.
    EXPECT_TRUE(read_with_info(L"x.png", png.data().data(), (1ull << 32) + png.data().size()).error());
}

TEST(loaded_image, derived_images)
{
    read_with_info wide(200, 100, 24);
    read_with_info tall(100, 200, 8);
    // p_icon hands over a new image that the caller owns. The longer side becomes 64 and the other
    // follows: 100 * 64 / 200 = 32.
    std::unique_ptr<read_with_info> a(wide.p_icon(64));
    std::unique_ptr<read_with_info> b(tall.p_icon(64));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->xres(), 64);
    EXPECT_EQ(a->yres(), 32);
    EXPECT_EQ(b->xres(), 32);
    EXPECT_EQ(b->yres(), 64);
    EXPECT_EQ(a->type(), read_with_info::bgra_u8);
    EXPECT_EQ(read_with_info().p_icon(64), nullptr);

    // Keeping the type keeps our channel order; a box filter at the same size
    // changes no pixel.
    read_with_info deep(asymmetric_picture<pixel_bgra_u16>());
    // The last argument keeps the pixel type; with false, as for eight below, the result is 8-bit
    // BGRA.
    std::unique_ptr<read_with_info> same(deep.p_resized(test::picture_w, test::picture_h, 0, true));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->type(), read_with_info::bgra_u16);
    EXPECT_TRUE(same_pixels<pixel_bgra_u16>(*same, asymmetric_picture<pixel_bgra_u16>()));
    std::unique_ptr<read_with_info> eight(deep.p_resized(test::picture_w, test::picture_h, 0, false));
    ASSERT_TRUE(eight);
    const bitmap<pixel_bgra_u8>& e = *eight;
    const bitmap<pixel_bgra_u16> d = asymmetric_picture<pixel_bgra_u16>();
    EXPECT_EQ(e(4, 0).b, d(4, 0).b >> 8);
    EXPECT_EQ(e(4, 0).r, d(4, 0).r >> 8);

    bitmap<pixel_bgra_u8> palette;
    bitmap<unsigned char> indices;
    read_with_info colours(asymmetric_picture<pixel_bgr_u8>());
    // A last argument of 2 is refused and 0 is accepted. The palette is a bitmap one line high, so
    // colour i is at palette(i, 0).
    EXPECT_FALSE(colours.quantize(palette, &indices, 2));
    ASSERT_TRUE(colours.quantize(palette, &indices, 0));
    EXPECT_EQ(palette.yres(), 1);
    EXPECT_GT(palette.xres(), 0);
    EXPECT_EQ(palette(0, 0).a, 255);
    EXPECT_EQ(indices.xres(), test::picture_w);
    EXPECT_EQ(indices.yres(), test::picture_h);
    // The indices pick the picture's own colours back out of the palette.
    const pixel_bgra_u8 top_left = palette(indices(0, 0), 0);
    const bitmap<pixel_bgr_u8> source = asymmetric_picture<pixel_bgr_u8>();
    EXPECT_NEAR(top_left.b, source(0, 0).b, 8);
    EXPECT_NEAR(top_left.r, source(0, 0).r, 8);
}

TEST(loaded_image, converts_in_place_keeping_colours)
{
    const bitmap<pixel_bgra_u16> d = asymmetric_picture<pixel_bgra_u16>();
    const int b8 = d(4, 2).b >> 8;
    const int r8 = d(4, 2).r >> 8;
    read_with_info image(d);
    image.convert_to_bgra_u8();
    ASSERT_EQ(image.type(), read_with_info::bgra_u8);
    // Views are taken afresh after a conversion, since a conversion replaces the image and its
    // type.
    const bitmap<pixel_bgra_u8>& p = image;
    EXPECT_EQ(p(4, 2).b, b8);
    EXPECT_EQ(p(4, 2).r, r8);
    image.convert_to_bgra_f32();
    ASSERT_EQ(image.type(), read_with_info::bgra_f32);
    const bitmap<pixel_bgra_f32>& f = image;
    // The float comes from the 8-bit value and not from the 16-bit original, because the
    // conversion starts from what the image holds now.
    EXPECT_NEAR(f(4, 2).b, b8 / 255.0, 1e-6);
    EXPECT_NEAR(f(4, 2).r, r8 / 255.0, 1e-6);

    read_with_info grey(asymmetric_picture<pixel_bgr_u8>());
    grey.convert_to_y_u8();
    EXPECT_EQ(grey.type(), read_with_info::y_u8);
    EXPECT_EQ(static_cast<const bitmap<pixel_y_u8>&>(grey).xres(), test::picture_w);
    grey.clear();
    EXPECT_TRUE(grey.error());
    EXPECT_EQ(static_cast<const bitmap<pixel_y_u8>&>(grey).m_data, nullptr);

    // FreeImage has no grey form of float pictures: the image is gone, the
    // type stays what it was, and no view is left over the released pixels.
    image.convert_to_y_u8();
    EXPECT_EQ(static_cast<const bitmap<pixel_bgra_f32>&>(image).m_data, nullptr);
    // With the pixels gone, p_icon has to return null although type still names a float layout.
    EXPECT_EQ(image.p_icon(4), nullptr);
}

TEST(loaded_image, delivers_video_and_alpha)
{
    read_with_info image(asymmetric_picture<pixel_bgr_u8>());
    bitmap_422<pixel_ycbcr_u8> video;
    bitmap<pixel_a_u8> alpha;
    ASSERT_TRUE(image.get(video, alpha));
    EXPECT_EQ(video.m_xres, 5);
    EXPECT_EQ(video.m_yres, 3);
    // Five pixels need three pairs of 4 bytes, 12 in all, and the line is padded to 16.
    EXPECT_EQ(video.m_stride_in_bytes, 16);
    EXPECT_EQ(alpha.xres(), 5);
    // The picture has no alpha, so the alpha plane is filled with 255.
    EXPECT_EQ(alpha(4, 2).a, 255);

    bitmap<pixel_bgra_u8> rgba = asymmetric_picture<pixel_bgra_u8>();
    read_with_info with_alpha(rgba);
    bitmap_422<pixel_ycbcr_u8> narrow;
    // narrow already has a size, one column less than the picture, and get has to accept it. The
    // alpha bitmap starts empty and still takes the picture's full width, so column 4 is valid
    // there.
    ASSERT_TRUE(narrow.resize(4, 3));
    bitmap<pixel_a_u8> a2;
    ASSERT_TRUE(with_alpha.get(narrow, a2));
    EXPECT_EQ(a2(4, 2).a, rgba(4, 2).a);
    EXPECT_FALSE(read_with_info().get(video));
    // A target larger than the picture is filled where the picture reaches and
    // no line is read past it.
    bitmap_422<pixel_ycbcr_u8> large;
    bitmap<pixel_a_u8> large_alpha(8, 4, 16);
    ASSERT_TRUE(large.resize(8, 4));
    EXPECT_TRUE(with_alpha.get(large, large_alpha));
    EXPECT_EQ(large_alpha(4, 2).a, rgba(4, 2).a);

    temp_dir dir;
    bitmap_422<pixel_ycbcr_u8> untouched;
    bitmap<pixel_a_u8> untouched_alpha;
    // A failed read must leave both targets untouched, so their data pointers are still null.
    EXPECT_FALSE(io::read(dir.file("missing.png").c_str(), untouched, untouched_alpha));
    EXPECT_EQ(untouched.m_data, nullptr);
    EXPECT_EQ(untouched_alpha.m_data, nullptr);
}

TEST(loaded_image, loads_urls_through_the_download)
{
    const io::write_to_memory png(L"x.png", asymmetric_picture<pixel_bgr_u8>());
    // Built from iterators because a PNG contains zero bytes, at which a C string would end.
    const std::string body(png.data().begin(), png.data().end());
    test::http_test_server server;
    server.reply({{test::http_test_server::head(200, "image/png", static_cast<long>(body.size())) + body}});
    std::wstring url = server.url("/pic");
    // The scheme is matched without regard to case.
    url.replace(0, 4, L"HTTP");
    read_with_info loaded(url.c_str(), 0);
    ASSERT_EQ(loaded.type(), read_with_info::bgr_u8);
    EXPECT_TRUE(same_pixels<pixel_bgr_u8>(loaded, asymmetric_picture<pixel_bgr_u8>()));
    // The body is still a valid PNG, so the error has to come from the status 404.
    server.reply({{test::http_test_server::head(404, "image/png", static_cast<long>(body.size())) + body}});
    EXPECT_TRUE(read_with_info(url.c_str(), 0).error());
}

}  // namespace
