/*
 * Builds layered documents in memory with the test-side writer, opens them with layered_reader and
 * compares the reported records, pixels, masks and group tree with values worked out by hand. A
 * test fills document_data with layer_data records, document() turns them into bytes, and open()
 * hands those to the reader. Malformed input is made either by editing a record before it is
 * written or by patching the finished bytes. Several tests read a bitmap, free it and read it
 * again, so the order of calls on one reader matters there.
 */
#include "kelvo/bitmaps/layered/layered_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "kelvo/bitmaps/layered/tests/layered_writer.h"

namespace Kelvo::Bitmaps::io {
namespace {

using namespace test;
using reader = layered_reader;

// Callers pass temporaries such as document(d), which are gone once the reader is returned.
// Decoding done later, for instance after free_bitmaps(), therefore has to work from data the
// reader keeps alive itself.
reader open(const bytes& b, const layered_limits& limits = {}) { return reader(b.data(), b.size(), limits); }

// An 8-bit layer of w x h whose channel c holds value base + 16 c + i.
layer_data layer_8(int left, int top, int w, int h, int base, int code = 0, bool alpha = true)
{
    layer_data l;
    l.left = left, l.top = top, l.right = left + w, l.bottom = top + h;
    for (int id : {0, 1, 2, -1}) {
        if (id == -1 && !alpha) continue;
        bytes s;
        // Alpha has id -1 and so holds base + i, red base + 16 + i, green base + 32 + i and blue
        // base + 48 + i. With base 10, blue sample 5 is 63. The cast wraps past 255, which
        // ConvertingSampleTypes meets with base 255.
        for (int i = 0; i < w * h; ++i) s.push_back(static_cast<std::uint8_t>(base + 16 * (id + 1) + i));
        l.channels.push_back({static_cast<std::int16_t>(id), code == 0 ? raw(s) : code == 1 ? packbits(s, h) : zip(s)});
    }
    return l;
}

// The order is blue, green, red, alpha, so expected arrays start with the channel of id 2. Plain
// ints also make a failed comparison print numbers.
std::array<int, 4> of(const pixel_bgra_u8& p) { return {p.b, p.g, p.r, p.a}; }

TEST(LayeredReader, HeaderLimits)
{
    struct row {
        int version, mode, channels, width, height, depth;
        bool error;
        int type;
    };
    // The accepted ranges are tested at their edges: version 1, mode 3, 1 to 56 channels, and
    // sides of 1 to 30000. The sample type follows the depth even when another field is refused: 8
    // gives 1, 16 gives 2, 32 gives 3, and the unsupported depth 1 gives 0.
    for (const row& r : {row{1, 3, 4, 4, 4, 8, false, 1}, row{2, 3, 4, 4, 4, 8, true, 1},
                         row{1, 1, 4, 4, 4, 8, true, 1}, row{1, 4, 4, 4, 4, 8, true, 1},
                         row{1, 3, 57, 4, 4, 8, true, 1}, row{1, 3, 0, 4, 4, 8, true, 1},
                         row{1, 3, 56, 30000, 30000, 16, false, 2}, row{1, 3, 4, 30001, 4, 8, true, 1},
                         row{1, 3, 4, 4, 30001, 8, true, 1}, row{1, 3, 4, 0, 4, 8, true, 1},
                         row{1, 3, 4, 4, 4, 1, true, 0}, row{1, 3, 4, 4, 4, 32, false, 3}}) {
        document_data d;
        d.version = r.version, d.mode = r.mode, d.channels = r.channels;
        d.width = r.width, d.height = r.height, d.depth = r.depth;
        const reader doc = open(document(d));
        EXPECT_EQ(doc.error(), r.error) << r.version << " " << r.mode << " " << r.channels << " " << r.width;
        EXPECT_EQ(doc.bitmap_type(), r.type);
        if (!r.error) {
            EXPECT_EQ(doc.xres(), r.width);
        }
    }
    // No bytes at all, a signature cut after two characters, and a gzip magic number with nothing
    // to inflate behind it must each end in an error.
    for (const bytes& b : {bytes{}, bytes{'8', 'B'}, bytes{0x1f, 0x8b, 0}}) EXPECT_TRUE(open(b).error());
}

TEST(LayeredReader, RecordsAndChannelsOfEachCompression)
{
    document_data d;
    // The compression code doubles as layer index, x offset and tens of the base value, so the
    // checks below can derive what they expect from code alone.
    for (int code : {0, 1, 2}) d.layers.push_back(layer_8(code, 1, 3, 2, 10 * code, code));
    // A known key maps to its own mode, while the unknown "xxxx" falls back to normal instead of
    // failing the document.
    d.layers[0].blend = "fdiv";
    d.layers[1].blend = "xxxx";
    // Only the bit of value 2 hides a layer; bits 1 and 8 must leave it visible.
    d.layers[1].flags = 1 | 8;
    d.layers[2].flags = 2;
    d.layers[2].opacity = 77;
    // With a length byte in front, "abc" fills four bytes exactly and "abcd" spills into a fifth,
    // so the two names need different padding. A mistake there would shift whatever follows in the
    // record.
    d.layers[0].name = "abc";
    d.layers[1].name = "abcd";
    for (bool wrapped : {false, true}) {
        const bytes plain = document(d);
        const reader doc = open(wrapped ? gzip(plain) : plain);
        ASSERT_FALSE(doc.error()) << wrapped;
        ASSERT_EQ(doc.no_layers(), 3);
        EXPECT_EQ(doc[0].blend_mode(), layered::blend_divide);
        EXPECT_EQ(doc[1].blend_mode(), layered::blend_normal);
        EXPECT_TRUE(doc[1].visible());
        EXPECT_FALSE(doc[2].visible());
        EXPECT_EQ(doc[2].opacity(), 77);
        EXPECT_EQ(std::wstring(doc[0].name()), L"abc");
        EXPECT_EQ(std::wstring(doc[1].name()), L"abcd");
        // A layer that was given no name yields a null pointer, not an empty string, so callers
        // must test it before building a string from it.
        EXPECT_EQ(doc[2].name(), nullptr);
        for (int code : {0, 1, 2}) {
            const auto& l = doc[code];
            EXPECT_EQ(l.xoffset(), code);
            EXPECT_EQ(l.yoffset(), 1);
            const auto& b = l.bitmap_u8();
            ASSERT_EQ(b.xres(), 3);
            ASSERT_EQ(b.yres(), 2);
            for (int i = 0; i < 6; ++i) {
                const int base = 10 * code + i;
                // For code 2 and i = 4 the base is 24 and the pixel is (1, 1), which gives 72, 56,
                // 40, 24. Layer 0 has alpha 0 at its first pixel, and its colours must survive
                // there all the same.
                EXPECT_EQ(of(b(i % 3, i / 3)), (std::array<int, 4>{base + 48, base + 32, base + 16, base}))
                    << code << " " << i;
            }
        }
    }
}

TEST(LayeredReader, NegativeCountAndEmptySection)
{
    document_data d;
    d.layers.push_back(layer_8(0, 0, 2, 2, 0));
    bytes b = document(d);
    // The count field sits right after the structure's length.
    const std::size_t count_at = 26 + 4 + 4 + 4 + 4;
    // The magnitude of a negative count is the number of layers, so this must read as one layer
    // and not as 65535. The offset of 42 holds only while the sections ahead of the layers are
    // written empty.
    b[count_at] = 0xff, b[count_at + 1] = 0xff;  // -1
    const reader doc = open(b);
    ASSERT_FALSE(doc.error());
    EXPECT_EQ(doc.no_layers(), 1);

    document_data empty;
    be_writer w;
    const bytes full = document(empty);
    // The 34 bytes kept are the 26-byte header and two empty sections of four length bytes each.
    // The zero that follows is the length of the layer section, and the data ends right there.
    w.b.assign(full.begin(), full.begin() + 34);
    w.i32(0);
    const reader none = open(w.b);
    EXPECT_FALSE(none.error());
    EXPECT_EQ(none.no_layers(), 0);
}

TEST(LayeredReader, PackBitsControlBytes)
{
    struct row {
        bytes stream;
        bytes expected;  // 4 samples of one row
    };
    for (const row& r : {
             // A control byte n from 0 to 127 copies the next n + 1 bytes, and a negative n
             // repeats the next byte 1 - n times. So 0x03 copies four bytes, 0xf0 (-16) asks for
             // 17 repeats, and 0xff (-1) gives two.
             row{{0x03, 1, 2, 3, 4}, {1, 2, 3, 4}},
             row{{0x80, 0xfd, 7}, {7, 7, 7, 7}},        // -128 is skipped; -3 repeats 4 times
             row{{0xf0, 9}, {9, 9, 9, 9}},              // a run past the row is cut
             row{{0x7f, 5, 6}, {5, 6, 0, 0}},           // a copy past the channel stops there
             row{{0x01, 1, 2, 0xff, 3}, {1, 2, 3, 3}},
         }) {
        // The row table comes first, with one big-endian 16-bit length per row. There is a single
        // row and its stream is short, so the high byte is 0. The stream is written by hand
        // because packbits() would choose its own control bytes.
        bytes payload{0, static_cast<std::uint8_t>(r.stream.size())};
        payload.insert(payload.end(), r.stream.begin(), r.stream.end());
        document_data d;
        layer_data l;
        l.right = 4, l.bottom = 1;
        for (int id : {0, 1, 2}) l.channels.push_back({static_cast<std::int16_t>(id), with_code(1, payload)});
        d.layers.push_back(l);
        const reader doc = open(document(d));
        ASSERT_EQ(doc.no_layers(), 1);
        const auto& b = doc[0].bitmap_u8();
        ASSERT_EQ(b.xres(), 4);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b(x, 0).r, r.expected[x]) << x;
    }
}

TEST(LayeredReader, SixteenBitPredictionAndTrimming)
{
    document_data d;
    d.depth = 16;
    d.in_lr16 = true;
    layer_data l;
    l.left = 10, l.top = 20, l.right = 13, l.bottom = 22;
    // Deltas 1, 1, 1 give 1, 2, 3.
    for (int id : {0, 1, 2}) {
        // Handwritten deltas test the decoder apart from zip_predicted_16. The running sum
        // restarts on each row, so the second row also holds 1, 2, 3 rather than 4, 5, 6.
        be_writer deltas;
        for (int i = 0; i < 6; ++i) deltas.u16(1);
        l.channels.push_back({static_cast<std::int16_t>(id), with_code(3, deflated(deltas.b))});
    }
    // Transparent except the middle of the second row.
    l.channels.push_back({-1, zip_predicted_16({0, 0, 0, 0, 65535, 0}, 3)});
    d.layers.push_back(l);
    reader doc = open(document(d));
    ASSERT_FALSE(doc.error());
    ASSERT_EQ(doc.no_layers(), 1);
    // The only opaque sample is number 4, which is column 1 of row 1 in a plane 3 wide. The bitmap
    // shrinks to that pixel, its offset becomes 10 + 1 and 20 + 1, and its red is the second value
    // of the row, 2.
    const auto& b = doc[0].bitmap_u16();
    ASSERT_EQ(b.xres(), 1);
    ASSERT_EQ(b.yres(), 1);
    EXPECT_EQ(doc[0].xoffset(), 11);
    EXPECT_EQ(doc[0].yoffset(), 21);
    EXPECT_EQ(b(0, 0).r, 2);
    EXPECT_EQ(b(0, 0).a, 65535);

    // Decoding again after freeing starts from the file's rectangle.
    doc[0].free_bitmaps();
    // Starting from the trimmed 1 x 1 rectangle would read the 3 x 2 planes at the wrong size and
    // could move the offset a second time.
    EXPECT_EQ(doc[0].bitmap_u16().xres(), 1);
    EXPECT_EQ(doc[0].xoffset(), 11);

    // Without transparency every row holds 1, 2, 3 and alpha is opaque.
    d.layers[0].channels.pop_back();
    const reader opaque = open(document(d));
    const auto& o = opaque[0].bitmap_u16();
    ASSERT_EQ(o.xres(), 3);
    EXPECT_EQ(o(0, 1).b, 1);
    EXPECT_EQ(o(2, 1).b, 3);
    EXPECT_EQ(o(2, 1).a, 65535);
}

TEST(LayeredReader, MaskExtractionAndTrimming)
{
    document_data d;
    layer_data l = layer_8(0, 0, 4, 4, 0);
    // A 4 x 2 mask at (1, 1), relative to the layer at (0, 0), inverted.
    be_writer m;
    // The rectangle is stored as top, left, bottom, right: rows 1 to 3 and columns 1 to 5, ends
    // excluded.
    m.i32(1), m.i32(1), m.i32(3), m.i32(5);
    m.u8(0), m.u8(1 | 4), m.u16(0);
    l.mask = m.b;
    l.channels.push_back({-2, raw({255, 255, 255, 255, 255, 0, 255, 255})});
    d.layers.push_back(l);
    const reader doc = open(document(d));
    ASSERT_EQ(doc.no_layers(), 1);
    const auto& mask = doc[0].mask_u8();
    // Inverted, only the one sample that was 0 differs from the default 0.
    ASSERT_TRUE(doc[0].has_mask());
    // Sample 5 of a mask 4 wide is column 1 of row 1, so trimming moves the offset from (1, 1) to
    // (2, 2). The samples are inverted but the default colour is compared as stored; inverting
    // both would leave a different set of samples standing out.
    EXPECT_EQ(mask.xres(), 1);
    EXPECT_EQ(doc[0].mask_xoffset(), 2);
    EXPECT_EQ(doc[0].mask_yoffset(), 2);
    EXPECT_EQ(mask(0, 0).y, 255);

    // All samples at the default: no mask.
    d.layers[0].channels.back() = {-2, raw(bytes(8, 0))};
    // Byte 17 holds the flags, after 16 bytes of rectangle and the default colour. Clearing it
    // turns inversion off; otherwise the zero samples would become 255 and differ from the
    // default.
    d.layers[0].mask[17] = 0;
    const reader flat = open(document(d));
    EXPECT_FALSE(flat[0].has_mask());
    EXPECT_EQ(flat[0].mask_xres(), 0);
}

TEST(LayeredReader, ApplyingMasks)
{
    // A 4 x 1 opaque layer, a 2 x 1 mask at (1, 0) holding 0 and 128.
    auto make = [](std::uint8_t default_colour) {
        document_data d;
        layer_data l;
        l.right = 4, l.bottom = 1;
        for (int id : {0, 1, 2}) l.channels.push_back({static_cast<std::int16_t>(id), raw({10, 20, 30, 40})});
        l.channels.push_back({-1, raw({255, 255, 255, 200})});
        be_writer m;
        m.i32(0), m.i32(1), m.i32(1), m.i32(3);
        m.u8(default_colour), m.u8(0), m.u16(0);
        l.mask = m.b;
        l.channels.push_back({-2, raw({0, 128})});
        d.layers.push_back(l);
        return document(d);
    };
    {
        reader doc = open(make(255));
        // Alpha is scaled by the mask, and pixels outside the mask take its default colour. With
        // 255 there, x = 0 and x = 3 keep their alpha, while the sample 0 at x = 1 clears the
        // colours along with the alpha.
        doc.apply_layer_masks();
        const auto& b = doc[0].bitmap_u8();
        ASSERT_EQ(b.xres(), 4);
        EXPECT_EQ(of(b(0, 0)), (std::array<int, 4>{10, 10, 10, 255}));
        EXPECT_EQ(of(b(1, 0)), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(b(2, 0).a, 255 * 128 / 255);
        EXPECT_EQ(b(3, 0).a, 200);
        EXPECT_FALSE(doc[0].has_mask());
        doc.apply_layer_masks();  // used up: the same pixels
        EXPECT_EQ(doc[0].bitmap_u8()(2, 0).a, 128);
    }
    {
        // Default 0 trims the mask to its sample 128, and hides what lies
        // outside it: the layer is cut to that pixel.
        reader doc = open(make(0));
        doc.apply_layer_masks();
        // The mask starts at x = 1, and its first sample equals the default and is trimmed away,
        // which leaves x = 2.
        EXPECT_EQ(doc[0].xoffset(), 2);
        EXPECT_EQ(doc[0].xres(), 1);
        ASSERT_EQ(doc[0].bitmap_u8().xres(), 1);
        EXPECT_EQ(doc[0].bitmap_u8()(0, 0).a, 128);
        // Decoding again starts from the file's rectangle.
        doc[0].free_bitmaps();
        // The full width also shows that decoding does not apply the mask again by itself.
        EXPECT_EQ(doc[0].bitmap_u8().xres(), 4);
        EXPECT_EQ(doc[0].xoffset(), 0);
    }
}

TEST(LayeredReader, ConvertingSampleTypes)
{
    document_data d;
    d.layers.push_back(layer_8(0, 0, 2, 1, 255));  // alpha 255 at x = 0
    reader doc = open(document(d));
    doc.convert_to(reader::type_u16);
    EXPECT_EQ(doc.bitmap_type(), reader::type_u16);
    const auto& w = doc[0].bitmap_u16();
    // Alpha at x = 1 is 0, since 255 + 1 wraps, and the layer is still expected to keep both
    // pixels.
    ASSERT_EQ(w.xres(), 2);
    // Widening multiplies by 256, so full alpha becomes 65280 and not 65535. Narrowing again has
    // to give back exactly 255.
    EXPECT_EQ(w(0, 0).a, 65280);
    // A layer holds its pixels in one sample type at a time; asking for another type gives an
    // empty bitmap.
    EXPECT_TRUE(doc[0].bitmap_u8().empty());
    doc.convert_to(reader::type_u8);
    EXPECT_EQ(doc[0].bitmap_u8()(0, 0).a, 255);
    doc.convert_to(reader::type_f32);
    EXPECT_FLOAT_EQ(doc[0].bitmap_f32()(0, 0).a, 255 * 0.003921569f);
    doc.convert_to(reader::type_u8);
    EXPECT_EQ(doc[0].bitmap_u8()(0, 0).a, 255);
    // Detached from the file: freed pixels stay freed.
    doc[0].free_bitmaps();
    EXPECT_TRUE(doc[0].bitmap_u8().empty());
}

// Crafted documents whose lengths do not fit what holds them.
TEST(LayeredReader, LengthsThatDoNotFitStopWithError)
{
    auto with_tail = [](const bytes& tail) {
        document_data d;
        d.layers.push_back(layer_8(0, 0, 2, 2, 0));
        d.section_tail = tail;
        return document(d);
    };
    be_writer back;  // a block whose length moves the cursor back over itself
    // The key pair and the length take 12 bytes, so a length of -12 leads back to the start of
    // this same block, and a reader that followed it would never get past it.
    back.key("8BIM"), back.key("abcd"), back.i32(-12);
    be_writer too_long;
    too_long.key("8BIM"), too_long.key("Lr16"), too_long.i32(1 << 30);
    be_writer patt;
    patt.key("8BIM"), patt.key("Patt"), patt.i32(1000);
    for (const bytes& tail : {back.b, too_long.b, patt.b}) {
        const reader doc = open(with_tail(tail));
        EXPECT_TRUE(doc.error());
        // The layer ahead of the bad tail is well formed, but an error leaves no layers at all,
        // not the ones read so far.
        EXPECT_EQ(doc.no_layers(), 0);
    }
    // An unknown block too long for the section is looked past.
    be_writer unknown;
    // Only four bytes follow the claimed 1000. The difference from the cases above is that the key
    // is unknown and the length is too large, not negative.
    unknown.key("8BIM"), unknown.key("abcd"), unknown.i32(1000), unknown.key("xxxx");
    EXPECT_FALSE(open(with_tail(unknown.b)).error());

    struct edit {
        const char* what;
        void (*apply)(layer_data&);
    };
    for (const edit& e : {
             // The claimed length replaces the true one in the record. At 0xfffffff0 it is -16
             // when taken as signed, and a 32-bit sum with a position can wrap, so a bounds check
             // must hold in both readings. The widest rectangle below likewise spans 2^32 - 1,
             // more than an int can hold.
             edit{"channel length past the structure", [](layer_data& l) { l.channels[0].claimed = 0xfffffff0u; }},
             edit{"right left of left", [](layer_data& l) { l.right = -5; }},
             edit{"size past the limit", [](layer_data& l) { l.right = 30001; }},
             edit{"size overflowing int", [](layer_data& l) { l.left = INT32_MIN, l.right = INT32_MAX; }},
             edit{"mask data of 19 bytes", [](layer_data& l) { l.mask = bytes(19, 0); }},
             edit{"mask data of 35 bytes", [](layer_data& l) { l.mask = bytes(35, 0); }},
             edit{"block past the record", [](layer_data& l) {
                  be_writer w;
                  w.key("8BIM"), w.key("luni"), w.i32(400);
                  l.blocks = w.b;
              }},
             edit{"block of negative length", [](layer_data& l) {
                  // As with the tail block, -12 cancels the block's own 12 header bytes. The extra
                  // zero puts some data behind the header, so running out of bytes is not what
                  // stops the reader.
                  be_writer w;
                  w.key("8BIM"), w.key("luni"), w.i32(-12), w.i32(0);
                  l.blocks = w.b;
              }},
         }) {
        document_data d;
        d.layers.push_back(layer_8(0, 0, 2, 2, 0));
        e.apply(d.layers[0]);
        const reader doc = open(document(d));
        EXPECT_TRUE(doc.error()) << e.what;
        EXPECT_EQ(doc.no_layers(), 0) << e.what;
    }
}

// Channels that cannot fill their plane take no memory and read nothing past
// their own bytes; what they leave is zero.
TEST(LayeredReader, ChannelsShortOfTheirPlane)
{
    struct row {
        const char* what;
        bytes data;
    };
    const bytes big_rle = [] {
        // Every row claims zero bytes, so the run added behind the table belongs to no row.
        bytes b(2 * 3000, 0);  // the row table of 3000 rows, no data
        b.push_back(0x81), b.push_back(7);
        return with_code(1, b);
    }();
    for (const row& r : {row{"raw one byte short", raw(bytes(3000 * 3000 - 1, 9))}, row{"rle", big_rle},
                         row{"zip", with_code(2, deflated(bytes(16, 9)))}, row{"code 4", with_code(4, bytes(16, 9))},
                         row{"code only", with_code(0, {})}}) {
        document_data d;
        layer_data l;
        l.right = 3000, l.bottom = 3000;
        for (int id : {0, 1, 2}) l.channels.push_back({static_cast<std::int16_t>(id), r.data});
        d.layers.push_back(l);
        layered_limits limits;
        // The bitmap takes 36,000,000 bytes and a single plane would add 9,000,000. If a plane
        // were allocated for a hopeless channel, the limit would be passed and the bitmap would
        // come back empty.
        limits.max_decoded_bytes = 3000 * 3000 * 4 + 1000;  // the bitmap, and no plane
        const reader doc = open(document(d), limits);
        ASSERT_EQ(doc.no_layers(), 1) << r.what;
        const auto& b = doc[0].bitmap_u8();
        ASSERT_EQ(b.xres(), 3000) << r.what;
        EXPECT_EQ(of(b(2999, 2999)), (std::array<int, 4>{0, 0, 0, 255})) << r.what;
        // The raw channel does begin with 9, yet 0 is expected here: a channel that cannot fill
        // its plane is dropped whole, not decoded as far as it goes. Alpha is 255 because the
        // layer has no alpha channel.
        EXPECT_EQ(of(b(0, 0)), (std::array<int, 4>{0, 0, 0, 255})) << r.what;
    }
}

TEST(LayeredReader, DecodedBytesAreBoundedPerDocument)
{
    document_data d;
    for (int i = 0; i < 4; ++i) d.layers.push_back(layer_8(0, 0, 100, 100, 0, 2));
    layered_limits limits;
    // Each layer costs 40,000 bytes of bitmap and four planes of 10,000, so 160,000 covers exactly
    // two. Planes stay counted after use; if they were given back, the third layer would fit as
    // well.
    limits.max_decoded_bytes = 2 * (100 * 100 * 4 + 4 * 100 * 100);
    const reader doc = open(document(d), limits);
    ASSERT_EQ(doc.no_layers(), 4);
    EXPECT_EQ(doc[0].bitmap_u8().xres(), 100);
    EXPECT_EQ(doc[1].bitmap_u8().xres(), 100);
    EXPECT_EQ(doc[2].bitmap_u8().xres(), 0);
}

TEST(LayeredReader, GzipInflatesWithinItsLimit)
{
    document_data d;
    d.layers.push_back(layer_8(0, 0, 64, 64, 0));
    bytes wrapped = gzip(document(d));
    EXPECT_EQ(open(wrapped).no_layers(), 1);
    // A trailer claiming 4 GiB allocates nothing of that size: the buffer
    // grows with the output, and the lie fails the stream's length check.
    bytes lying = wrapped;
    // The last four bytes of a gzip stream give the inflated length modulo 2^32.
    for (int i = 1; i <= 4; ++i) lying[lying.size() - i] = 0xff;
    EXPECT_TRUE(open(lying).error());
    layered_limits limits;
    // The layer alone has 64 x 64 x 4 = 16384 uncompressed bytes, far over this limit, so
    // inflating must stop with an error.
    limits.max_inflated_bytes = 1000;
    EXPECT_TRUE(open(wrapped, limits).error());
}

TEST(LayeredReader, FileOnDiskAndCopiesShareTheData)
{
    document_data d;
    d.layers.push_back(layer_8(1, 2, 3, 3, 40, 2));
    const bytes b = gzip(document(d));
    // mkstemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/layered_reader_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    close(fd);
    const std::wstring wide(path, path + sizeof path - 1);
    auto first = std::make_unique<reader>(wide.c_str());
    // The name is removed before any pixel is asked for, so the reader cannot go back to the path
    // when it decodes.
    unlink(path);
    ASSERT_FALSE(first->error());
    const reader copy(*first);
    // The copy decodes its first bitmap only after the original is destroyed, so the shared data
    // must live as long as either of them.
    first.reset();
    ASSERT_EQ(copy.no_layers(), 1);
    EXPECT_EQ(copy[0].bitmap_u8()(2, 2).a, 40 + 8);
    EXPECT_TRUE(reader(L"/nonexistent/layered").error());
}

TEST(LayeredReader, GroupsBecomeNestedNodes)
{
    document_data d;
    auto divider = [](const char* name, std::uint32_t kind, const char* blend) {
        layer_data l;
        l.name = name;
        l.blocks = section_divider(kind, blend);
        for (int id : {0, 1, 2}) l.channels.push_back({static_cast<std::int16_t>(id), with_code(0, {})});
        return l;
    };
    d.layers.push_back(divider("orphan", 1, "mul "));  // a header with only the root open
    // Records run from bottom to top: the kind 3 divider opens a group, the layers after it are
    // its members, and the kind 1 header closes it and supplies its name and blend mode.
    d.layers.push_back(divider("</Layer group>", 3, "norm"));
    d.layers.push_back(layer_8(0, 0, 2, 2, 0));
    d.layers.push_back(layer_8(1, 1, 2, 2, 50));
    d.layers.push_back(divider("G", 1, "pass"));
    d.layers.push_back(layer_8(0, 0, 1, 1, 100));
    const reader doc = open(document(d));
    ASSERT_EQ(doc.no_layers(), 6);
    EXPECT_TRUE(doc[1].group());
    auto root = std::make_shared<layered::layer>();
    ASSERT_TRUE(doc.make_layered(root));
    EXPECT_EQ(root->blend_mode(), layered::blend_pass_through);
    // Six records leave two children: G and the last layer. The orphan header must not close the
    // root, and neither it nor the end marker becomes a node.
    ASSERT_EQ(root->size(), 2);
    const auto group = (*root)[0];
    EXPECT_EQ(group->name(), L"G");
    EXPECT_EQ(group->blend_mode(), layered::blend_pass_through);
    ASSERT_EQ(group->size(), 2);
    // Members keep their record order, so the layer placed at (1, 1) comes second.
    EXPECT_EQ((*group)[1]->offset_x(), 1);
    EXPECT_EQ((*root)[1]->offset_x(), 0);
    // A null root is refused with false instead of being dereferenced.
    EXPECT_FALSE(doc.make_layered(nullptr));
}

}  // namespace
}  // namespace Kelvo::Bitmaps::io
