// Test helper for the outside oracles: writes documents with the test-side
// writer, and dumps what the reader and the compositor make of a document.
//   layered_dump write <kind> <file>   kinds: blend, predicted16, rle8
//   layered_dump read <file> <dir>     dir/layers.txt: index x y w h type per
//     layer; dir/layer_<i>.raw: RGBA samples (8 or 16 bits, native order);
//     dir/composite.raw: the tree drawn onto the document, RGBA 8 bits.
#include <cstdio>
#include <cstring>
#include <fstream>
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

bytes write_kind(const std::string& kind)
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
    std::ofstream list(dir + "/layers.txt");
    for (int i = 0; i < doc.no_layers(); ++i) {
        const auto& l = doc[i];
        const std::string file = dir + "/layer_" + std::to_string(i) + ".raw";
        if (doc.bitmap_type() == io::layered_reader::type_u16) dump_pixels(l.bitmap_u16(), file);
        else dump_pixels(l.bitmap_u8(), file);
        list << i << ' ' << l.xoffset() << ' ' << l.yoffset() << ' ' << l.xres() << ' ' << l.yres() << ' '
             << int(doc.bitmap_type()) << '\n';
    }
    auto root = std::make_shared<layered::layer>();
    doc.make_layered(root);
    bitmap<pixel_bgra_u8> target(doc.xres(), doc.yres());
    target = pixel_bgra_u8{0, 0, 0, 0};
    root->over(target);
    dump_pixels(target, dir + "/composite.raw");
    return 0;
}
