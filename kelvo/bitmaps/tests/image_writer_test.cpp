// Image writing: formats from names, channel order in the written file, the
// memory encoder and its sink, and encoder failures.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kelvo/bitmaps/freeimage_memory_sink.h"
#include "kelvo/bitmaps/image_writer.h"
#include "kelvo/bitmaps/loaded_image.h"
#include "kelvo/bitmaps/tests/test_pictures.h"
#include "kelvo/bitmaps/wide_text.h"

namespace {

using namespace Kelvo::Bitmaps;
using test::temp_dir;

// Binary mode keeps line-end bytes as they are, which the byte-for-byte comparison needs. A file
// that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const std::wstring& path)
{
    std::ifstream in(io::wide_to_narrow(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FreeImage looks at the signature inside the file, not at its extension, so a PNG stored under
// b.jpg is still reported as PNG.
FREE_IMAGE_FORMAT written_format(const std::wstring& path)
{
    return FreeImage_GetFileType(io::wide_to_narrow(path).c_str(), 0);
}

TEST(image_writer, takes_the_format_from_the_name)
{
    temp_dir dir;
    const bitmap<pixel_bgr_u8> picture = test::asymmetric_picture<pixel_bgr_u8>();
    ASSERT_TRUE(io::write(dir.file("a.jpg").c_str(), picture));
    EXPECT_EQ(written_format(dir.file("a.jpg")), FIF_JPEG);
    // The third argument overrides the extension in the path.
    ASSERT_TRUE(io::write(dir.file("b.jpg").c_str(), picture, L".png"));
    EXPECT_EQ(written_format(dir.file("b.jpg")), FIF_PNG);
    // An unknown extension must fail and leave no file behind, not even an empty one.
    EXPECT_FALSE(io::write(dir.file("c.unknownext").c_str(), picture));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "c.unknownext"));
    EXPECT_FALSE(io::write(dir.file("d.png").c_str(), bitmap<pixel_bgr_u8>()));
}

TEST(image_writer, refuses_layouts_a_format_cannot_hold_without_writing)
{
    // FreeImage would write a TGA of 64-bit "pixels", a BMP or XPM of a 16-bit
    // or float picture and a PNG of a float one from bytes that are not the
    // picture's, all reported as written, and end the process on a grey WebP.
    temp_dir dir;
    for (const char* name : {"deep.bmp", "deep.xpm"})
        EXPECT_FALSE(io::write(dir.file(name).c_str(), test::asymmetric_picture<pixel_bgra_u16>())) << name;
    for (const char* name : {"float.bmp", "float.xpm", "float.png"})
        EXPECT_FALSE(io::write(dir.file(name).c_str(), test::asymmetric_picture<pixel_bgra_f32>())) << name;
    // One check covers the five refused writes above: none of them may leave a file in the
    // directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    // The layouts those writers do hold are still written.
    EXPECT_TRUE(io::write(dir.file("deep.png").c_str(), test::asymmetric_picture<pixel_bgra_u16>()));
    EXPECT_TRUE(io::write(dir.file("float.tif").c_str(), test::asymmetric_picture<pixel_bgra_f32>()));
    EXPECT_FALSE(io::write(dir.file("deep.tga").c_str(), test::asymmetric_picture<pixel_bgra_u16>()));
    EXPECT_FALSE(io::write(dir.file("float.tga").c_str(), test::asymmetric_picture<pixel_bgra_f32>()));
    EXPECT_FALSE(io::write(dir.file("alpha.ppm").c_str(), test::asymmetric_picture<pixel_bgra_u8>()));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "deep.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "float.tga"));
    EXPECT_TRUE(io::write_to_memory(L"x.tga", test::asymmetric_picture<pixel_bgr_f32>()).data().empty());
    EXPECT_TRUE(io::write_to_memory(L"x.webp", test::asymmetric_picture<pixel_y_u8>()).data().empty());
    EXPECT_FALSE(io::write_to_memory(L"x.webp", test::asymmetric_picture<pixel_bgr_u8>()).data().empty());
    // A picture held by read_with_info has its own write, which must refuse this layout just as
    // io::write does.
    EXPECT_FALSE(io::read_with_info(test::asymmetric_picture<pixel_bgra_u16>()).write(dir.file("held.tga").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "held.tga"));
}

TEST(image_writer, stores_colours_red_first_and_line_zero_on_top)
{
    // Read back with FreeImage alone, so that our reader cannot hide a swap.
    temp_dir dir;
    bitmap<pixel_bgra_u16> deep(2, 2);
    deep = pixel_bgra_u16{0, 0, 0, 65535};
    deep(0, 0) = pixel_bgra_u16{65535, 0, 0, 65535};
    ASSERT_TRUE(io::write(dir.file("blue.png").c_str(), deep));
    FIBITMAP* image = FreeImage_Load(FIF_PNG, io::wide_to_narrow(dir.file("blue.png")).c_str(), 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(FreeImage_GetImageType(image), FIT_RGBA16);
    // FreeImage's last scan line is the top of the picture.
    const auto* top = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(image, 1));
    EXPECT_EQ(top[0].blue, 65535);
    EXPECT_EQ(top[0].red, 0);
    const auto* bottom = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(image, 0));
    EXPECT_EQ(bottom[0].blue, 0);
    FreeImage_Unload(image);

    bitmap<pixel_bgr_f32> floats(1, 1);
    // Three different values, so an exchange of two channels changes at least one check.
    floats(0, 0) = pixel_bgr_f32{1.0f, 0.5f, 0.0f};
    const io::write_to_memory tiff(L"x.tif", floats);
    ASSERT_FALSE(tiff.error());
    // FreeImage_OpenMemory wraps the caller's bytes without copying them, so tiff has to outlive
    // the stream. The cast is there for the parameter type, as loading does not write to the
    // block.
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(tiff.data().data()), static_cast<DWORD>(tiff.data().size()));
    FIBITMAP* decoded = FreeImage_LoadFromMemory(FIF_TIFF, memory, 0);
    ASSERT_NE(decoded, nullptr);
    const auto* rgb = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(decoded, 0));
    EXPECT_EQ(rgb[0].blue, 1.0f);
    EXPECT_EQ(rgb[0].green, 0.5f);
    EXPECT_EQ(rgb[0].red, 0.0f);
    FreeImage_Unload(decoded);
    FreeImage_CloseMemory(memory);
}

TEST(image_writer, memory_encoding_matches_the_file_and_reports_failure)
{
    temp_dir dir;
    const bitmap<pixel_y_u8> grey = test::asymmetric_picture<pixel_y_u8>();
    ASSERT_TRUE(io::write(dir.file("g.bmp").c_str(), grey));
    const io::write_to_memory bmp(L"g.bmp", grey);
    // Both routes must give identical bytes, so a change to how files are encoded has to reach the
    // memory encoder too.
    EXPECT_EQ(bmp.data(), file_bytes(dir.file("g.bmp")));

    EXPECT_TRUE(io::write_to_memory(L"x.png", bitmap<pixel_bgr_u8>()).error());
    EXPECT_TRUE(io::write_to_memory(L"x.unknownext", grey).error());
    // Encoders that cannot store the picture fail, and what they may have
    // written is not handed out as an image.
    const bitmap<pixel_bgr_f32> floats = test::asymmetric_picture<pixel_bgr_f32>();
    // JPEG holds no float samples, so the error is set and the data is empty; both signs of
    // failure are checked.
    const io::write_to_memory jpeg(L"x.jpg", floats);
    EXPECT_TRUE(jpeg.error());
    EXPECT_TRUE(jpeg.data().empty());
    EXPECT_TRUE(io::write_to_memory(L"x.gif", test::asymmetric_picture<pixel_bgra_f32>()).error());
    EXPECT_TRUE(io::write_to_memory(L"x.hdr", test::asymmetric_picture<pixel_bgra_u8>()).error());
}

TEST(memory_sink, overwrites_after_seeking_back_and_zero_fills_gaps)
{
    std::vector<unsigned char> out;
    // The sink holds the target vector and the write position, which the calls below move as a
    // file position would move.
    io::memory_sink sink{&out, 0};
    FreeImageIO io = io::memory_sink_writer();
    unsigned char abcd[] = {'a', 'b', 'c', 'd'};
    // As with fwrite, the result counts items and not bytes: two items of two bytes store four
    // bytes and return 2.
    EXPECT_EQ(io.write_proc(abcd, 2, 2, &sink), 2u);
    EXPECT_EQ(io.seek_proc(&sink, 1, SEEK_SET), 0);
    EXPECT_EQ(io.write_proc(abcd, 1, 1, &sink), 1u);
    EXPECT_EQ(out, (std::vector<unsigned char>{'a', 'a', 'c', 'd'}));
    // Two past the four bytes is position 6. The write that follows lands there, and the gap at
    // indices 4 and 5 is filled with zeros.
    EXPECT_EQ(io.seek_proc(&sink, 2, SEEK_END), 0);
    EXPECT_EQ(io.tell_proc(&sink), 6);
    EXPECT_EQ(io.write_proc(abcd + 3, 1, 1, &sink), 1u);
    EXPECT_EQ(out, (std::vector<unsigned char>{'a', 'a', 'c', 'd', 0, 0, 'd'}));
    EXPECT_EQ(io.seek_proc(&sink, -1, SEEK_CUR), 0);
    EXPECT_EQ(io.tell_proc(&sink), 6);
    // A seek to before the start, here 6 - 100, has to report failure.
    EXPECT_NE(io.seek_proc(&sink, -100, SEEK_CUR), 0);
    // The sink takes writes alone, so reading returns no items.
    EXPECT_EQ(io.read_proc(abcd, 1, 1, &sink), 0u);
}

}  // namespace
