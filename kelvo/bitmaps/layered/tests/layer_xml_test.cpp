/*
 * Feeds layered_reader with documents built byte by byte and checks what reaches the layer: its
 * XML, its fields and its parsed text. A one_layer wraps tagged blocks into a document with a
 * single layer and keeps the bytes and the reader together. The tests also pin how far a fault
 * reaches. An unknown key is skipped, a bad descriptor or type tool costs just its own element, a
 * different signature ends the walk over the blocks, and a bad effects block sets error() and
 * leaves no layers read.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "kelvo/bitmaps/layered/layered_reader.h"
#include "kelvo/bitmaps/layered/tests/layered_writer.h"

namespace Kelvo::Bitmaps::io {
namespace {

using namespace test;
using namespace std::string_literals;

// The first layer of a document whose layer carries these tagged blocks.
struct one_layer {
    // Must be declared before doc: members are initialised in this order, and doc is constructed
    // from file.data().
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
    // A null data_xml() becomes an empty string, so searches on the result stay valid when a
    // document gave no XML.
    std::string xml() const { return layer().data_xml() ? layer().data_xml() : ""; }
};

// Writes the values as consecutive 16-bit big-endian numbers: 4 and 0 become the bytes 0, 4, 0, 0.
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
    // The same key twice in one layer: both blocks must be printed, in file order, and the later
    // one must not replace the first.
    bytes two_opacities = block("iOpa", {200});
    const bytes second = block("iOpa", {7});
    two_opacities.insert(two_opacities.end(), second.begin(), second.end());
    // An empty string means that the block leaves no trace in the XML. Flags differ here: clbl
    // with 0 prints no element, while lmgm and lyvr with 0 print cross="false". Posterize drops 1
    // and 256, the values next to the range 2 to 255.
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
        // Without children the adjustments element closes itself, so the two cases need different
        // frames. The comparison covers the whole text, including tabs and the blank line at the
        // end.
        const std::string expected = r.adjustments.empty()
                                         ? "<psd_data>\n\t<adjustments/>\n</psd_data>\n\n"
                                         : "<psd_data>\n\t<adjustments>\n" + r.adjustments + "\t</adjustments>\n</psd_data>\n\n";
        EXPECT_EQ(l.xml(), expected) << r.what;
    }
}

TEST(LayerXml, LevelsRecords)
{
    be_writer w;
    // The block opens with version 2 and 29 fixed records. The rest follow after the Lvls key with
    // a version of their own.
    w.u16(2);
    for (int i = 0; i < 29; ++i) w.add(be16({i, 255, 0, 255, 100}));
    w.key("Lvls");
    w.u16(3);
    // This count is the total and includes the 29 records above, so 31 means that two more follow,
    // with indices 29 and 30.
    w.u16(31);
    for (int i = 29; i < 31; ++i) w.add(be16({i, 200, 1, 254, 250}));
    const one_layer l(block("levl", w.b));
    const std::string xml = l.xml();
    std::size_t count = 0;
    // The search resumes one past the last hit, as starting at the hit itself would find it again
    // for ever.
    for (std::size_t at = xml.find("<level_record"); at != std::string::npos; at = xml.find("<level_record", at + 1))
        ++count;
    EXPECT_EQ(count, 31u);
    // The last record proves that the second run is read from the right offset. Gamma is stored in
    // hundredths, so 250 prints as 2.500000.
    EXPECT_NE(xml.find("<level_record index=\"30\" input_floor=\"30\" input_ceiling=\"200\" output_floor=\"1\" "
                       "output_ceiling=\"254\" gamma=\"2.500000\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("gamma=\"1.000000\""), std::string::npos);
}

TEST(LayerXml, FieldsFromBlocks)
{
    be_writer uni;
    // The name is a count of 2 followed by that many UTF-16 units, and it takes precedence over
    // the record's name "ascii".
    uni.u32(2), uni.u16('G'), uni.u16(0x20ac);
    const one_layer named(block("luni", uni.b), "ascii");
    EXPECT_EQ(std::wstring(named.layer().name()), L"G\u20ac");
    be_writer empty;
    // A Unicode name of length 0 must not wipe out the name from the record.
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
    // The doubles are copied bit by bit into integers and written high half first. Both 12.5 and
    // -3 are exact as float, so the comparisons below can be exact too.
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

TEST(LayerXml, DescriptorItems)
{
    // An item is a key, a four-letter type and then the data. Finishing inner first yields a
    // complete descriptor, which an Objc item carries in the same form as the outer body.
    descriptor_writer inner;
    inner.key("Rd  "), inner.w.key("doub"), inner.w.add(real_be(12.5));
    descriptor_writer d;
    d.key("Clr "), d.w.key("Objc"), d.w.add(inner.done());
    d.key("long"), d.w.key("long"), d.w.i32(-7);
    d.key("bool"), d.w.key("bool"), d.w.u8(1);
    // A length of 0 in front of an identifier means that a four-character key follows, as for BlnM
    // and Nrml here.
    d.key("enum"), d.w.key("enum"), d.w.u32(0), d.w.key("BlnM"), d.w.u32(0), d.w.key("Nrml");
    d.key("Angl"), d.w.key("UntF"), d.w.key("#Ang"), d.w.add(real_be(-1));
    // Items of a list carry no key of their own, so the long inside is expected without a key_name
    // attribute.
    d.key("list"), d.w.key("VlLs"), d.w.i32(1), d.w.key("long"), d.w.i32(3);
    // The count is in UTF-16 units; 0xe9 must come out as the two UTF-8 bytes c3 a9.
    d.key("Nm  "), d.w.key("TEXT"), d.w.u32(1), d.w.u16(0xe9);
    // The descriptor version, 16, stands in front of the descriptor's body.
    bytes soco{0, 0, 0, 16};
    const bytes body = d.done();
    soco.insert(soco.end(), body.begin(), body.end());
    const one_layer l(block("SoCo", soco));
    const std::string xml = l.xml();
    for (const char* line : {
             "<solid_color_sheet>",
             "<object key_name=\"Clr \" ostype=\"Objc\">",
             "<double key_name=\"Rd  \" ostype=\"doub\" value=\"12.500000\"/>",
             "<long key_name=\"long\" ostype=\"long\" value=\"-7\"/>",
             "<bool key_name=\"bool\" ostype=\"bool\" value=\"true\"/>",
             "<enum key_name=\"enum\" ostype=\"enum\" key=\"BlnM\" value=\"Nrml\"/>",
             "<float key_name=\"Angl\" ostype=\"UntF\" units=\"#Ang\" value=\"-1.000000\"/>",
             "<object_list key_name=\"list\" ostype=\"VlLs\">",
             "<long ostype=\"long\" value=\"3\"/>",
             "<text key_name=\"Nm  \" ostype=\"TEXT\" value=\"\xc3\xa9\"/>",
         })
        EXPECT_NE(xml.find(line), std::string::npos) << line << "\n" << xml;
    // A locale whose decimal mark is a comma prints the same numbers.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        // The locale may not be installed, in which case setlocale returns null and this check is
        // skipped. LC_NUMERIC is put back to "C" afterwards because it holds for the whole process
        // and later tests would inherit it.
        EXPECT_EQ(one_layer(block("SoCo", soco)).xml(), xml);
        std::setlocale(LC_NUMERIC, "C");
    }

    // Objects nested past the bound, and an unknown type, leave the sheet out.
    descriptor_writer deep;
    // The type "obj " has no known size, so the reader cannot step over the item and has to give
    // up on the descriptor.
    deep.key("x   "), deep.w.key("obj ");
    bytes bad{0, 0, 0, 16};
    const bytes deep_body = deep.done();
    bad.insert(bad.end(), deep_body.begin(), deep_body.end());
    EXPECT_EQ(one_layer(block("SoCo", bad)).xml().find("solid_color_sheet"), std::string::npos);
    bytes nested = descriptor_writer().done();
    // Built from the inside out: each pass wraps the descriptor so far as the one item of a new
    // one, which gives 40 levels. This must end in a refusal and not in unbounded recursion.
    for (int i = 0; i < 40; ++i) {
        descriptor_writer n;
        n.key("o   "), n.w.key("Objc"), n.w.add(nested);
        nested = n.done();
    }
    bytes deep_soco{0, 0, 0, 16};
    deep_soco.insert(deep_soco.end(), nested.begin(), nested.end());
    const one_layer too_deep(block("SoCo", deep_soco));
    // The layer itself survives; it lacks just the element whose descriptor failed.
    EXPECT_EQ(too_deep.doc.no_layers(), 1);
    EXPECT_EQ(too_deep.xml().find("solid_color_sheet"), std::string::npos);
}

// The text is UTF-16 with a byte order mark, so the literal holds zero bytes. The s suffix keeps
// its full length, where a plain char pointer would end at the first zero. The run length of 2
// matches the two letters of "Hi".
const std::string engine =
    "<< /EngineDict << /Editor << /Text (\xfe\xff\x00H\x00i) >> /StyleRun << /RunArray [ << /StyleSheet << "
    "/StyleSheetData << /FontSize 12.0 >> >> >> ] /RunLengthArray [ 2 ] >> >> /ResourceDict << /StyleSheetSet [ "
    "<< /StyleSheetData << /Font 0 >> >> ] >> >>"s;

TEST(LayerXml, TypeToolAndEngineData)
{
    const one_layer l(type_tool(1, 16, engine));
    ASSERT_EQ(l.doc.no_layers(), 1);
    EXPECT_TRUE(l.doc.has_text());
    const std::string xml = l.xml();
    EXPECT_NE(xml.find("<typetool left=\"0\" top=\"0\" right=\"100\" bottom=\"30\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("tx=\"10.000000\""), std::string::npos);
    EXPECT_NE(xml.find("<warp_descriptor/>"), std::string::npos);
    // The size and address of the engine data are not for the XML; an address would also differ
    // from run to run.
    EXPECT_EQ(xml.find("data_size"), std::string::npos);
    EXPECT_EQ(xml.find("data_address"), std::string::npos);
    ASSERT_NE(l.layer().text(), nullptr);
    EXPECT_EQ(l.layer().text()->text, u"Hi");
    EXPECT_EQ(l.layer().text()->font_size, 12.0);
    // The type tool's bounds go into the XML only: the record's text box
    // stays 0, and the record nests no others.
    EXPECT_EQ(l.layer().text_offset_x(), 0.0f);
    EXPECT_EQ(l.layer().text_offset_y(), 0.0f);
    EXPECT_EQ(l.layer().text_width(), 0.0f);
    EXPECT_EQ(l.layer().text_height(), 0.0f);
    EXPECT_EQ(l.layer().no_layers(), 0);
    // Copies share the engine data and the parsed text.
    const layered_reader copy(l.doc);
    // This compares pointers, so a copy that parsed the text again would fail even with equal
    // contents.
    EXPECT_EQ(copy[0].text(), l.layer().text());

    // Another warp descriptor version leaves the type tool out, keeps the layer.
    const one_layer warped(type_tool(1, 0, engine));
    // A type tool that cannot be read is milder than a bad effects block: error() stays false and
    // the layer remains, without the element and without text.
    EXPECT_FALSE(warped.doc.error());
    EXPECT_EQ(warped.doc.no_layers(), 1);
    EXPECT_EQ(warped.xml().find("typetool"), std::string::npos);
    EXPECT_EQ(warped.layer().text(), nullptr);
    EXPECT_EQ(one_layer(type_tool(2, 16, engine)).xml().find("typetool"), std::string::npos);

    // Engine data that does not parse gives no text.
    EXPECT_EQ(one_layer(type_tool(1, 16, "<< /A")).layer().text(), nullptr);
}

TEST(LayerXml, EffectsOfAnotherVersionDiscardTheStructure)
{
    // The block starts with its own version, which must be 0, followed by the descriptor version
    // 16. Here the first is 1, and that costs the whole structure. The block further down differs
    // just in having 0 there, plus an empty descriptor.
    const one_layer l(block("lfx2", {0, 0, 0, 1, 0, 0, 0, 16}));
    EXPECT_TRUE(l.doc.error());
    EXPECT_EQ(l.doc.layers_read(), 0u);
    descriptor_writer d;
    bytes ok{0, 0, 0, 0, 0, 0, 0, 16};
    const bytes body = d.done();
    ok.insert(ok.end(), body.begin(), body.end());
    EXPECT_NE(one_layer(block("lfx2", ok)).xml().find("<effects2/>"), std::string::npos);
}

TEST(LayerXml, LegacyEffects)
{
    be_writer common;
    // The leading 7 is the size of what follows it: 4 bytes of version, 1 for visible and 2 more.
    common.i32(7), common.u32(0), common.u8(0), common.u16(0);
    // Padding that the record's size steps over, so that the records' offsets
    // (45 and 55 bytes after the key) are what finds the next one.
    bytes v0 = shadow(0), v2 = shadow(2);
    // The count comes to 45 - v0.size(), so v0 ends up 45 bytes long, its size field included. The
    // version 2 record is 10 bytes longer, the room that a second colour of five 16-bit values
    // takes.
    v0.insert(v0.end(), 45 - 4 - v0.size() + 4, 0xee);
    v2.insert(v2.end(), 55 - 4 - v2.size() + 4, 0xee);
    // The cmnS at the end can be found only if both shadows are stepped over correctly; otherwise
    // the walk would meet the 0xee filler, an unknown record, and the structure would be
    // discarded.
    const one_layer l(effects_block(0, {effect("cmnS", common.b), effect("dsdw", v0), effect("isdw", v2),
                                        effect("cmnS", common.b)}));
    ASSERT_EQ(l.doc.no_layers(), 1);
    const std::string xml = l.xml();
    EXPECT_NE(xml.find("<effects1 visible=\"false\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<drop_shadow blur=\"-3\" intensity=\"75\" angle=\"-120\" distance=\"5\" "
                       "colorspace_color_a=\"65535\" colorspace_color_r=\"1\" colorspace_color_g=\"2\" "
                       "colorspace_color_b=\"3\" blend_mode=\"Mltp\" enabled=\"true\" use_angle=\"false\" "
                       "opacity=\"191\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<inner_drop_shadow blur=\"-3\""), std::string::npos);
    // The native colour comes from the version 2 record, the inner shadow, and is printed last.
    EXPECT_NE(xml.find("native_color_a=\"4\" native_color_r=\"5\" native_color_g=\"6\" native_color_b=\"7\"/>"),
              std::string::npos);

    // Without a cmnS record there is no visible attribute, but the element still shows that the
    // block was there.
    EXPECT_NE(one_layer(effects_block(0, {})).xml().find("<effects1/>"), std::string::npos);

    be_writer bad_common;
    bad_common.i32(7), bad_common.u32(1), bad_common.u8(1), bad_common.u16(0);
    be_writer glow3;
    glow3.i32(41), glow3.u32(3);
    be_writer bevel;
    bevel.i32(70), bevel.u32(0), bevel.i32(1), bevel.i32(2), bevel.i32(3);
    bevel.key("8BIM"), bevel.key("scrn"), bevel.key("8BIM"), bevel.key("mul ");
    bevel.add(colour(0, 1, 2, 3, 4)), bevel.add(colour(0, 1, 2, 3, 4));
    bevel.u8(5), bevel.b.resize(bevel.b.size() + 8, 0);
    be_writer highlight = bevel;
    // The offset 4 + 4 + 12 + 16 = 36 skips the size, the version, three numbers and four keys,
    // and lands on the highlight colour's 16-bit space. The two bytes 0 and 1 make it 1 in
    // big-endian order.
    highlight.b[4 + 4 + 12 + 16] = 0, highlight.b[4 + 4 + 12 + 16 + 1] = 1;  // highlight space 1
    for (const auto& [what, block_bytes] : {
             std::pair{"version 1", effects_block(1, {})},
             std::pair{"common state version 1", effects_block(0, {effect("cmnS", bad_common.b)})},
             std::pair{"glow version 3", effects_block(0, {effect("oglw", glow3.b)})},
             std::pair{"bevel style 5", effects_block(0, {effect("bevl", bevel.b)})},
             std::pair{"highlight space 1", effects_block(0, {effect("bevl", highlight.b)})},
             std::pair{"unknown effect", effects_block(0, {effect("xxxx", glow3.b)})},
         }) {
        // In contrast to a bad descriptor or type tool, one bad record here must give both an
        // error and a structure without layers.
        const one_layer bad(block_bytes);
        EXPECT_TRUE(bad.doc.error()) << what;
        EXPECT_EQ(bad.doc.layers_read(), 0u) << what;
    }
}

}  // namespace
}  // namespace Kelvo::Bitmaps::io
