/*
 * Sample arrays become channel payloads through raw(), packbits() or the zip helpers. These
 * payloads sit in channel_data inside layer_data; layer_info() writes the layer records and then
 * the channel bytes, and document() puts the file header and the section around them. Tagged
 * blocks built with block() can be placed in a layer's blocks or in a document's section_tail.
 * Lengths known only later are written as a zero field and patched once the content is there, so
 * mark() has to come before the content and patch() after the last byte that counts. The helpers
 * return finished byte vectors and share no state.
 */
#pragma once
// A small writer of layered documents for the tests: big-endian fields, one
// layer info structure in the section itself or in an "Lr16" block, channels
// raw, PackBits or deflated (with or without prediction), and gzip wrapping.
#include "platform/testing/gzip_wrap.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Kelvo::Bitmaps::io::test {

using bytes = std::vector<std::uint8_t>;

struct be_writer {
    bytes b;
    void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) { u8(v >> 8), u8(v); }
    void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xffff); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void key(const char* k) { b.insert(b.end(), k, k + 4); }
    void add(const bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
    // Returns the offset just past the zero field. That offset is where the measured content
    // starts and, less 4, where the field itself lies; patch() relies on both.
    std::size_t mark() { i32(0); return b.size(); }  // a length field to patch
    // A negative length means "measure what follows the mark": with a mark of 10 and 25 bytes
    // written, 15 goes into bytes 6 to 9. A length of 0 or more is written as given, which lets
    // the same kind of field carry a count.
    void patch(std::size_t after, std::int64_t length = -1)
    {
        const auto v = static_cast<std::uint32_t>(length < 0 ? std::int64_t(b.size() - after) : length);
        for (int i = 0; i < 4; ++i) b[after - 4 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
};

struct channel_data {
    std::int16_t id;
    bytes data;  // compression code included
    // Changes only the length in the layer record. The data is still written whole, so record and
    // data can be made to disagree.
    std::int64_t claimed = -1;  // a length to write instead of the real one
};

inline bytes with_code(int code, const bytes& payload)
{
    bytes out{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Samples are big-endian bytes already.
inline bytes raw(const bytes& samples) { return with_code(0, samples); }

// PackBits with literal runs only, rows counted in the table.
inline bytes packbits(const bytes& samples, int rows)
{
    // rows must not be 0, and it has to divide the sample count, because a remainder would not be
    // encoded.
    const std::size_t row = samples.size() / static_cast<std::size_t>(rows);
    bytes table, data;
    for (int y = 0; y < rows; ++y) {
        bytes enc;
        for (std::size_t x = 0; x < row; x += 128) {
            const std::size_t n = std::min<std::size_t>(128, row - x);
            // The header of a literal run is its byte count less one, so a run holds at most 128
            // bytes. A row of 200 bytes becomes 127 with 128 bytes, then 71 with 72 bytes, and its
            // table entry is 202.
            enc.push_back(static_cast<std::uint8_t>(n - 1));
            enc.insert(enc.end(), samples.begin() + y * row + x, samples.begin() + y * row + x + n);
        }
        table.push_back(static_cast<std::uint8_t>(enc.size() >> 8));
        table.push_back(static_cast<std::uint8_t>(enc.size()));
        data.insert(data.end(), enc.begin(), enc.end());
    }
    table.insert(table.end(), data.begin(), data.end());
    return with_code(1, table);
}

inline bytes deflated(const bytes& data)
{
    // compressBound gives the worst case for the buffer. compress2 then overwrites size with the
    // bytes really used, and the resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

inline bytes zip(const bytes& samples) { return with_code(2, deflated(samples)); }

// Prediction over rows of 16-bit big-endian samples.
inline bytes zip_predicted_16(const std::vector<std::uint16_t>& samples, int width)
{
    bytes deltas;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The first sample of a row has no left neighbour and is stored whole. The other
        // differences wrap modulo 65536: 5 after 7 is stored as 0xFFFE, and adding that to 7 gives
        // 5 again.
        const std::uint16_t d = i % std::size_t(width) == 0 ? samples[i] : std::uint16_t(samples[i] - samples[i - 1]);
        deltas.push_back(static_cast<std::uint8_t>(d >> 8));
        deltas.push_back(static_cast<std::uint8_t>(d));
    }
    return with_code(3, deflated(deltas));
}

// Prediction over rows of 8-bit samples.
inline bytes zip_predicted_8(const bytes& samples, int width)
{
    bytes deltas(samples.size());
    // Same scheme modulo 256: 3 after 10 is stored as 249.
    for (std::size_t i = 0; i < samples.size(); ++i)
        deltas[i] = i % std::size_t(width) == 0 ? samples[i] : std::uint8_t(samples[i] - samples[i - 1]);
    return with_code(3, deflated(deltas));
}

// Prediction over rows of floats: each row split into four byte planes, most
// significant first, then deltas over the row's bytes.
inline bytes zip_predicted_32(const std::vector<float>& samples, int width)
{
    const std::size_t w = static_cast<std::size_t>(width);
    bytes out;
    // samples must hold whole rows, since w floats are read from each row start.
    for (std::size_t row = 0; row < samples.size(); row += w) {
        bytes planes(4 * w);
        for (std::size_t x = 0; x < w; ++x) {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[row + x], sizeof bits);
            // Byte k of sample x lands at k * w + x. For 1.0f, whose bits are 0x3F800000, the
            // planes receive 3F, 80, 00 and 00.
            for (std::size_t k = 0; k < 4; ++k) planes[k * w + x] = static_cast<std::uint8_t>(bits >> (24 - 8 * k));
        }
        // Runs from the end so that planes[i - 1] is still the original byte when it is
        // subtracted. With a width of 1 the bytes 3F 80 00 00 become 3F 41 80 00.
        for (std::size_t i = planes.size(); i-- > 1;) planes[i] = static_cast<std::uint8_t>(planes[i] - planes[i - 1]);
        out.insert(out.end(), planes.begin(), planes.end());
    }
    return with_code(3, deflated(out));
}

struct layer_data {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<channel_data> channels;
    const char* blend = "norm";
    std::uint8_t opacity = 255, flags = 0;
    bytes mask;  // mask data, without its length
    std::string name;
    bytes blocks;  // tagged blocks after the name
};

inline bytes block(const char* key, const bytes& data)
{
    be_writer w;
    w.key("8BIM");
    w.key(key);
    // The length counts the data alone. An odd block gets one zero byte after it that the length
    // leaves out, so 3 bytes are announced as 3 but take 4.
    w.i32(static_cast<std::int32_t>(data.size()));
    w.add(data);
    if (data.size() % 2) w.u8(0);
    return w.b;
}

inline bytes section_divider(std::uint32_t kind, const char* blend = "norm")
{
    be_writer w;
    w.u32(kind);
    w.key("8BIM");
    w.key(blend);
    return block("lsct", w.b);
}

inline bytes layer_info(const std::vector<layer_data>& layers, int count_sign = 1)
{
    be_writer w;
    const std::size_t length = w.mark();
    // A count_sign of -1 stores the count negated in two's complement: two layers are written as
    // 0xFFFE.
    w.u16(static_cast<std::uint16_t>(count_sign * static_cast<int>(layers.size())));
    for (const layer_data& l : layers) {
        w.i32(l.top), w.i32(l.left), w.i32(l.bottom), w.i32(l.right);
        w.u16(static_cast<unsigned>(l.channels.size()));
        for (const channel_data& c : l.channels) {
            w.u16(static_cast<std::uint16_t>(c.id));
            w.u32(static_cast<std::uint32_t>(c.claimed >= 0 ? c.claimed : std::int64_t(c.data.size())));
        }
        w.key("8BIM");
        w.key(l.blend);
        w.u8(l.opacity), w.u8(0), w.u8(l.flags), w.u8(0);
        // The extra field spans the mask, an empty length field, the name and the tagged blocks,
        // so it is patched only after the blocks.
        const std::size_t extra = w.mark();
        w.i32(static_cast<std::int32_t>(l.mask.size()));
        w.add(l.mask);
        w.i32(0);
        w.u8(static_cast<unsigned>(l.name.size()));
        w.b.insert(w.b.end(), l.name.begin(), l.name.end());
        // The length byte and the name together are padded to a multiple of four: a name of 5
        // bytes takes 6 and gets 2 zeros, an empty one gets 3. The length is a single byte, so
        // names must stay within 255 bytes.
        for (std::size_t n = l.name.size() + 1; n % 4 != 0; ++n) w.u8(0);
        w.add(l.blocks);
        w.patch(extra);
    }
    // Channel bytes follow after the last record, in the same layer and channel order as the
    // lengths in the records; a reader has nothing else to match them by.
    for (const layer_data& l : layers)
        for (const channel_data& c : l.channels) w.add(c.data);
    // Unlike the pad in block(), this byte is added before the patch and so is included in the
    // length.
    if ((w.b.size() - length) % 2) w.u8(0);
    w.patch(length);
    return w.b;
}

struct document_data {
    int width = 4, height = 4, depth = 8, channels = 4, version = 1, mode = 3;
    std::vector<layer_data> layers;
    bool in_lr16 = false;  // the layers in an "Lr16" block after an empty structure
    bytes section_tail;    // more bytes at the end of the layer and mask section
};

inline bytes document(const document_data& d)
{
    be_writer w;
    w.key("8BPS");
    w.u16(static_cast<unsigned>(d.version));
    for (int i = 0; i < 6; ++i) w.u8(0);
    w.u16(static_cast<unsigned>(d.channels));
    w.u32(static_cast<std::uint32_t>(d.height));
    w.u32(static_cast<std::uint32_t>(d.width));
    w.u16(static_cast<unsigned>(d.depth));
    w.u16(static_cast<unsigned>(d.mode));
    w.i32(0);  // colour mode data
    w.u32(0);  // image resources
    const std::size_t section = w.mark();
    if (d.in_lr16) {
        w.i32(0);  // empty structure
        w.i32(0);  // global mask info
        w.key("8BIM");
        w.key("Lr16");
        // The length that layer_info() writes first doubles as the length of the block, so none is
        // written here.
        const bytes info = layer_info(d.layers);
        w.b.insert(w.b.end(), info.begin(), info.end());
        // Blocks of the section itself are padded to four bytes.
        const std::size_t length = info.size() - 4;
        // Leaves out the 4 length bytes when padding: 30 bytes of content get 2 zeros. The outer
        // remainder turns a pad of 4 into 0 for content already aligned.
        w.add(bytes((4 - length % 4) % 4, 0));
    } else {
        w.add(layer_info(d.layers));
        w.i32(0);
    }
    // Added before the patch, so the tail lies inside the section's length.
    w.add(d.section_tail);
    w.patch(section);
    w.add(bytes(8, 0));  // the merged picture is not read
    return w.b;
}

// A descriptor: a class (empty name, code "null"), then its items.
struct descriptor_writer {
    // The item count is a marked field that done() fills in with count instead of a byte length.
    // Items are written through w directly, so anything that bypasses key() has to raise count
    // itself.
    be_writer w;
    std::size_t count_at = 0;
    int count = 0;
    descriptor_writer()
    {
        w.u32(0);  // class name of no units
        w.u32(0), w.key("null");
        count_at = w.mark();
    }
    void key(const char* k)
    {
        // A length of 0 announces a key of exactly four characters; longer keys need their real
        // length, as in type_tool().
        w.u32(0), w.key(k);
        ++count;
    }
    bytes done()
    {
        w.patch(count_at, count);
        return w.b;
    }
};

inline bytes real_be(double v)
{
    be_writer w;
    // Copies the bit pattern, then writes the high half first, so the result is big-endian on any
    // host.
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    w.u32(static_cast<std::uint32_t>(bits >> 32)), w.u32(static_cast<std::uint32_t>(bits));
    return w.b;
}

inline bytes type_tool(int warp_version, int warp_descriptor_version, const std::string& engine)
{
    be_writer w;
    w.u16(1);
    for (double v : {1.0, 0.0, 0.0, 1.0, 10.0, 20.0}) w.add(real_be(v));
    w.u16(50), w.u32(16);
    descriptor_writer text;
    text.key("Txt "), text.w.key("TEXT"), text.w.u32(2), text.w.u16('H'), text.w.u16('i');
    const std::string engine_key = "EngineData";
    // This key has ten characters, so it is written by hand with its length, and count is raised
    // below to keep the item total right.
    text.w.u32(static_cast<std::uint32_t>(engine_key.size()));
    text.w.b.insert(text.w.b.end(), engine_key.begin(), engine_key.end());
    ++text.count;
    text.w.key("tdta"), text.w.i32(static_cast<std::int32_t>(engine.size()));
    text.w.b.insert(text.w.b.end(), engine.begin(), engine.end());
    w.add(text.done());
    w.u16(static_cast<unsigned>(warp_version)), w.u32(static_cast<std::uint32_t>(warp_descriptor_version));
    descriptor_writer warp;
    w.add(warp.done());
    for (int v : {0, 0, 100, 30}) w.i32(v);
    return block("TySh", w.b);
}

// Legacy effect records.
inline bytes effect(const char* key, const bytes& body)
{
    // No length is written here, unlike block(): the body has to begin with its own size, as the
    // one in shadow() does.
    be_writer w;
    w.key("8BIM"), w.key(key);
    w.add(body);
    return w.b;
}

inline bytes colour(int space, int a, int r, int g, int b)
{
    be_writer w;
    w.u16(static_cast<unsigned>(space)), w.u16(static_cast<unsigned>(a)), w.u16(static_cast<unsigned>(r));
    w.u16(static_cast<unsigned>(g)), w.u16(static_cast<unsigned>(b));
    return w.b;
}

inline bytes shadow(int version)
{
    be_writer w;
    // The size leaves out its own four bytes: 4 for the version, 16 for the five values after it,
    // 10 for the colour, 8 for the blend keys and 3 single bytes make 41. Version 2 adds a second
    // colour of 10 bytes, giving 51.
    w.i32(version == 2 ? 51 : 41), w.u32(static_cast<std::uint32_t>(version));
    w.u16(static_cast<std::uint16_t>(-3)), w.i32(75), w.i32(-120), w.i32(5), w.u16(0);
    w.add(colour(0, 65535, 1, 2, 3));
    w.key("8BIM"), w.key("mul ");
    w.u8(1), w.u8(0), w.u8(191);
    if (version == 2) w.add(colour(7, 4, 5, 6, 7));
    return w.b;
}

inline bytes effects_block(int version, const std::vector<bytes>& records)
{
    be_writer w;
    // The record count comes from the vector, and the records are joined without padding between
    // them.
    w.u16(static_cast<unsigned>(version)), w.u16(static_cast<unsigned>(records.size()));
    for (const bytes& r : records) w.add(r);
    return block("lrFX", w.b);
}

inline bytes gzip(const bytes& plain) { return platform::testing::gzip_wrap(plain); }

}  // namespace Kelvo::Bitmaps::io::test
