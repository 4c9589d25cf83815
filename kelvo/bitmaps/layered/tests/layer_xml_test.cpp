#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelvo/bitmaps/layered/layered_reader.h"
#include "kelvo/bitmaps/layered/tests/layered_writer.h"

namespace Kelvo::Bitmaps::io {
namespace {

using namespace test;

// The first layer of a document whose layer carries these tagged blocks.
struct one_layer {
    bytes file;
    layered_reader doc;
    explicit one_layer(const bytes& blocks, const std::string& name = "n")
        : file(make(blocks, name)), doc(file.data(), file.size())
    {
    }
    static bytes make(const bytes& blocks, const std::string& name)
    {
        document_data d;
        layer_data l;
        l.name = name;
        l.blocks = blocks;
        d.layers.push_back(l);
        return document(d);
    }
    const layered_reader::layer& layer() const { return doc[0]; }
    std::string xml() const { return layer().data_xml() ? layer().data_xml() : ""; }
};

bytes be16(std::initializer_list<int> values)
{
    be_writer w;
    for (int v : values) w.u16(static_cast<unsigned>(v));
    return w.b;
}

const std::string frame_start = "<psd_data>\n\t<adjustments";

TEST(LayerXml, SimpleBlocks)
{
    struct row {
        const char* what;
        bytes blocks;
        std::string adjustments;  // the printed children of "adjustments"
    };
    bytes two_opacities = block("iOpa", {200});
    const bytes second = block("iOpa", {7});
    two_opacities.insert(two_opacities.end(), second.begin(), second.end());
    const row rows[] = {
        {"none", {}, ""},
        {"two fill opacities", two_opacities,
         "\t\t<layer_fill_opacity opacity=\"200\"/>\n\t\t<layer_fill_opacity opacity=\"7\"/>\n"},
        {"clipping", block("clbl", {1}), "\t\t<blend_clipping_elements/>\n"},
        {"clipping off", block("clbl", {0}), ""},
        {"global mask", block("lmgm", {0}), "\t\t<layer_mask_as_global_mask cross=\"false\"/>\n"},
        {"version 0", block("lyvr", {0, 0, 0, 0}), "\t\t<layer_version cross=\"false\"/>\n"},
        {"invert", block("nvrt", {}), "\t\t<invert/>\n"},
        {"posterize 4", block("post", be16({4, 0})), "\t\t<posterize levels=\"4\"/>\n"},
        {"posterize 1", block("post", be16({1, 0})), ""},
        {"posterize 256", block("post", be16({256, 0})), ""},
        {"aligned", block("sn2P", {0, 0, 0, 1}), "\t\t<aligned_rendering/>\n"},
        {"unknown key", block("shmd", {1, 2, 3, 4}), ""},
    };
    for (const row& r : rows) {
        const one_layer l(r.blocks);
        ASSERT_EQ(l.doc.no_layers(), 1) << r.what;
        const std::string expected = r.adjustments.empty()
                                         ? "<psd_data>\n\t<adjustments/>\n</psd_data>\n\n"
                                         : "<psd_data>\n\t<adjustments>\n" + r.adjustments + "\t</adjustments>\n</psd_data>\n\n";
        EXPECT_EQ(l.xml(), expected) << r.what;
    }
}

TEST(LayerXml, LevelsRecords)
{
    be_writer w;
    w.u16(2);
    for (int i = 0; i < 29; ++i) w.add(be16({i, 255, 0, 255, 100}));
    w.key("Lvls");
    w.u16(3);
    w.u16(31);
    for (int i = 29; i < 31; ++i) w.add(be16({i, 200, 1, 254, 250}));
    const one_layer l(block("levl", w.b));
    const std::string xml = l.xml();
    std::size_t count = 0;
    for (std::size_t at = xml.find("<level_record"); at != std::string::npos; at = xml.find("<level_record", at + 1))
        ++count;
    EXPECT_EQ(count, 31u);
    EXPECT_NE(xml.find("<level_record index=\"30\" input_floor=\"30\" input_ceiling=\"200\" output_floor=\"1\" "
                       "output_ceiling=\"254\" gamma=\"2.500000\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("gamma=\"1.000000\""), std::string::npos);
}

TEST(LayerXml, FieldsFromBlocks)
{
    be_writer uni;
    uni.u32(2), uni.u16('G'), uni.u16(0x20ac);
    const one_layer named(block("luni", uni.b), "ascii");
    EXPECT_EQ(std::wstring(named.layer().name()), L"G\u20ac");
    be_writer empty;
    empty.u32(0);
    EXPECT_EQ(std::wstring(one_layer(block("luni", empty.b), "ascii").layer().name()), L"ascii");

    EXPECT_TRUE(one_layer(section_divider(3, "mul ")).layer().group());
    EXPECT_EQ(one_layer(section_divider(3, "mul ")).layer().blend_mode(), layered::blend_multiply);
    EXPECT_FALSE(one_layer(section_divider(0)).layer().group());
    // A section block too short for its blend key keeps the record's.
    EXPECT_EQ(one_layer(block("lsct", {0, 0, 0, 1, '8', 'B', 'I', 'M'})).layer().blend_mode(),
              layered::blend_normal);

    be_writer ref;
    const double x = 12.5, y = -3.0;
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, 8), std::memcpy(&by, &y, 8);
    ref.u32(static_cast<std::uint32_t>(bx >> 32)), ref.u32(static_cast<std::uint32_t>(bx));
    ref.u32(static_cast<std::uint32_t>(by >> 32)), ref.u32(static_cast<std::uint32_t>(by));
    const one_layer referenced(block("fxrp", ref.b));
    EXPECT_EQ(referenced.layer().reference_x(), 12.5f);
    EXPECT_EQ(referenced.layer().reference_y(), -3.0f);

    // Another signature ends the walk: the block after it is not read.
    bytes stop{'8', 'B', '6', '4', 'n', 'v', 'r', 't', 0, 0, 0, 0};
    const bytes after = block("nvrt", {});
    stop.insert(stop.end(), after.begin(), after.end());
    EXPECT_EQ(one_layer(stop).xml().find("invert"), std::string::npos);
}

}  // namespace
}  // namespace Kelvo::Bitmaps::io
