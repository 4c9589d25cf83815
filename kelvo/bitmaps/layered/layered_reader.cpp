/*
 * Opens a layered document, reads its layer records and decodes their pixels on demand. Both
 * constructors put the bytes into a shared layered_file_data and call read(), which unpacks gzip,
 * checks the header and lets record_reader parse the records. Each layer keeps the offset of its
 * channel data and a share of the file data, so it can decode later through decompress(). Masks
 * can then be applied, samples converted, or the flat record list turned into a tree by
 * make_layered(), which takes the pixels out of the records. Every decoded plane and bitmap counts
 * against one budget for the file.
 */
#include "kelvo/bitmaps/layered/layered_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kelvo/bitmaps/layered/blend_keys.h"
#include "kelvo/bitmaps/layered/block_cursor.h"
#include "kelvo/bitmaps/layered/descriptor_reader.h"
#include "kelvo/bitmaps/layered/layer_xml.h"
#include "kelvo/bitmaps/layered/legacy_effects.h"
#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io {

// The document's bytes, either mapped or owned, with data pointing at whichever is in use. It is
// not copyable, because a copy would unmap the same range twice and its data could point into the
// other object's vector.
struct layered_file_data {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    void* mapped = nullptr;
    std::size_t mapped_size = 0;
    std::vector<std::uint8_t> owned;
    layered_limits limits;
    // Bytes decoding has taken so far, against limits.max_decoded_bytes.
    std::uint64_t decoded_bytes = 0;

    layered_file_data() = default;
    layered_file_data(const layered_file_data&) = delete;
    layered_file_data& operator=(const layered_file_data&) = delete;
    ~layered_file_data()
    {
        if (mapped != nullptr) munmap(mapped, mapped_size);
    }

    // Counts bytes before they are allocated. The inner min keeps the subtraction from wrapping
    // below zero. With a limit of 100 and 90 taken, 10 passes and 11 is refused with the count
    // left at 90. Nothing is given back when bitmaps are freed, so decoding a layer again is
    // charged again.
    bool take_budget(std::uint64_t bytes)
    {
        if (bytes > limits.max_decoded_bytes - std::min(decoded_bytes, limits.max_decoded_bytes)) return false;
        decoded_bytes += bytes;
        return true;
    }
};

namespace {

using namespace layered_format;
using layered::e_blend_mode;

// A rectangle's size, refused when negative or past the side limit.
bool rect_size(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, int max_side, int* w,
               int* h)
{
    // Subtracting in 64 bits matters, as the edges may be any 32-bit values. A width or height of
    // 0 passes, and callers deal with empty rectangles.
    const std::int64_t ww = right - left, hh = bottom - top;
    if (ww < 0 || hh < 0 || ww > max_side || hh > max_side) return false;
    *w = static_cast<int>(ww);
    *h = static_cast<int>(hh);
    return true;
}

// Inflates one channel into a plane of known size. It succeeds when the stream ends or the plane
// is full, whichever comes first; if the stream ends early, the rest of out keeps what the caller
// put there.
bool inflate_into(const std::uint8_t* in, std::uint64_t in_size, std::uint8_t* out, std::uint64_t out_size)
{
    z_stream z{};
    // 47 is zlib's largest window, 15, plus 32, which makes it accept zlib and gzip headers alike.
    if (inflateInit2(&z, 47) != Z_OK) return false;
    bool ok = true;
    std::uint64_t in_left = in_size, out_left = out_size;
    z.next_in = const_cast<Bytef*>(in);
    z.next_out = out;
    for (;;) {
        // zlib's counters are 32 bits wide, so larger sizes are fed in pieces of at most 1 GiB and
        // the 64-bit totals are kept here.
        const uInt in_chunk = static_cast<uInt>(std::min<std::uint64_t>(in_left, 1u << 30));
        const uInt out_chunk = static_cast<uInt>(std::min<std::uint64_t>(out_left, 1u << 30));
        z.avail_in = in_chunk;
        z.avail_out = out_chunk;
        const int r = inflate(&z, Z_FINISH);
        in_left -= in_chunk - z.avail_in;
        out_left -= out_chunk - z.avail_out;
        if (r == Z_STREAM_END) break;
        // With Z_FINISH, Z_BUF_ERROR just means that this round's input or output ran out, so it
        // does not end the loop by itself.
        if (r != Z_OK && r != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        if (out_left == 0) break;  // the plane is full; the rest is not needed
        // Fails when the input is used up without an end, or when a round moved no byte at all,
        // which would otherwise loop for ever.
        if (in_left == 0 || (z.avail_in == in_chunk && z.avail_out == out_chunk)) {
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    return ok;
}

// A gzip-wrapped document inflates into a buffer that grows with the output,
// up to the limit: the size its trailer claims is not trusted.
bool gunzip(const std::uint8_t* in, std::uint64_t in_size, std::uint64_t limit, std::vector<std::uint8_t>& out)
{
    z_stream z{};
    if (inflateInit2(&z, 47) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    std::uint64_t in_left = in_size;
    out.clear();
    bool ok = false;
    for (;;) {
        // Grows only when the buffer is completely full: 64 KiB first, then doubling, cut to the
        // limit. A full buffer at the limit ends the loop with ok still false.
        if (out.size() - z.total_out == 0) {
            if (out.size() >= limit) break;
            const std::uint64_t grown = std::min<std::uint64_t>(limit, std::max<std::size_t>(65536, out.size() * 2));
            out.resize(static_cast<std::size_t>(grown));
        }
        const uInt in_chunk = static_cast<uInt>(std::min<std::uint64_t>(in_left, 1u << 30));
        z.avail_in = in_chunk;
        // Set again each round, because resizing may have moved the buffer.
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - z.total_out, 1u << 30));
        const int r = inflate(&z, Z_NO_FLUSH);
        in_left -= in_chunk - z.avail_in;
        if (r == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Z_BUF_ERROR with no output space left asks for more room, and the next round provides
        // it. With space to spare it means that the input is stuck.
        if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_out == 0)) break;
        // Room left in the output but no input left means that the stream was cut short.
        if (in_left == 0 && z.avail_out != 0) break;
    }
    // Drops the unused tail, so that the vector's size is the document's size.
    out.resize(static_cast<std::size_t>(z.total_out));
    if (inflateEnd(&z) != Z_OK) ok = false;
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

layered_reader::layered_reader(const wchar_t* path, const layered_limits& limits) : m_limits(limits)
{
    auto file = std::make_shared<layered_file_data>();
    file->limits = limits;
    const std::string narrow = wide_to_narrow(path);
    const int fd = path == nullptr ? -1 : ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    // An empty file is refused here as well, since a mapping of length 0 fails.
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
        if (fd >= 0) ::close(fd);
        m_error = true;
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The mapping outlives the descriptor, which is closed right after whether or not mapping
    // worked. layered_file_data unmaps it once the last holder lets go.
    void* view = size <= SIZE_MAX ? mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0)
                                  : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED) {
        m_error = true;
        return;
    }
    file->mapped = view;
    file->mapped_size = static_cast<std::size_t>(size);
    file->data = static_cast<const std::uint8_t*>(view);
    file->size = size;
    read(std::move(file));
}

// Copies the caller's bytes, so they may be freed as soon as the constructor returns. Null data
// gives an empty document, which read() refuses.
layered_reader::layered_reader(const void* data, std::size_t size, const layered_limits& limits) : m_limits(limits)
{
    auto file = std::make_shared<layered_file_data>();
    file->limits = limits;
    const auto* p = static_cast<const std::uint8_t*>(data);
    file->owned.assign(p, p + (p == nullptr ? 0 : size));
    file->data = file->owned.data();
    file->size = file->owned.size();
    read(std::move(file));
}

layered_reader::~layered_reader() = default;
layered_reader::layered_reader(const layered_reader&) = default;
layered_reader& layered_reader::operator=(const layered_reader&) = default;

// A linear search through the key table; an unknown key falls back to normal instead of failing
// the document.
layered::e_blend_mode layered_reader::get_blend_mode(std::uint32_t key)
{
    for (const blend_key& k : blend_keys)
        if (k.key == key) return k.mode;
    return layered::blend_normal;
}

// ---------------------------------------------------------------------------
// Header, sections and layer records

namespace {

// State shared by all layer structures of one document. error stops further parsing but lets
// records already finished stand; abandon, set together with error, makes layer_info return before
// it hands over the records it has collected. type_tool and blocks report through these flags, as
// they return nothing.
struct record_reader {
    layered_file_data& file;
    layered_reader::e_bitmap_type type;
    bool error = false;
    // A failure that discards every record of the structure.
    bool abandon = false;
    bool has_text = false;

    void type_tool(layer_xml& xml, cursor& data, layered_reader::layer& l);

    // One record's tagged blocks, up to the record's end.
    void blocks(cursor& rec, layered_reader::layer& l);
    // A layer info structure at c; its records are appended to out.
    void layer_info(cursor& c, std::deque<layered_reader::layer>& out);
};

}  // namespace

// The way record_reader writes into a layer's fields.
struct layered_reader_access {
    using layer = layered_reader::layer;
    // The rectangle is stored twice, as position and size. m_file_rect stays as read, while the
    // offset and size beside it change with trimming and masking; decoding starts again from
    // m_file_rect.
    static void set_rect(layer& l, int x, int y, int w, int h)
    {
        l.m_file_rect[0] = l.m_xoffset = x;
        l.m_file_rect[1] = l.m_yoffset = y;
        l.m_file_rect[2] = l.m_xres = w;
        l.m_file_rect[3] = l.m_yres = h;
    }
    static std::vector<layered_reader::channel>& channels(layer& l) { return l.m_channels; }
    static void set_blend(layer& l, layered::e_blend_mode m) { l.m_blend_mode = m; }
    static void set_flags(layer& l, std::uint8_t opacity, bool visible)
    {
        l.m_opacity = opacity;
        l.m_visible = visible;
    }
    static int* mask_rect(layer& l) { return l.m_mask_rect; }
    static int* real_mask_rect(layer& l) { return l.m_real_mask_rect; }
    static void set_mask_bytes(layer& l, std::uint8_t color, std::uint8_t flags, std::uint8_t real_flags,
                               std::uint8_t real_background)
    {
        l.m_mask_color = color;
        l.m_mask_flags = flags;
        l.m_real_mask_flags = real_flags;
        l.m_real_mask_background = real_background;
    }
    static std::wstring& name(layer& l) { return l.m_name; }
    static std::string& data_xml(layer& l) { return l.m_data_xml; }
    // size may be set with null data, when a size was found but its range does not lie in the
    // file.
    static void set_engine_data(layer& l, std::shared_ptr<const std::vector<std::uint8_t>> data, std::int64_t size)
    {
        l.m_engine_data = std::move(data);
        l.m_engine_data_size = size;
    }
    static void set_group(layer& l, bool g) { l.m_group = g; }
    static void set_reference(layer& l, float x, float y)
    {
        l.m_reference_x = x;
        l.m_reference_y = y;
    }
    static void set_data(layer& l, std::int64_t offset, const std::shared_ptr<layered_file_data>& f)
    {
        l.m_channel_data = offset;
        l.m_file = f;
    }
};

namespace {

bool parse_int64(const char* text, std::int64_t* v)
{
    if (text == nullptr) return false;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, *v);
    // The whole text must be the number: trailing characters, an empty string or an overflow all
    // fail.
    return r.ec == std::errc() && r.ptr == end;
}

// Reads the text layer block: a transform, the text descriptor, a warp descriptor and a rectangle.
// Plain returns leave the layer without a type tool element and go on; a descriptor that cannot be
// read sets error.
void record_reader::type_tool(layer_xml& xml, cursor& data, layered_reader::layer& l)
{
    if (data.u16() != 1) return;
    double t[6];
    for (double& v : t) v = data.f64();
    if (data.u16() != 50 || data.u32() != 16 || data.bad) return;
    // Kept detached until everything has been read, so an early return leaves no half-filled
    // element in the document.
    layer_xml::node* typetool = xml.detached("typetool");
    layer_xml::node* transform = xml.element(typetool, "transform");
    const char* names[6] = {"xx", "xy", "yx", "yy", "tx", "ty"};
    for (int i = 0; i < 6; ++i) xml.attribute_real(transform, names[i], t[i]);
    if (!read_descriptor(xml, typetool, data, 0)) {
        error = true;  // stops the list after this record
        return;
    }
    // A warp of another version, or a warp descriptor of another version,
    // leaves the type tool out and keeps the layers.
    if (data.u16() != 1 || data.u32() != 16 || data.bad) return;
    layer_xml::node* warp = xml.detached("warp_descriptor");
    if (!read_descriptor(xml, warp, data, 0)) {
        error = true;
        return;
    }
    xml.attach(typetool, warp);
    const char* sides[4] = {"left", "top", "right", "bottom"};
    std::int32_t rect[4];
    for (auto& v : rect) v = data.i32();
    if (data.bad) return;
    for (int i = 0; i < 4; ++i) xml.attribute(typetool, sides[i], rect[i]);
    xml.attach(xml.psd_data(), typetool);

    // read_descriptor records raw data on the node it was given, so looking at typetool itself
    // finds just the raw data at the descriptor's top level, not any nested deeper. The two
    // attributes are a hand-over between the functions and are removed before the XML is printed.
    auto* size_attr = typetool->first_attribute("data_size");
    auto* offset_attr = typetool->first_attribute("data_address");
    if (size_attr == nullptr || offset_attr == nullptr) return;
    std::int64_t size = 0, offset = 0;
    const bool numbers = parse_int64(size_attr->value(), &size) && parse_int64(offset_attr->value(), &offset);
    typetool->remove_attribute(size_attr);
    typetool->remove_attribute(offset_attr);
    if (!numbers) return;
    layered_reader_access::set_engine_data(l, nullptr, size);
    const auto file_size = static_cast<std::int64_t>(file.size);
    // Compares size with what remains after offset instead of adding the two, which could
    // overflow. The bytes are copied, so the text no longer depends on the file data.
    if (size > 0 && offset >= 0 && offset <= file_size && size <= file_size - offset) {
        layered_reader_access::set_engine_data(
            l, std::make_shared<const std::vector<std::uint8_t>>(file.data + offset, file.data + offset + size), size);
        has_text = true;
    }
}

// Levels records: five 16-bit values each, gamma stored times 100.
void level_records(layer_xml& xml, layer_xml::node* levels, cursor& data, int first, int count)
{
    // Indices run from first to count - 1. A record cut off by the end of the block stops the
    // loop, and those before it stay. The values are read in the order they are declared; a stored
    // gamma of 145 is written as 1.450000.
    for (int i = first; i < count; ++i) {
        const int in_floor = data.u16(), in_ceiling = data.u16(), out_floor = data.u16(), out_ceiling = data.u16();
        const int gamma = data.u16();
        if (data.bad) return;
        layer_xml::node* r = xml.element(levels, "level_record");
        xml.attribute(r, "index", i);
        xml.attribute(r, "input_floor", in_floor);
        xml.attribute(r, "input_ceiling", in_ceiling);
        xml.attribute(r, "output_floor", out_floor);
        xml.attribute(r, "output_ceiling", out_ceiling);
        xml.attribute_real(r, "gamma", gamma / 100.0);
    }
}

// Walks the tagged blocks that follow a record's name. Each block is read through its own cursor,
// so a handler that reads too little or fails on short data affects neither the next block nor
// rec. Failures that matter are passed on through error.
void record_reader::blocks(cursor& rec, layered_reader::layer& l)
{
    using A = layered_reader_access;
    layer_xml xml;
    layer_xml::node* adjustments = xml.adjustments();
    while (!error && rec.left() > 4) {
        // Anything but a signature here counts as filler: the rest of the record is passed over
        // without an error.
        if (rec.u32() != fourcc("8BIM")) {
            rec.pos = rec.end;
            break;
        }
        const std::uint32_t key = rec.u32();
        const std::int32_t length = rec.i32();
        if (rec.bad || length < 0 || length > rec.left()) {
            error = true;
            break;
        }
        // Computed before the handler runs, and applied after it. A length of 5 moves 6 bytes, or
        // 5 when the record ends there without the padding byte.
        const std::int64_t next = rec.pos + std::min<std::int64_t>(round_even(length), rec.left());
        cursor data = rec.block(length);
        switch (key) {
        case fourcc("luni"): {
            std::wstring name = unicode_string(data);
            // Replaces the short name read from the record itself; an empty one leaves that name
            // in place.
            if (!name.empty()) A::name(l) = std::move(name);
            break;
        }
        case fourcc("lsct"): {
            const std::uint32_t kind = data.u32();
            if (data.bad) break;
            // Kinds 1 to 3 make the record a group header or a group end marker; make_layered
            // tells the two apart by name.
            if (kind >= 1 && kind <= 3) A::set_group(l, true);
            if (round_even(length) >= 12) {
                data.skip(4);
                const std::uint32_t blend = data.u32();
                // Overrides the mode from the record's fixed part, and is applied only when the
                // field was read whole.
                if (!data.bad) A::set_blend(l, layered_reader::get_blend_mode(blend));
            }
            break;
        }
        case fourcc("fxrp"): {
            const double x = data.f64(), y = data.f64();
            if (!data.bad) A::set_reference(l, static_cast<float>(x), static_cast<float>(y));
            break;
        }
        case fourcc("iOpa"): {
            const int opacity = data.u8();
            if (!data.bad) xml.attribute(xml.element(adjustments, "layer_fill_opacity"), "opacity", opacity);
            break;
        }
        case fourcc("clbl"):
            if (data.u8() != 0) xml.element(adjustments, "blend_clipping_elements");
            break;
        case fourcc("lmgm"): {
            const int flag = data.u8();
            if (!data.bad) xml.attribute_flag(xml.element(adjustments, "layer_mask_as_global_mask"), "cross", flag != 0);
            break;
        }
        case fourcc("lyvr"): {
            const std::uint32_t version = data.u32();
            if (!data.bad) xml.attribute_flag(xml.element(adjustments, "layer_version"), "cross", version != 0);
            break;
        }
        case fourcc("nvrt"): xml.element(adjustments, "invert"); break;
        case fourcc("post"): {
            const int levels = data.u16();
            if (!data.bad && levels >= 2 && levels <= 255)
                xml.attribute(xml.element(adjustments, "posterize"), "levels", levels);
            break;
        }
        case fourcc("sn2P"):
            if (data.u32() != 0) xml.element(adjustments, "aligned_rendering");
            break;
        case fourcc("levl"): {
            layer_xml::node* levels = xml.element(adjustments, "levels");
            const int version = data.u16();
            if (data.bad) break;
            if (version == 2) level_records(xml, levels, data, 0, 29);
            // An optional second part follows the first 29 records. Its count includes those 29,
            // so a count of 33 adds four records, numbered 29 to 32.
            if (!data.bad && data.left() >= 4 && data.u32() == fourcc("Lvls")) {
                if (data.u16() == 3) {
                    const int count = data.u16();
                    if (!data.bad && count > 29) level_records(xml, levels, data, 29, count);
                }
            }
            break;
        }
        case fourcc("SoCo"): {
            data.skip(4);
            layer_xml::node* e = xml.detached("solid_color_sheet");
            // Attached only after a complete read, so a broken descriptor is left out while the
            // layer is kept.
            if (read_descriptor(xml, e, data, 0)) xml.attach(adjustments, e);
            break;
        }
        case fourcc("SoLE"):
        case fourcc("vogk"): {
            const bool placed = key == fourcc("SoLE");
            // The two blocks differ just in their prefix: the placed one has an extra tag and
            // expects 4 where the other expects 1.
            if (placed && data.u32() != fourcc("soLD")) break;
            if (data.u32() != (placed ? 4u : 1u) || data.u32() != 16 || data.bad) break;
            layer_xml::node* e = xml.detached(placed ? "placed_layer_data" : "vector_origination_data");
            if (read_descriptor(xml, e, data, 0)) xml.attach(adjustments, e);
            break;
        }
        case fourcc("lfx2"): {
            if (data.u32() != 0 || data.u32() != 16 || data.bad) {
                // Unlike the other blocks, a wrong version here gives up the whole structure, so
                // none of its records reach the caller.
                error = abandon = true;
                break;
            }
            layer_xml::node* e = xml.detached("effects2");
            (void)read_descriptor(xml, e, data, 0);
            // The descriptor's result is ignored on purpose: what was read before a failure is
            // still attached.
            xml.attach(xml.psd_data(), e);
            break;
        }
        case fourcc("TySh"): type_tool(xml, data, l); break;
        case fourcc("lrFX"): {
            layer_xml::node* e = xml.detached("effects1");
            if (read_legacy_effects(xml, e, data)) xml.attach(xml.psd_data(), e);
            else error = abandon = true;
            break;
        }
        default: break;
        }
        rec.pos = next;
    }
    // Runs after an error too, so a record that is kept carries the XML gathered so far.
    A::data_xml(l) = xml.print();
}

// Parses a length-prefixed structure: a count, that many records, then the channel data of all of
// them. Records are collected locally and moved to out at the very end, so each early return after
// that point drops all of this structure's records and leaves out as it was.
void record_reader::layer_info(cursor& c, std::deque<layered_reader::layer>& out)
{
    using A = layered_reader_access;
    const std::int32_t raw_length = c.i32();
    if (c.bad || raw_length < 0) {
        error = true;
        return;
    }
    // A zero length is valid and means no layers, so it is not marked as an error.
    if (raw_length == 0) return;
    // A structure of odd length padded by one byte past its block still ends
    // within the block.
    const std::int64_t length = std::min<std::int64_t>(round_even(raw_length), c.left());
    if (raw_length > c.left()) {
        error = true;
        return;
    }
    cursor info = c.block(length);
    // A negative count is valid and just its magnitude is used: -3 reads three records.
    const int count = std::abs(static_cast<int>(info.i16()));
    if (info.bad || count == 0 || error) return;

    std::deque<layered_reader::layer> records;
    const int max_side = file.limits.max_side;
    for (int n = 0; n < count; ++n) {
        // The file stores top before left, and the declarations keep that order because each one
        // moves the cursor.
        const std::int32_t top = info.i32(), left = info.i32(), bottom = info.i32(), right = info.i32();
        int w = 0, h = 0;
        if (info.bad || !rect_size(left, top, right, bottom, max_side, &w, &h)) {
            error = true;
            return;
        }
        layered_reader::layer l(type, w, h);
        A::set_rect(l, left, top, w, h);
        const int channels = info.i16();
        // Six bytes per entry must lie in the structure; 56 is the most a
        // document may carry.
        if (info.bad || channels < 0 || channels > 56) {
            error = true;
            return;
        }
        // Running out of data in this loop marks info bad and yields zeros; the test after the
        // extra length catches it before the record is stored.
        for (int i = 0; i < channels; ++i) {
            layered_reader::channel ch;
            ch.id = info.i16();
            ch.data_length = info.u32();  // unsigned in the file
            A::channels(l).push_back(ch);
        }
        info.skip(4);
        A::set_blend(l, layered_reader::get_blend_mode(info.u32()));
        const std::uint8_t opacity = info.u8();
        info.skip(1);
        const std::uint8_t flags = info.u8();
        info.skip(1);
        // Bit value 2 means hidden, so the layer is visible when it is clear.
        A::set_flags(l, opacity, (flags & 2) == 0);
        const std::int32_t extra = info.i32();
        if (info.bad || extra < 0 || extra > info.left()) {
            error = true;
            return;
        }
        // The variable part gets its own cursor and info moves past all of it, so the next record
        // starts in the right place however much of this one is read.
        cursor rec = info.block(extra);
        const std::int32_t mask_length = rec.i32();
        // Accepted lengths are 0, 20, and 36 or more. Four edges and two bytes take 18, so a
        // 20-byte mask has two bytes left over; the longer form uses 2 + 16 more, which makes
        // exactly 36.
        if (rec.bad || mask_length < 0 || mask_length > rec.left() || (mask_length > 0 && mask_length < 20) ||
            (mask_length > 20 && mask_length < 36)) {
            error = true;
            return;
        }
        if (mask_length > 0) {
            cursor m = rec.block(mask_length);
            int* r = A::mask_rect(l);
            // Stored as left, top, right, bottom although the file gives top, left, bottom, right.
            // Unlike m_file_rect these are edges and not a size, and they are not checked until
            // decoding.
            r[1] = m.i32(), r[0] = m.i32(), r[3] = m.i32(), r[2] = m.i32();
            const std::uint8_t color = m.u8(), mflags = m.u8();
            std::uint8_t real_flags = 0, real_background = 0;
            if (mask_length >= 36) {
                real_flags = m.u8();
                real_background = m.u8();
                int* q = A::real_mask_rect(l);
                q[1] = m.i32(), q[0] = m.i32(), q[3] = m.i32(), q[2] = m.i32();
            }
            A::set_mask_bytes(l, color, mflags, real_flags, real_background);
        }
        const std::int32_t ranges = rec.i32();
        if (rec.bad || ranges < 0 || !rec.skip(ranges)) {
            error = true;
            return;
        }
        A::name(l) = pascal_string(rec);
        if (rec.bad) {
            error = true;
            return;
        }
        blocks(rec, l);
        if (abandon) return;
        records.push_back(std::move(l));
        if (error) break;  // a failing record is kept, and ends the list
    }

    // The channel data follows the records, each layer's after the one before;
    // all of it must lie in the structure.
    std::int64_t at = info.pos;
    // Gives each layer the absolute offset where its first channel starts; decoding later adds up
    // the channel lengths from there. The sum is compared with what remains of the structure,
    // which is why decoding can read the channels without checking bounds again.
    for (auto& l : records) {
        A::set_data(l, at, nullptr);
        std::int64_t sum = 0;
        for (const auto& ch : A::channels(l)) sum += ch.data_length;
        if (sum > info.end - at) {
            error = true;
            return;
        }
        at += sum;
    }
    for (auto& l : records) out.push_back(std::move(l));
}

}  // namespace

// Checks the header, steps over the two sections that are not used, then collects layers from the
// layer section. m_layers may be filled even when m_error ends up set, as records finished before
// the failure are kept.
void layered_reader::read(std::shared_ptr<layered_file_data> file)
{
    if (file->size <= 2) {
        m_error = true;
        return;
    }
    // These two bytes open every gzip stream; the size test above makes reading them valid.
    if (file->data[0] == 0x1f && file->data[1] == 0x8b) {
        std::vector<std::uint8_t> inflated;
        if (!gunzip(file->data, file->size, m_limits.max_inflated_bytes, inflated)) {
            m_error = true;
            return;
        }
        auto plain = std::make_shared<layered_file_data>();
        plain->limits = m_limits;
        plain->owned = std::move(inflated);
        plain->data = plain->owned.data();
        plain->size = plain->owned.size();
        file = std::move(plain);  // the mapping is released here
    }
    m_file = file;
    // Cursor positions are signed 64-bit values, so a larger size could not be represented.
    if (file->size > static_cast<std::uint64_t>(INT64_MAX)) {
        m_error = true;
        return;
    }
    cursor c{file->data, 0, static_cast<std::int64_t>(file->size), false};
    const std::uint32_t signature = c.u32();
    const int version = c.u16();
    c.skip(6);
    const int channels = c.u16();
    m_yres = static_cast<std::int32_t>(c.u32());
    m_xres = static_cast<std::int32_t>(c.u32());
    const int depth = c.u16();
    const int mode = c.u16();
    m_bitmap_type = depth == 8 ? type_u8 : depth == 16 ? type_u16 : depth == 32 ? type_f32 : type_none;
    const int max_side = m_limits.max_side;
    // The fields are read in one go and tested together here; a read past the end returned zeros
    // and set bad.
    if (c.bad || signature != fourcc("8BPS") || version != 1 || channels < 1 || channels > 56 || m_yres < 1 ||
        m_yres > max_side || m_xres < 1 || m_xres > max_side || m_bitmap_type == type_none || mode != 3) {
        m_error = true;
        return;
    }

    const std::int32_t colour_mode = c.i32();
    if (c.bad || colour_mode < 0 || !c.skip(colour_mode)) {
        m_error = true;
        return;
    }
    const std::uint32_t resources = c.u32();
    if (c.bad || (resources != 0 && !c.skip(round_even(resources)))) {
        m_error = true;
        return;
    }
    const std::int32_t section_length = c.i32();
    if (c.bad || section_length < 0 || section_length > c.left()) {
        m_error = true;
        return;
    }
    // No layer section: the document is valid and simply has no layers.
    if (section_length == 0) return;
    cursor section = c.block(section_length);

    record_reader records{*file, m_bitmap_type};
    std::deque<layer> read_layers;
    records.layer_info(section, read_layers);
    if (!records.error && !section.bad && section.left() >= 4) {
        const std::int32_t global = section.i32();
        if (global < 0 || !section.skip(std::min<std::int64_t>(round_even(global), section.left())) ||
            global > section.left() + 1)
            records.error = true;
    }
    while (!records.error && !section.bad && section.left() >= 12) {
        // Without a signature the scan moves on by these four bytes and tries again, so stray data
        // between blocks is passed over.
        if (section.u32() != fourcc("8BIM")) continue;
        const std::uint32_t key = section.u32();
        const std::int32_t length = section.i32();
        if (length < 0) {
            records.error = true;
            break;
        }
        switch (key) {
        case fourcc("Layr"):
        case fourcc("Lr16"):
        case fourcc("Lr32"):
            // Steps back over the length just read, because layer_info reads its own length field
            // first.
            section.pos -= 4;
            records.layer_info(section, read_layers);
            break;
        case fourcc("Mt16"): case fourcc("Mt32"): case fourcc("Mtrn"):
            // Padding depends on the kind of block: none here, to an even length for the next
            // group and to a multiple of four for the one after. The last two are cut to what is
            // left, as the final block may lack its padding.
            if (!section.skip(length)) records.error = true;
            break;
        case fourcc("FMsk"): case fourcc("LMsk"): case fourcc("Pat2"): case fourcc("Pat3"): case fourcc("Patt"):
            if (!section.skip(std::min<std::int64_t>(round_even(length), section.left())) || length > section.left())
                records.error = true;
            break;
        case fourcc("FEid"): case fourcc("lnk2"): case fourcc("lnk3"): case fourcc("lnkD"): case fourcc("lnkE"):
        case fourcc("lrFX"): case fourcc("pths"): case fourcc("Txt2"):
            if (length > section.left()) records.error = true;
            else section.pos += std::min<std::int64_t>(round_four(length), section.left());
            break;
        default:
            // An unknown block is passed over when it fits; else the scan looks
            // for the next signature right after its length.
            if (round_four(length) <= section.left()) section.pos += round_four(length);
            break;
        }
    }
    if (section.bad) records.error = true;
    if (records.has_text) m_has_text = true;
    for (auto& l : read_layers) {
        // Until now the layers held an offset without data. This gives each a share of the file,
        // so it can still be decoded after the reader is gone.
        layered_reader_access::set_data(l, l.m_channel_data, file);
        m_layers.push_back(std::move(l));
    }
    // Set last, so the layers stay available to the caller, although make_layered refuses a reader
    // in error.
    if (records.error) m_error = true;
}

// ---------------------------------------------------------------------------
// Layer records and their decoding

layered_reader::layer::layer(e_bitmap_type type, int xres, int yres)
    : m_xres(xres), m_yres(yres), m_bitmap_type(type)
{
    m_file_rect[2] = xres;
    m_file_rect[3] = yres;
}

// Parses on the first call and caches the result; null means no text data or a parse failure. A
// failure is not cached, so the next call tries again. The pointer stays valid while this layer
// holds m_text.
const text_engine_parser::text_info* layered_reader::layer::text() const
{
    if (m_text) return m_text.get();
    if (!m_engine_data || m_engine_data->empty()) return nullptr;
    const text_engine_parser parser(m_engine_data->data(), m_engine_data->size());
    if (parser.error()) return nullptr;
    m_text = std::make_shared<const text_engine_parser::text_info>(parser.info());
    return m_text.get();
}

// Clearing m_decoded makes the next access decode from the file again, with unmasked pixels even
// if the mask had been applied. After convert_to there is nothing left to decode from, and the
// pixels are gone for good.
void layered_reader::layer::free_bitmaps()
{
    m_decoded = false;
    m_bitmap_u8.clear();
    m_bitmap_u16.clear();
    m_bitmap_f32.clear();
    m_mask_u8.clear();
    m_mask_u16.clear();
    m_mask_f32.clear();
}

// Decodes on first use. Just the bitmap that matches the layer's sample type is filled, so the
// accessors of the other types give whatever those bitmaps hold, normally nothing. A decoding
// failure is not reported here.
const bitmap<pixel_bgra_u8>& layered_reader::layer::bitmap_u8() const
{
    decompress();
    return m_bitmap_u8;
}
const bitmap<pixel_bgra_u16>& layered_reader::layer::bitmap_u16() const
{
    decompress();
    return m_bitmap_u16;
}
const bitmap<pixel_bgra_f32>& layered_reader::layer::bitmap_f32() const
{
    decompress();
    return m_bitmap_f32;
}
const bitmap<pixel_y_u8>& layered_reader::layer::mask_u8() const
{
    decompress();
    return m_mask_u8;
}
const bitmap<pixel_y_u16>& layered_reader::layer::mask_u16() const
{
    decompress();
    return m_mask_u16;
}
const bitmap<pixel_y_f32>& layered_reader::layer::mask_f32() const
{
    decompress();
    return m_mask_f32;
}

namespace {

// One channel's samples, rows packed, native byte order once decoded.
struct plane {
    int id = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

// PackBits; a run or copy that would pass the plane, or read past the
// channel, is cut to what remains.
void unpack_bits(std::uint8_t* dst, std::size_t n, const std::uint8_t* src, std::size_t src_size)
{
    std::size_t out = 0, in = 0;
    while (out < n && in < src_size) {
        // A signed count. Negative c repeats the next byte 1 - c times, so 0xFE 0x07 gives three
        // bytes of 7; c of 0 or more copies c + 1 bytes, so 0x02 is followed by three literal
        // bytes; -128 does nothing.
        const int c = static_cast<std::int8_t>(src[in++]);
        if (c == -128) continue;
        if (c < 0) {
            if (in >= src_size) break;
            const std::size_t run = std::min<std::size_t>(std::size_t(1 - c), n - out);
            std::memset(dst + out, src[in++], run);
            out += run;
        } else {
            std::size_t run = std::min<std::size_t>(std::size_t(c + 1), n - out);
            run = std::min(run, src_size - in);
            std::memcpy(dst + out, src + in, run);
            out += run;
            in += std::size_t(c + 1);
        }
    }
}

// Reverses the bytes of each sample in place; one-byte samples need nothing.
template <typename S>
void to_native(std::vector<std::uint8_t>& b)
{
    if constexpr (sizeof(S) == 2) {
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    } else if constexpr (sizeof(S) == 4) {
        for (std::size_t i = 0; i + 3 < b.size(); i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    }
}

// Turns stored differences back into samples, each row on its own. Its output is already in native
// order, so to_native must not run after it.
template <typename S>
void undo_prediction(plane& p)
{
    const std::size_t w = static_cast<std::size_t>(p.width);
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* row = p.bytes.data() + static_cast<std::size_t>(y) * w * sizeof(S);
        if constexpr (sizeof(S) == 1) {
            // Sums wrap modulo 256: stored 10, 5, 251 becomes 10, 15, 10.
            for (std::size_t x = 1; x < w; ++x) row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
        } else if constexpr (sizeof(S) == 2) {
            std::uint16_t prev = 0;
            for (std::size_t x = 0; x < w; ++x) {
                // The difference is read as big-endian and the running sum written as native, over
                // the same two bytes.
                const std::uint16_t v = static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
                prev = x == 0 ? v : static_cast<std::uint16_t>(prev + v);
                std::memcpy(row + 2 * x, &prev, 2);
            }
        } else {
            // Four byte planes, most significant first, deltas over the row.
            for (std::size_t x = 1; x < 4 * w; ++x) row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
            // A copy is needed because the samples are written over the planes they come from.
            // With w = 2, sample 0 is made of bytes 0, 2, 4 and 6 of the row.
            std::vector<std::uint8_t> planes(row, row + 4 * w);
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t bits = std::uint32_t(planes[x]) << 24 | std::uint32_t(planes[w + x]) << 16 |
                                           std::uint32_t(planes[2 * w + x]) << 8 | planes[3 * w + x];
                std::memcpy(row + 4 * x, &bits, 4);
            }
        }
    }
}

template <typename S>
S opaque()
{
    // Full coverage is 1.0 for float and all bits set for integers, so 255 or 65535.
    if constexpr (std::is_same_v<S, float>) return 1.0f;
    else return static_cast<S>(~S(0));
}

template <typename S>
bool counts_as_content(S v)
{
    // For float, NaN compares false and so counts as empty.
    return v > S(0);
}

template <typename S>
struct pixel_of;
template <>
struct pixel_of<std::uint8_t> {
    using bgra = pixel_bgra_u8;
    using y = pixel_y_u8;
};
template <>
struct pixel_of<std::uint16_t> {
    using bgra = pixel_bgra_u16;
    using y = pixel_y_u16;
};
template <>
struct pixel_of<float> {
    using bgra = pixel_bgra_f32;
    using y = pixel_y_f32;
};

}  // namespace

// Decodes all channels into planes, merges them into one BGRA bitmap, trims that bitmap for the
// deeper types, then builds and trims the mask. Returns true only when all three colour planes
// were decoded; a missing one still leaves a filled bitmap. S must match m_bitmap_type.
template <typename S>
bool layered_reader::layer::decode_type() const
{
    using bgra = typename pixel_of<S>::bgra;
    using ypix = typename pixel_of<S>::y;
    layered_file_data& file = *m_file;
    const int max_side = file.limits.max_side;
    std::vector<plane> planes;
    std::int64_t at = m_channel_data;
    for (const channel& ch : m_channels) {
        const std::int64_t channel_start = at;
        // Moved on before any continue below, so a skipped channel does not shift the ones after
        // it.
        at += ch.data_length;
        int w = m_file_rect[2], h = m_file_rect[3];
        // Mask channels have rectangles of their own; the others use the layer's. A rectangle with
        // negative or oversized sides drops that channel and not the layer.
        if (ch.id == -2 && !rect_size(m_mask_rect[0], m_mask_rect[1], m_mask_rect[2], m_mask_rect[3], max_side, &w, &h))
            continue;
        if (ch.id == -3 &&
            !rect_size(m_real_mask_rect[0], m_real_mask_rect[1], m_real_mask_rect[2], m_real_mask_rect[3], max_side,
                       &w, &h))
            continue;
        if (w == 0 || h == 0 || ch.data_length < 2) continue;
        const std::uint8_t* src = file.data + channel_start;
        const int code = src[0] << 8 | src[1];
        const std::uint64_t input = static_cast<std::uint64_t>(ch.data_length - 2);
        const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * sizeof(S);
        // A plane is taken only when the channel's bytes could fill it.
        const std::uint64_t row_table = 2 * std::uint64_t(h);
        // Stops a tiny channel from claiming a huge plane before anything is allocated. Two packed
        // bytes give at most 128, hence 64, and deflate expands at most about 1032 times. A packed
        // 100 by 100 plane of bytes needs the 200-byte row table and at least 157 bytes more.
        const bool fillable = (code == 0 && input >= bytes) ||
                              (code == 1 && input >= row_table && (input - row_table) * 64 >= bytes) ||
                              ((code == 2 || code == 3) && input * 1032 >= bytes);
        if (!fillable) continue;
        if (!file.take_budget(bytes)) return false;
        plane p;
        p.id = ch.id;
        p.width = w;
        p.height = h;
        // Zero filling covers the tail of a plane whose packed data ends early.
        p.bytes.assign(static_cast<std::size_t>(bytes), 0);
        if (code == 0) {
            std::memcpy(p.bytes.data(), src + 2, static_cast<std::size_t>(bytes));
        } else if (code == 1) {
            // The row table is skipped and not read: the packed rows follow each other and are
            // unpacked as one stream.
            unpack_bits(p.bytes.data(), p.bytes.size(), src + 2 + row_table,
                        static_cast<std::size_t>(input - row_table));
        } else if (!inflate_into(src + 2, input, p.bytes.data(), bytes)) {
            return false;
        }
        if (code == 3) undo_prediction<S>(p);
        else to_native<S>(p.bytes);
        planes.push_back(std::move(p));
    }

    // These point into planes, which no longer grows from here on. If an id occurs twice, the
    // later plane is used.
    const plane *red = nullptr, *green = nullptr, *blue = nullptr, *alpha = nullptr;
    for (const plane& p : planes) {
        if (p.id == 0) red = &p;
        else if (p.id == 1) green = &p;
        else if (p.id == 2) blue = &p;
        else if (p.id == -1) alpha = &p;
    }

    // Decoding starts over from the file rectangle, also after trimming.
    m_xoffset = m_file_rect[0];
    m_yoffset = m_file_rect[1];
    m_xres = m_file_rect[2];
    m_yres = m_file_rect[3];
    bitmap<bgra>& out = [this]() -> bitmap<bgra>& {
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_bitmap_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_bitmap_u16;
        else return m_bitmap_f32;
    }();
    bitmap<ypix>& mask = [this]() -> bitmap<ypix>& {
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_mask_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_mask_u16;
        else return m_mask_f32;
    }();
    out.clear();
    mask.clear();
    const std::uint64_t bitmap_bytes = std::uint64_t(m_xres) * std::uint64_t(m_yres) * sizeof(bgra);
    // The merged bitmap is charged on top of the planes, as both exist at the same time.
    if (!file.take_budget(bitmap_bytes) || !out.resize(m_xres, m_yres)) return false;
    auto sample = [](const plane* p, std::size_t i) {
        S v{};
        // Copied bytewise, because the byte vector promises no type for its contents; a null plane
        // yields zero.
        if (p != nullptr) std::memcpy(&v, p->bytes.data() + i * sizeof(S), sizeof(S));
        return v;
    };
    // A missing colour plane is black, never uninitialised memory.
    for (int y = 0; y < m_yres; ++y) {
        bgra* line = out.ptr(y);
        for (int x = 0; x < m_xres; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(m_xres) + std::size_t(x);
            line[x].b = sample(blue, i);
            line[x].g = sample(green, i);
            line[x].r = sample(red, i);
            line[x].a = alpha != nullptr ? sample(alpha, i) : opaque<S>();
        }
    }
    const bool colour = red != nullptr && green != nullptr && blue != nullptr;

    if constexpr (!std::is_same_v<S, std::uint8_t>) {
        if (alpha != nullptr && m_xres > 0 && m_yres > 0) {
            // Starts with an inverted box, so r below 0 afterwards means that no pixel has any
            // alpha. Content in columns 3 to 6 gives l = 3 and a width of 4, and the offset moves
            // by 3, so the pixels stay in place in the document.
            int l = m_xres, t = m_yres, r = -1, b = -1;
            for (int y = 0; y < m_yres; ++y)
                for (int x = 0; x < m_xres; ++x)
                    if (counts_as_content<S>(out(x, y).a)) {
                        l = std::min(l, x), r = std::max(r, x);
                        t = std::min(t, y), b = std::max(b, y);
                    }
            if (r < 0) {
                // A fully transparent layer becomes empty, with its position reset too.
                out.clear();
                m_xres = m_yres = m_xoffset = m_yoffset = 0;
            } else if (l > 0 || t > 0 || r + 1 < m_xres || b + 1 < m_yres) {
                bitmap<bgra> view;
                view.reference_rect(out, l, t, r - l + 1, b - t + 1);
                bitmap<bgra> trimmed(view);
                out.swap_with(trimmed);
                m_xoffset += l;
                m_yoffset += t;
                m_xres = r - l + 1;
                m_yres = b - t + 1;
            }
        }
    }

    // The mask: a layer mask wins over the real user mask.
    m_has_mask = false;
    m_mask_xres = m_mask_yres = m_mask_xoffset = m_mask_yoffset = 0;
    const plane* mask_plane = nullptr;
    const int* rect = nullptr;
    unsigned char flags = 0;
    bool invert = false;
    // Looks through the channels in file order. A layer mask ends the search, while a real user
    // mask is held only until a layer mask turns up.
    for (const channel& ch : m_channels) {
        if (ch.id != -2 && ch.id != -3) continue;
        const bool layer_mask = ch.id == -2;
        rect = layer_mask ? m_mask_rect : m_real_mask_rect;
        flags = layer_mask ? m_mask_flags : m_real_mask_flags;
        if constexpr (std::is_same_v<S, std::uint8_t>)
            if (!layer_mask) m_mask_color = m_real_mask_background;
        invert = invert || (flags & 4) != 0;
        // Cleared for each candidate, so a layer mask whose plane was not decoded does not end up
        // with the other mask's pixels.
        mask_plane = nullptr;
        for (const plane& p : planes)
            if (p.id == ch.id) mask_plane = &p;
        if (layer_mask) break;
    }
    if (rect != nullptr && mask_plane != nullptr) {
        std::int64_t left = rect[0], top = rect[1];
        // Bit value 1 means that the rectangle is relative to the layer. The file position is
        // added and not m_xoffset, which trimming above may have moved.
        if (flags & 1) {
            left += m_file_rect[0];
            top += m_file_rect[1];
        }
        const int mw = mask_plane->width, mh = mask_plane->height;
        // Edges outside the int range, a spent budget or a failed allocation leave the layer
        // without a mask, but do not fail it.
        if (left >= INT32_MIN && left + mw <= INT32_MAX && top >= INT32_MIN && top + mh <= INT32_MAX &&
            file.take_budget(std::uint64_t(mw) * std::uint64_t(mh) * sizeof(S)) && mask.resize(mw, mh)) {
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x) {
                    S v = sample(mask_plane, std::size_t(y) * std::size_t(mw) + std::size_t(x));
                    if (invert) {
                        if constexpr (std::is_same_v<S, float>) v = 1.0f - v;
                        else v = static_cast<S>(opaque<S>() - v);
                    }
                    mask(x, y).y = v;
                }
            int l = mw, t = mh, r = -1, b = -1;
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x) {
                    const S v = mask(x, y).y;
                    // A zero mask colour hides what lies outside, so samples above 0 count as
                    // content; otherwise samples below opaque do. A mask of 255 with a 20 by 10
                    // hole and a mask colour of 255 is thus cut down to the hole.
                    const bool counts = m_mask_color != 0 ? v < opaque<S>() : v > S(0);
                    if (counts) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
                }
            if (r < 0) {
                // Nothing counts, so the mask is dropped and m_has_mask stays false.
                mask.clear();
            } else {
                bitmap<ypix> view;
                view.reference_rect(mask, l, t, r - l + 1, b - t + 1);
                bitmap<ypix> trimmed(view);
                mask.swap_with(trimmed);
                m_has_mask = true;
                m_mask_xoffset = static_cast<int>(left + l);
                m_mask_yoffset = static_cast<int>(top + t);
                m_mask_xres = r - l + 1;
                m_mask_yres = b - t + 1;
            }
        }
    }
    return colour;
}

bool layered_reader::layer::decompress() const
{
    // Nothing to do without file data, when already decoded, or after convert_to, which sets the
    // offset to -1.
    if (m_channel_data < 0 || m_decoded || !m_file) return true;
    bool ok = false;
    switch (m_bitmap_type) {
    case type_u8: ok = decode_type<std::uint8_t>(); break;
    case type_u16: ok = decode_type<std::uint16_t>(); break;
    case type_f32: ok = decode_type<float>(); break;
    default: break;
    }
    // After a failure the flag stays unset, so the next access decodes again.
    m_decoded = ok;
    return ok;
}

// ---------------------------------------------------------------------------
// Masks and sample types

namespace {

template <typename To, typename From>
To convert_sample(From v)
{
    if constexpr (std::is_same_v<From, To>) {
        return v;
    } else if constexpr (std::is_same_v<To, std::uint8_t>) {
        // Keeps the high byte, so 0x80FF becomes 128. The opposite direction shifts left by 8, and
        // going from 8 to 16 bits and back returns the same value.
        if constexpr (std::is_same_v<From, std::uint16_t>) return static_cast<std::uint8_t>(v >> 8);
        else {
            // NaN differs from itself. It is caught here because clamping would let it through and
            // converting it to an integer is undefined.
            if (!(v == v)) return 0;
            // Rounds to the nearest step and clamps before the cast: 0.5 gives 127.5 + 0.5 = 128,
            // and values above 1 give 255.
            return static_cast<std::uint8_t>(std::clamp(std::floor(255.0f * v + 0.5f), 0.0f, 255.0f));
        }
    } else if constexpr (std::is_same_v<To, std::uint16_t>) {
        if constexpr (std::is_same_v<From, std::uint8_t>) return static_cast<std::uint16_t>(v << 8);
        else {
            if (!(v == v)) return 0;
            return static_cast<std::uint16_t>(std::clamp(65535.0f * v + 0.5f, 0.0f, 65535.0f));
        }
    } else {
        // The factors are 1/255 and 1/65535, so full integer values come out as about 1.0.
        if constexpr (std::is_same_v<From, std::uint8_t>) return v * 0.003921569f;
        else return v * 1.5259022e-05f;
    }
}

}  // namespace

// Multiplies the mask into the alpha channel and then drops it. The work is done in document
// coordinates, because layer and mask each have their own offset; the box from x0, y0 to x1, y1 is
// where they overlap.
template <typename S>
void layered_reader::layer::apply_mask()
{
    using bgra = typename pixel_of<S>::bgra;
    using ypix = typename pixel_of<S>::y;
    bitmap<bgra>& out = [this]() -> bitmap<bgra>& {
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_bitmap_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_bitmap_u16;
        else return m_bitmap_f32;
    }();
    bitmap<ypix>& mask = [this]() -> bitmap<ypix>& {
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_mask_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_mask_u16;
        else return m_mask_f32;
    }();
    if (!m_has_mask) return;
    const std::int64_t x0 = std::max<std::int64_t>(m_xoffset, m_mask_xoffset);
    const std::int64_t y0 = std::max<std::int64_t>(m_yoffset, m_mask_yoffset);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(m_xoffset) + out.xres(),
                                                   std::int64_t(m_mask_xoffset) + mask.xres());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(m_yoffset) + out.yres(),
                                                   std::int64_t(m_mask_yoffset) + mask.yres());
    const bool overlap = x1 > x0 && y1 > y0;
    if (overlap) {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x) {
                bgra& p = out(static_cast<int>(x - m_xoffset), static_cast<int>(y - m_yoffset));
                const S m = mask(static_cast<int>(x - m_mask_xoffset), static_cast<int>(y - m_mask_yoffset)).y;
                // A hidden pixel loses its colour along with its alpha.
                if (m == S(0)) {
                    p = bgra{};
                } else if constexpr (std::is_same_v<S, std::uint8_t>) {
                    // Computed as int and cut down: alpha 200 under mask 128 gives 25600 / 255 =
                    // 100.
                    p.a = static_cast<std::uint8_t>(p.a * m / 255);
                } else if constexpr (std::is_same_v<S, std::uint16_t>) {
                    // Done in float, since the product of two 16-bit values can exceed int.
                    p.a = static_cast<std::uint16_t>(float(m) * float(p.a) / 65535.0f);
                } else {
                    p.a = p.a * m;
                }
            }
    }
    // A mask that hides what lies outside it cuts the layer to it.
    if (m_mask_color == 0) {
        // Keeps just the overlap and moves the layer's offset to its corner. Without an overlap
        // everything is hidden, so the layer becomes empty. With another mask colour, pixels
        // outside the mask are left as they are.
        if (overlap) {
            bitmap<bgra> view;
            view.reference_rect(out, static_cast<int>(x0 - m_xoffset), static_cast<int>(y0 - m_yoffset),
                                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
            bitmap<bgra> cut(view);
            out.swap_with(cut);
            m_xoffset = static_cast<int>(x0);
            m_yoffset = static_cast<int>(y0);
            m_xres = static_cast<int>(x1 - x0);
            m_yres = static_cast<int>(y1 - y0);
        } else {
            out.clear();
            m_xres = m_yres = m_xoffset = m_yoffset = 0;
        }
    }
    // Dropping the mask keeps a second call from multiplying it in again.
    mask.clear();
    m_has_mask = false;
    m_mask_xres = m_mask_yres = m_mask_xoffset = m_mask_yoffset = 0;
}

void layered_reader::layer::apply_layer_masks()
{
    if (!m_decoded) decompress();
    switch (m_bitmap_type) {
    case type_u8: apply_mask<std::uint8_t>(); break;
    case type_u16: apply_mask<std::uint16_t>(); break;
    case type_f32: apply_mask<float>(); break;
    default: break;
    }
    for (layer& child : m_children) child.apply_layer_masks();
}

// Converts colour and mask from one sample type to another, moving them between the layer's
// per-type bitmaps. m_file must be set, because the new bitmaps are charged to its budget.
template <typename From, typename To>
void layered_reader::layer::convert_samples()
{
    using from_bgra = typename pixel_of<From>::bgra;
    using to_bgra = typename pixel_of<To>::bgra;
    using from_y = typename pixel_of<From>::y;
    using to_y = typename pixel_of<To>::y;
    auto colour = [this](auto tag) -> auto& {
        using S = decltype(tag);
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_bitmap_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_bitmap_u16;
        else return m_bitmap_f32;
    };
    auto masks = [this](auto tag) -> auto& {
        using S = decltype(tag);
        if constexpr (std::is_same_v<S, std::uint8_t>) return m_mask_u8;
        else if constexpr (std::is_same_v<S, std::uint16_t>) return m_mask_u16;
        else return m_mask_f32;
    };
    bitmap<from_bgra>& src = colour(From{});
    bitmap<to_bgra>& dst = colour(To{});
    dst.clear();
    if (src() != nullptr && m_file->take_budget(src.size() / sizeof(from_bgra) * sizeof(to_bgra)) &&
        dst.resize(src.xres(), src.yres(), 16))
        for (int y = 0; y < src.yres(); ++y)
            for (int x = 0; x < src.xres(); ++x) {
                const from_bgra& p = src(x, y);
                dst(x, y) = {convert_sample<To>(p.b), convert_sample<To>(p.g), convert_sample<To>(p.r),
                             convert_sample<To>(p.a)};
            }
    // The source is freed even when the budget or the allocation refused the copy, which leaves
    // the layer without pixels.
    src.clear();
    bitmap<from_y>& msrc = masks(From{});
    bitmap<to_y>& mdst = masks(To{});
    mdst.clear();
    if (msrc() != nullptr && m_file->take_budget(msrc.size() / sizeof(from_y) * sizeof(to_y)) &&
        mdst.resize(msrc.xres(), msrc.yres(), 16))
        for (int y = 0; y < msrc.yres(); ++y)
            for (int x = 0; x < msrc.xres(); ++x) mdst(x, y).y = convert_sample<To>(msrc(x, y).y);
    msrc.clear();
}

void layered_reader::layer::convert_to(e_bitmap_type type)
{
    // Must come before m_bitmap_type changes, as that field selects how the file's bytes are
    // decoded.
    if (!m_decoded) decompress();
    if (m_file && type != m_bitmap_type && type >= type_u8 && type <= type_f32) {
        const int from = m_bitmap_type, to = type;
        if (from == type_u8 && to == type_u16) convert_samples<std::uint8_t, std::uint16_t>();
        else if (from == type_u8 && to == type_f32) convert_samples<std::uint8_t, float>();
        else if (from == type_u16 && to == type_u8) convert_samples<std::uint16_t, std::uint8_t>();
        else if (from == type_u16 && to == type_f32) convert_samples<std::uint16_t, float>();
        else if (from == type_f32 && to == type_u8) convert_samples<float, std::uint8_t>();
        else if (from == type_f32 && to == type_u16) convert_samples<float, std::uint16_t>();
    }
    m_bitmap_type = type;
    // The file still holds samples of the old type, so decoding is switched off from here on and
    // the bitmaps in memory are the sole copy of the pixels.
    m_channel_data = -1;
    for (layer& child : m_children) child.convert_to(type);
}

void layered_reader::apply_layer_masks()
{
    for (auto& l : m_layers) l.apply_layer_masks();
}

void layered_reader::convert_to(e_bitmap_type type)
{
    m_bitmap_type = type;
    for (auto& l : m_layers) l.convert_to(type);
}

// ---------------------------------------------------------------------------
// Layer tree

namespace {

// Records run from the bottom up, so a group's end marker comes before its children and the header
// with its real name after them.
const wchar_t group_end_name[] = L"</Layer group>";

}  // namespace

// Rebuilds the group structure with a stack of open groups: an end marker opens a group, a header
// names and closes it, and any other record becomes a child of the innermost open group. The
// pixels are moved out of the records although the method is const, so a second call finds decoded
// records without pixels unless free_bitmaps() was called in between.
bool layered_reader::make_layered(std::shared_ptr<layered::layer> root) const
{
    if (!root || m_error) return false;
    root->blend_mode() = layered::blend_pass_through;
    // Raw pointers suffice: each group is pushed to its parent before it goes on the stack, so the
    // tree under root owns it.
    std::vector<layered::layer*> stack{root.get()};
    // Markers past the depth limit are not opened; their headers are
    // consumed without closing a group.
    int flattened = 0;
    for (const layer& record : m_layers) {
        if (record.m_group) {
            if (record.m_name == group_end_name) {
                // The stack includes the root, so a limit of 2 allows two nested groups. Layers of
                // a group past the limit join the deepest open one.
                if (static_cast<int>(stack.size()) > m_limits.max_group_depth) {
                    ++flattened;
                    continue;
                }
                auto group = std::make_shared<layered::layer>();
                stack.back()->push_back(group);
                stack.push_back(group.get());
            } else if (flattened > 0) {
                // The innermost groups close first, so headers are matched to unopened markers
                // before any open group is closed.
                --flattened;
            } else if (stack.size() > 1) {
                // A header with only the root open closes nothing.
                stack.back()->name() = record.m_name;
                stack.back()->blend_mode() = record.m_blend_mode;
                stack.pop_back();
            }
            continue;
        }
        record.decompress();
        // The node created below takes ownership of both raw pointers through its shared_ptr
        // members.
        auto* image = new layered::render::bitmap_image;
        layered::render::bitmap_mask* mask =
            record.m_mask_xres != 0 && record.m_mask_yres != 0 ? new layered::render::bitmap_mask : nullptr;
        switch (record.m_bitmap_type) {
        case type_u8:
            // Eight-bit pixels are swapped over without copying; the deeper types are converted to
            // 8 bits and their originals freed.
            image->pixels.swap_with(record.m_bitmap_u8);
            if (mask) mask->pixels.swap_with(record.m_mask_u8);
            break;
        case type_u16:
            // After a failed decode the bitmap may be empty, and there is then nothing to convert.
            if (record.m_bitmap_u16() != nullptr) image->pixels.convert_from(record.m_bitmap_u16);
            if (mask && record.m_mask_u16() != nullptr) mask->pixels.convert_from(record.m_mask_u16);
            record.m_bitmap_u16.clear();
            record.m_mask_u16.clear();
            break;
        case type_f32:
            if (record.m_bitmap_f32() != nullptr) image->pixels.convert_from(record.m_bitmap_f32);
            if (mask && record.m_mask_f32() != nullptr) mask->pixels.convert_from(record.m_mask_f32);
            record.m_bitmap_f32.clear();
            record.m_mask_f32.clear();
            break;
        default: break;
        }
        auto node = std::make_shared<layered::layer>(image, mask);
        node->blend_mode() = record.m_blend_mode;
        node->enabled() = record.m_visible;
        node->offset_x() = record.m_xoffset;
        node->offset_y() = record.m_yoffset;
        node->opacity() = record.m_opacity;
        node->mask().enabled() = mask != nullptr;
        // Mask offsets are document coordinates like the layer's own, not relative to it, which is
        // how the compositor reads them.
        node->mask().offset_x() = record.m_mask_xoffset;
        node->mask().offset_y() = record.m_mask_yoffset;
        // The value used outside the trimmed mask, so that trimming does not change what an area
        // beyond it shows.
        node->mask().default_value() = record.m_mask_color;
        node->name() = record.m_name;
        stack.back()->push_back(std::move(node));
    }
    // A group whose header never came is already part of the tree and stays there, just unnamed.
    return true;
}

}  // namespace Kelvo::Bitmaps::io
