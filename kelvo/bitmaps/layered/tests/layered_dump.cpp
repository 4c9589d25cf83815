// Test helper for the outside oracles: writes documents with the test-side
// writer, and dumps what the reader and the compositor make of a document.
//   layered_dump write <kind> <file>   kinds: blend, rle8, predicted16,
//     blend16 and float32 (16-bit and float layers over an opaque backdrop),
//     float32_wide (float samples out of 0..1), predicted8 and predicted32
//     (deflated with prediction), masked_group (masks in
//     a group), text (a text layer), effects (legacy and descriptor
//     effects); a kind ending in "_gzip" is
//     written gzip-wrapped. The text and effects documents seed the fuzz
//     target.
//   layered_dump read <file> <dir>     dir/layers.txt: index x y w h type
//     group per record; dir/layer_<i>.raw: RGBA samples (8 or 16 bits or
//     float, native order); dir/masks.txt: index x y w h default colour per layer
//     with a mask, whose samples are in dir/mask_<i>.raw (8 bits);
//     dir/layer_<i>.xml: the layer's XML, where it has one;
//     dir/layer_<i>.text: a text layer's record, one "name value" a line
//       (text and font as UTF-16 code units in hexadecimal);
//     dir/composite.raw: the tree drawn onto the document, RGBA 8 bits.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kelvo/bitmaps/layered/layered_reader.h"
#include "kelvo/bitmaps/layered/tests/layered_writer.h"

namespace {

using namespace Kelvo::Bitmaps;
using namespace Kelvo::Bitmaps::io::test;

bytes plane_8(int w, int h, int seed)
{
    bytes s(static_cast<std::size_t>(w * h));
    for (int i = 0; i < w * h; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 37 + seed * 91) % 256);
    return s;
}

layer_data layer_of(int x, int y, int w, int h, const char* blend, int seed, int alpha_floor, int code)
{
    layer_data l;
    l.left = x, l.top = y, l.right = x + w, l.bottom = y + h;
    l.blend = blend;
    for (int id : {0, 1, 2, -1}) {
        bytes s = plane_8(w, h, seed + id);
        if (id == -1)
            for (auto& v : s) v = static_cast<std::uint8_t>(alpha_floor + v * (255 - alpha_floor) / 255);
        l.channels.push_back({static_cast<std::int16_t>(id), code == 1 ? packbits(s, h) : code == 2 ? zip(s) : raw(s)});
    }
    return l;
}

// 16-bit samples of a layer, raw or deflated; the alpha plane does not fall
// below alpha_floor.
layer_data layer_of_16(int x, int y, int w, int h, const char* blend, int seed, int alpha_floor, bool deflate)
{
    layer_data l;
    l.left = x, l.top = y, l.right = x + w, l.bottom = y + h;
    l.blend = blend;
    for (int id : {0, 1, 2, -1}) {
        bytes s;
        for (int i = 0; i < w * h; ++i) {
            unsigned v = static_cast<unsigned>((i * 5987 + (seed + id) * 40009) % 65536);
            if (id == -1) v = static_cast<unsigned>(alpha_floor + std::uint64_t(v) * unsigned(65535 - alpha_floor) / 65535);
            s.push_back(static_cast<std::uint8_t>(v >> 8));
            s.push_back(static_cast<std::uint8_t>(v));
        }
        l.channels.push_back({static_cast<std::int16_t>(id), deflate ? zip(s) : raw(s)});
    }
    return l;
}

// Float samples of a layer, raw or deflated, big-endian; with wide, a few
// colour samples lie past 1 and below 0. The alpha plane does not fall below
// alpha_floor.
layer_data layer_of_f32(int x, int y, int w, int h, const char* blend, int seed, float alpha_floor, bool deflate,
                        bool wide = false)
{
    layer_data l;
    l.left = x, l.top = y, l.right = x + w, l.bottom = y + h;
    l.blend = blend;
    for (int id : {0, 1, 2, -1}) {
        bytes s;
        for (int i = 0; i < w * h; ++i) {
            float v = static_cast<float>((i * 7919 + (seed + id) * 104729) % 1000) / 999.0f;
            if (id == -1) v = alpha_floor + v * (1.0f - alpha_floor);
            else if (wide && i % 17 == 3) v = i % 2 ? 1.25f : -0.5f;
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 3; k >= 0; --k) s.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
        l.channels.push_back({static_cast<std::int16_t>(id), deflate ? zip(s) : raw(s)});
    }
    return l;
}

// A string of engine data: UTF-16 with its byte-order mark, brackets and
// backslashes escaped as the syntax wants.
std::string engine_string(const std::string& ascii)
{
    std::string out = "(\xfe\xff";
    for (char c : ascii) {
        out.push_back('\0');
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + ")";
}

// A text layer whose engine data has a style run, a paragraph run, colours
// (one out of range), a size too large for an integer and a font set.
bytes text_document()
{
    document_data d;
    d.width = 16, d.height = 8;
    layer_data l = layer_of(1, 1, 12, 5, "norm", 5, 0, 1);
    l.name = "caption";
    const std::string engine =
        "<< /EngineDict << /Editor << /Text " + engine_string("Type) \\\r") + " >> "
        "/ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << /Justification 2 >> >> >> ] "
        "/RunLengthArray [ 8 ] >> "
        "/StyleRun << /DefaultRunData << /StyleSheet << /StyleSheetData << /FontSize 9.5 >> >> >> "
        "/RunArray [ << /StyleSheet << /StyleSheetData << /Font 1 /FontSize 24.25 /FauxBold true "
        "/Tracking -40 /HorizontalScale .9 /BaselineShift -15.0 "
        "/FillColor << /Type 1 /Values [ 1.0 1.01 0.5 -0.2 ] >> "
        "/StrokeColor << /Type 1 /Values [ .5 0 0 1 ] >> >> >> >> "
        "<< /StyleSheet << /StyleSheetData << /Kerning 99999999999 >> >> >> ] "
        "/RunLengthArray [ 6 2 ] >> >> "
        "/ResourceDict << /StyleSheetSet [ << /StyleSheetData << /Font 0 /Leading 30.0 >> >> ] "
        "/FontSet [ << /Name " + engine_string("A") + " >> << /Name " + engine_string("Bold") + " >> ] >> >>";
    l.blocks = type_tool(1, 16, engine);
    d.layers.push_back(l);
    return document(d);
}

bytes effects_document()
{
    document_data d;
    d.width = 16, d.height = 8;
    layer_data l = layer_of(2, 1, 10, 6, "scrn", 6, 40, 2);
    l.name = "styled";
    be_writer common;
    common.i32(7), common.u32(0), common.u8(1), common.u16(0);
    be_writer glow;
    glow.i32(32), glow.u32(0), glow.i32(4), glow.i32(60), glow.add(colour(0, 65535, 9, 8, 7));
    glow.key("8BIM"), glow.key("lddg"), glow.u8(1), glow.u8(128);
    be_writer bevel;
    bevel.i32(58), bevel.u32(0), bevel.i32(30), bevel.i32(4), bevel.i32(3);
    bevel.key("8BIM"), bevel.key("scrn"), bevel.key("8BIM"), bevel.key("mul ");
    bevel.add(colour(0, 1, 2, 3, 4)), bevel.add(colour(0, 5, 6, 7, 8));
    bevel.u8(2), bevel.u8(200), bevel.u8(100), bevel.u8(1), bevel.u8(1), bevel.u8(0);
    be_writer fill;
    fill.i32(34), fill.u32(2);
    fill.key("8BIM"), fill.key("norm");
    fill.add(colour(0, 65535, 100, 200, 300)), fill.u8(255), fill.u8(1), fill.add(colour(0, 1, 1, 1, 1));
    l.blocks = effects_block(0, {effect("cmnS", common.b), effect("dsdw", shadow(2)), effect("isdw", shadow(2)),
                                 effect("oglw", glow.b), effect("bevl", bevel.b), effect("sofi", fill.b)});
    // The same layer's effects as a descriptor: a scale and a drop shadow
    // object with a colour, an angle and a switch.
    descriptor_writer colour_object;
    colour_object.key("Rd  "), colour_object.w.key("doub"), colour_object.w.add(real_be(250));
    colour_object.key("Grn "), colour_object.w.key("doub"), colour_object.w.add(real_be(0.5));
    descriptor_writer drop;
    drop.key("enab"), drop.w.key("bool"), drop.w.u8(1);
    drop.key("Md  "), drop.w.key("enum"), drop.w.u32(0), drop.w.key("BlnM"), drop.w.u32(0), drop.w.key("Mltp");
    drop.key("Clr "), drop.w.key("Objc"), drop.w.add(colour_object.done());
    drop.key("lagl"), drop.w.key("UntF"), drop.w.key("#Ang"), drop.w.add(real_be(120));
    drop.key("Dstn"), drop.w.key("UntF"), drop.w.key("#Pxl"), drop.w.add(real_be(3));
    descriptor_writer fx;
    fx.key("Scl "), fx.w.key("UntF"), fx.w.key("#Prc"), fx.w.add(real_be(100));
    fx.key("DrSh"), fx.w.key("Objc"), fx.w.add(drop.done());
    fx.key("list"), fx.w.key("VlLs"), fx.w.i32(2), fx.w.key("long"), fx.w.i32(3), fx.w.key("bool"), fx.w.u8(0);
    bytes lfx2{0, 0, 0, 0, 0, 0, 0, 16};
    const bytes body = fx.done();
    lfx2.insert(lfx2.end(), body.begin(), body.end());
    const bytes lfx2_block = block("lfx2", lfx2);
    l.blocks.insert(l.blocks.end(), lfx2_block.begin(), lfx2_block.end());
    d.layers.push_back(layer_of(0, 0, 16, 8, "norm", 1, 255, 0));
    d.layers.push_back(l);
    return document(d);
}

// A mask record: its rectangle, default colour and flags.
bytes mask_of(int left, int top, int right, int bottom, int default_colour, int flags)
{
    be_writer m;
    m.i32(top), m.i32(left), m.i32(bottom), m.i32(right);
    m.u8(static_cast<unsigned>(default_colour)), m.u8(static_cast<unsigned>(flags)), m.u16(0);
    return m.b;
}

// A group holding a layer with a mask and a layer with an inverted mask of
// default colour 255, over a backdrop outside the group.
bytes masked_group_document()
{
    document_data d;
    d.width = 20, d.height = 12;
    d.layers.push_back(layer_of(0, 0, 20, 12, "norm", 1, 255, 0));
    layer_data end;
    end.name = "</Layer group>";
    end.blocks = section_divider(3);
    for (int id : {0, 1, 2}) end.channels.push_back({static_cast<std::int16_t>(id), with_code(0, {})});
    d.layers.push_back(end);
    layer_data masked = layer_of(2, 1, 12, 8, "norm", 2, 30, 1);
    masked.mask = mask_of(4, 2, 10, 7, 0, 0);
    bytes samples = plane_8(6, 5, 7);
    samples[0] = samples[29] = 0;  // the default at two corners
    masked.channels.push_back({-2, packbits(samples, 5)});
    d.layers.push_back(masked);
    layer_data inverted = layer_of(6, 3, 11, 8, "mul ", 3, 0, 2);
    inverted.mask = mask_of(7, 4, 16, 10, 255, 4);
    bytes inverted_samples = plane_8(9, 6, 8);
    for (std::size_t i = 0; i < 9; ++i) inverted_samples[i] = 0;  // a first row at the default
    inverted.channels.push_back({-2, zip(inverted_samples)});
    d.layers.push_back(inverted);
    layer_data group = end;
    group.name = "group";
    group.blocks = section_divider(1, "pass");
    d.layers.push_back(group);
    return document(d);
}

bytes write_plain(const std::string& kind)
{
    document_data d;
    d.width = 24, d.height = 16;
    if (kind == "blend" || kind == "rle8") {
        const int code = kind == "rle8" ? 1 : 2;
        d.layers.push_back(layer_of(0, 0, 24, 16, "norm", 1, 255, code));  // opaque backdrop
        d.layers.push_back(layer_of(3, 2, 12, 9, "mul ", 2, 0, code));
        d.layers.push_back(layer_of(8, 5, 14, 10, "scrn", 3, 60, code));
        d.layers.push_back(layer_of(-4, -3, 10, 8, "norm", 4, 0, code));
        return document(d);
    }
    if (kind == "blend16") {
        d.depth = 16;
        d.layers.push_back(layer_of_16(0, 0, 24, 16, "norm", 1, 65535, true));
        d.layers.push_back(layer_of_16(3, 2, 12, 9, "mul ", 2, 0, false));
        d.layers.push_back(layer_of_16(8, 5, 14, 10, "scrn", 3, 15000, true));
        d.layers.push_back(layer_of_16(-4, -3, 10, 8, "norm", 4, 0, false));
        return document(d);
    }
    if (kind == "float32") {
        d.depth = 32;
        d.layers.push_back(layer_of_f32(0, 0, 24, 16, "norm", 1, 1.0f, true));
        d.layers.push_back(layer_of_f32(3, 2, 12, 9, "mul ", 2, 0.0f, false));
        d.layers.push_back(layer_of_f32(8, 5, 14, 10, "scrn", 3, 0.25f, true));
        d.layers.push_back(layer_of_f32(-4, -3, 10, 8, "norm", 4, 0.0f, false));
        return document(d);
    }
    if (kind == "predicted8" || kind == "predicted32") {
        // The layers of blend and float32, deflated with prediction.
        const bool floats = kind == "predicted32";
        d.depth = floats ? 32 : 8;
        const int sides[4][4] = {{0, 0, 24, 16}, {3, 2, 12, 9}, {8, 5, 14, 10}, {-4, -3, 10, 8}};
        const char* blends[4] = {"norm", "mul ", "scrn", "norm"};
        for (int i = 0; i < 4; ++i) {
            const auto& r = sides[i];
            layer_data l = floats ? layer_of_f32(r[0], r[1], r[2], r[3], blends[i], i + 1, i == 0 ? 1.0f : 0.0f, false)
                                  : layer_of(r[0], r[1], r[2], r[3], blends[i], i + 1, i == 0 ? 255 : 0, 0);
            for (channel_data& c : l.channels) {
                const bytes samples(c.data.begin() + 2, c.data.end());
                if (!floats) {
                    c.data = zip_predicted_8(samples, r[2]);
                    continue;
                }
                std::vector<float> v(samples.size() / 4);
                for (std::size_t k = 0; k < v.size(); ++k) {
                    const std::uint32_t bits = std::uint32_t(samples[4 * k]) << 24 | std::uint32_t(samples[4 * k + 1]) << 16 |
                                               std::uint32_t(samples[4 * k + 2]) << 8 | samples[4 * k + 3];
                    std::memcpy(&v[k], &bits, 4);
                }
                c.data = zip_predicted_32(v, r[2]);
            }
            d.layers.push_back(l);
        }
        return document(d);
    }
    if (kind == "float32_wide") {
        d.depth = 32;
        d.layers.push_back(layer_of_f32(0, 0, 24, 16, "norm", 1, 1.0f, false, true));
        d.layers.push_back(layer_of_f32(5, 3, 9, 7, "scrn", 2, 0.0f, true, true));
        return document(d);
    }
    if (kind == "masked_group") return masked_group_document();
    if (kind == "text") return text_document();
    if (kind == "effects") return effects_document();
    if (kind != "predicted16") throw std::invalid_argument("unknown kind " + kind);
    // 16 bits with prediction, in an "Lr16" block.
    d.depth = 16;
    d.in_lr16 = true;
    layer_data l;
    l.left = 2, l.top = 1, l.right = 2 + 9, l.bottom = 1 + 7;
    for (int id : {0, 1, 2, -1}) {
        std::vector<std::uint16_t> s(9 * 7);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::uint16_t>(id == -1 ? 65535 - i * 300 : (i * 4099 + std::size_t(id + 1) * 7919) % 65536);
        l.channels.push_back({static_cast<std::int16_t>(id), zip_predicted_16(s, 9)});
    }
    d.layers.push_back(l);
    return document(d);
}

bytes write_kind(const std::string& kind)
{
    const std::string suffix = "_gzip";
    if (kind.size() > suffix.size() && kind.compare(kind.size() - suffix.size(), suffix.size(), suffix) == 0)
        return gzip(write_plain(kind.substr(0, kind.size() - suffix.size())));
    return write_plain(kind);
}

std::string hex_units(const std::u16string& s)
{
    std::string out;
    char unit[8];
    for (char16_t c : s) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(c));
        out += unit;
    }
    return out.empty() ? "-" : out;
}

void dump_text(const io::text_engine_parser::text_info& t, const std::string& path)
{
    std::ofstream out(path);
    out.precision(17);
    out << "text " << hex_units(t.text) << "\nfont " << hex_units(t.font_name) << "\nfont_size " << t.font_size
        << "\nfaux_bold " << t.faux_bold << "\ntracking " << t.tracking << "\nkerning " << t.kerning
        << "\nhorizontal_scale " << t.horizontal_scale << "\nbaseline_shift " << t.baseline_shift
        << "\nleading " << t.leading << "\njustification " << t.justification << "\nfill";
    for (int v : t.fill_color) out << ' ' << v;
    out << "\nstroke";
    for (int v : t.stroke_color) out << ' ' << v;
    out << '\n';
}

template <typename P>
void dump_pixels(const bitmap<P>& b, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    for (int y = 0; y < b.yres(); ++y)
        for (int x = 0; x < b.xres(); ++x) {
            const P& p = b(x, y);
            const decltype(p.r) v[4] = {p.r, p.g, p.b, p.a};
            out.write(reinterpret_cast<const char*>(v), sizeof v);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const bytes b = write_kind(argv[2]);
        std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[1], "read") != 0) {
        std::fprintf(stderr, "usage: layered_dump write <kind> <file> | read <file> <dir>\n");
        return 2;
    }
    const std::string path = argv[2], dir = argv[3];
    const std::wstring wide(path.begin(), path.end());
    io::layered_reader doc(wide.c_str());
    if (doc.error()) {
        std::fprintf(stderr, "layered_dump: the document did not read\n");
        return 1;
    }
    std::ofstream list(dir + "/layers.txt"), masks(dir + "/masks.txt");
    for (int i = 0; i < doc.no_layers(); ++i) {
        const auto& l = doc[i];
        const std::string file = dir + "/layer_" + std::to_string(i) + ".raw";
        if (doc.bitmap_type() == io::layered_reader::type_u16) dump_pixels(l.bitmap_u16(), file);
        else if (doc.bitmap_type() == io::layered_reader::type_f32) dump_pixels(l.bitmap_f32(), file);
        else dump_pixels(l.bitmap_u8(), file);
        if (l.data_xml() != nullptr) std::ofstream(dir + "/layer_" + std::to_string(i) + ".xml") << l.data_xml();
        if (l.text() != nullptr) dump_text(*l.text(), dir + "/layer_" + std::to_string(i) + ".text");
        list << i << ' ' << l.xoffset() << ' ' << l.yoffset() << ' ' << l.xres() << ' ' << l.yres() << ' '
             << int(doc.bitmap_type()) << ' ' << l.group() << '\n';
        if (doc.bitmap_type() == io::layered_reader::type_u8) {
            const bitmap<pixel_y_u8>& m = l.mask_u8();
            if (l.has_mask()) {
                masks << i << ' ' << l.mask_xoffset() << ' ' << l.mask_yoffset() << ' ' << m.xres() << ' ' << m.yres()
                      << ' ' << int(l.mask_color()) << '\n';
                std::ofstream out(dir + "/mask_" + std::to_string(i) + ".raw", std::ios::binary);
                for (int y = 0; y < m.yres(); ++y)
                    for (int x = 0; x < m.xres(); ++x) out.put(static_cast<char>(m(x, y).y));
            }
        }
    }
    auto root = std::make_shared<layered::layer>();
    doc.make_layered(root);
    bitmap<pixel_bgra_u8> target(doc.xres(), doc.yres());
    target = pixel_bgra_u8{0, 0, 0, 0};
    root->over(target);
    dump_pixels(target, dir + "/composite.raw");
    return 0;
}
