/*
 * Turns descriptor data into XML elements by recursive descent. read_descriptor walks the keyed
 * items of one descriptor and hands each to item, which reads one value by its type code and calls
 * back into read_descriptor for nested objects. Both work on the same cursor, whose failure flag
 * sticks, so several fields can be read in a row and tested once. Elements are appended as they
 * are read, so after a failure parent may already hold the items before the bad one; a caller that
 * wants all or nothing passes a detached node.
 */
#include "kelvo/bitmaps/layered/descriptor_reader.h"

#include "kelvo/bitmaps/wide_text.h"

namespace Kelvo::Bitmaps::io::layered_format {

namespace {

// Takes the code's bytes from the most significant down and stops at the first zero byte, so a
// code of fewer than four characters gives a shorter string. Trailing spaces are kept.
std::string four_chars(std::uint32_t code)
{
    std::string s;
    for (int i = 3; i >= 0; --i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xff);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// A length-prefixed identifier, or a 4-byte code when the length is 0.
std::string identifier(cursor& c)
{
    const std::uint32_t length = c.u32();
    if (length == 0) return four_chars(c.u32());
    std::string s;
    if (!c.need(length)) return s;
    // A zero byte ends the text early, but the position still moves by the full length, so the
    // next field is read from its proper place.
    for (std::uint32_t i = 0; i < length && c.base[c.pos + i] != 0; ++i) s.push_back(static_cast<char>(c.base[c.pos + i]));
    c.pos += length;
    return s;
}

// Declared ahead because item and read_descriptor call each other.
bool item(layer_xml& xml, std::uint32_t type, const std::string* key, layer_xml::node* parent, cursor& c,
          int depth);

}  // namespace

bool read_descriptor(layer_xml& xml, layer_xml::node* parent, cursor& c, int depth)
{
    // Bounds the recursion, and so the stack use, on nested input. Starting from 0, depth 32 is
    // still read and depth 33 fails.
    if (depth > max_descriptor_depth) return false;
    (void)unicode_string(c);
    (void)identifier(c);
    const std::int32_t count = c.i32();
    for (std::int32_t i = 0; i < count && !c.bad; ++i) {
        const std::string key = identifier(c);
        const std::uint32_t type = c.u32();
        if (c.bad || !item(xml, type, &key, parent, c, depth)) return false;
    }
    return !c.bad;
}

namespace {

bool item(layer_xml& xml, std::uint32_t type, const std::string* key, layer_xml::node* parent, cursor& c,
          int depth)
{
    const std::string ostype = four_chars(type);
    // Scalar cases call this after their reads have succeeded, so a cut-off value adds no empty
    // element. Objects and lists need the element first, as parent of what they hold.
    auto element = [&](const char* name) {
        layer_xml::node* e = xml.element(parent, name);
        if (key != nullptr) xml.attribute(e, "key_name", key->c_str());
        xml.attribute(e, "ostype", ostype.c_str());
        return e;
    };
    switch (type) {
    case fourcc("Objc"):
    case fourcc("GlbO"): return read_descriptor(xml, element("object"), c, depth + 1);
    case fourcc("VlLs"): {
        const std::int32_t count = c.i32();
        layer_xml::node* list = element("object_list");
        if (depth + 1 > max_descriptor_depth) return false;
        for (std::int32_t i = 0; i < count && !c.bad; ++i) {
            // List entries carry a type but no key, hence the null key and no "key_name". A list
            // uses one level itself, so an object inside it is read two levels below the list's
            // own descriptor.
            const std::uint32_t entry = c.u32();
            if (c.bad || !item(xml, entry, nullptr, list, c, depth + 1)) return false;
        }
        return !c.bad;
    }
    case fourcc("TEXT"): {
        const std::string text = wide_to_narrow(unicode_string(c));
        if (c.bad) return false;
        if (!text.empty()) xml.attribute(element("text"), "value", text.c_str());
        return true;
    }
    case fourcc("UntF"): {
        const std::string units = four_chars(c.u32());
        const double v = c.f64();
        if (c.bad) return false;
        layer_xml::node* e = element("float");
        xml.attribute(e, "units", units.c_str());
        xml.attribute_real(e, "value", v);
        return true;
    }
    case fourcc("doub"): {
        const double v = c.f64();
        if (c.bad) return false;
        xml.attribute_real(element("double"), "value", v);
        return true;
    }
    case fourcc("long"): {
        const std::int32_t v = c.i32();
        if (c.bad) return false;
        xml.attribute(element("long"), "value", v);
        return true;
    }
    case fourcc("bool"): {
        const int v = c.u8();
        if (c.bad) return false;
        xml.attribute_flag(element("bool"), "value", v != 0);
        return true;
    }
    case fourcc("enum"): {
        const std::string id = identifier(c), value = identifier(c);
        if (c.bad) return false;
        layer_xml::node* e = element("enum");
        xml.attribute(e, "key", id.c_str());
        xml.attribute(e, "value", value.c_str());
        return true;
    }
    case fourcc("tdta"): {
        // Raw data is recorded by its size and its offset in the file data,
        // never by a memory address.
        const std::int32_t size = c.i32();
        if (c.bad || size < 0 || !c.need(size)) return false;
        xml.attribute(parent, "data_size", size);
        // Block cursors share the base of the whole file data, so c.pos is an offset from its
        // start and not from this block.
        xml.attribute(parent, "data_address", c.pos);
        c.pos += size;
        return true;
    }
    case fourcc("alis"): {
        const std::int32_t size = c.i32();
        return !c.bad && size >= 0 && c.skip(size);
    }
    case fourcc("type"):
    case fourcc("GlbC"):
        (void)unicode_string(c);
        (void)identifier(c);
        return !c.bad;
    // An unknown type gives no size to skip by, so reading cannot go on after it.
    default: return false;
    }
}

}  // namespace

}  // namespace Kelvo::Bitmaps::io::layered_format
