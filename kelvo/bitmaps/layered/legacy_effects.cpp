/*
 * Turns a binary block of legacy layer effects into XML, one child element per effect record with
 * its fields as attributes. The record walk looks up each record's four-character key in a table
 * of layouts, and one generic field reader then follows that layout. Both work through the same
 * cursor, whose position and bad flag carry the state between them. Reading stops with false at
 * the first thing that does not fit, and elements attached before that point stay in the tree.
 */
#include "kelvo/bitmaps/layered/legacy_effects.h"

#include <string>
#include <vector>

#include "kelvo/bitmaps/layered/blend_keys.h"

namespace Kelvo::Bitmaps::io::layered_format {

namespace {

// Legacy effects: each record a table of fields read in order.
enum e_effect_field { f_i16, f_i32, f_skip2, f_colour, f_native, f_blend, f_flag, f_byte, f_style, f_direction };
// One step of a record. The order of these entries in a layout is the order of the bytes in the
// file, so moving or dropping an entry shifts every field after it.
struct effect_field {
    e_effect_field kind;
    const char* name;     // attribute, or the prefix of a colour's four
    // When set, the field takes no bytes at all in records of another version.
    bool version_2_only;
    bool space_checked;   // colours: a space other than 0 fails the block
};
struct effect_layout {
    std::uint32_t key;
    const char* element;
    std::vector<effect_field> fields;
};

const std::vector<effect_layout>& effect_layouts()
{
    // The drop shadow has to stay first: an empty field list stands for the fields of entry 0.
    static const std::vector<effect_layout> layouts = {
        {fourcc("dsdw"), "drop_shadow",
         {{f_i16, "blur", false, false}, {f_i32, "intensity", false, false}, {f_i32, "angle", false, false},
          {f_i32, "distance", false, false}, {f_skip2, "", false, false},
          {f_colour, "colorspace_color", false, true}, {f_blend, "blend_mode", false, false},
          {f_flag, "enabled", false, false}, {f_flag, "use_angle", false, false}, {f_byte, "opacity", false, false},
          {f_colour, "native_color", true, false}}},
        {fourcc("isdw"), "inner_drop_shadow", {}},
        {fourcc("oglw"), "outer_glow",
         {{f_i32, "blur", false, false}, {f_i32, "intensity", false, false},
          {f_colour, "colorspace_color", false, true}, {f_blend, "blend_mode", false, false},
          {f_flag, "enabled", false, false}, {f_byte, "opacity", false, false},
          {f_colour, "native_color", true, true}}},
        {fourcc("iglw"), "inner_glow",
         {{f_i32, "blur", false, false}, {f_i32, "intensity", false, false}, {f_colour, "color", false, true},
          {f_blend, "blend_mode", false, false}, {f_flag, "enabled", false, false},
          {f_byte, "opacity", false, false}, {f_flag, "invert", true, false}, {f_colour, "native_color", true, true}}},
        {fourcc("bevl"), "bevel",
         {{f_i32, "angle", false, false}, {f_i32, "strength", false, false}, {f_i32, "blur", false, false},
          {f_blend, "highlight_blend_mode", false, false}, {f_blend, "shadow_blend_mode", false, false},
          {f_colour, "highlight_color", false, true}, {f_colour, "shadow_color", false, true},
          {f_style, "style", false, false}, {f_byte, "highlight_opacity", false, false},
          {f_byte, "shadow_opacity", false, false}, {f_flag, "enabled", false, false},
          {f_flag, "use_angle", false, false}, {f_direction, "direction", false, false},
          {f_colour, "native_highlight_color", true, true}, {f_colour, "native_shadow_color", true, true}}},
        {fourcc("sofi"), "solid_fill",
         {{f_blend, "blend_mode", false, false}, {f_colour, "color", false, true}, {f_byte, "opacity", false, false},
          {f_flag, "enabled", false, false}, {f_colour, "native_color", false, true}}},
    };
    return layouts;
}

// Expects the cursor just past the record's version. On false the element may already hold some
// attributes, so the caller attaches it only after success.
bool effect_fields(layer_xml& xml, layer_xml::node* e, cursor& c, const std::vector<effect_field>& fields,
                   std::uint32_t version)
{
    static const char* const styles[] = {"outer_bevel", "inner_bevel", "emboss", "pillow_emboss", "stroke_emboss"};
    for (const effect_field& f : fields) {
        if (f.version_2_only && version != 2) continue;
        switch (f.kind) {
        // The cast restores the sign: 0xFFFF becomes -1, not 65535.
        case f_i16: xml.attribute(e, f.name, static_cast<std::int16_t>(c.u16())); break;
        case f_i32: xml.attribute(e, f.name, c.i32()); break;
        case f_skip2: c.skip(2); break;
        case f_colour:
        case f_native: {
            // A colour takes 10 bytes: the space, then four 16-bit parts, the first of which goes
            // to "_a". The space itself is not written to the XML.
            const int space = c.u16();
            if (f.space_checked && space != 0) return false;
            const char* parts[4] = {"_a", "_r", "_g", "_b"};
            for (const char* part : parts) {
                const int v = c.u16();
                xml.attribute(e, (std::string(f.name) + part).c_str(), v);
            }
            break;
        }
        case f_blend: {
            // A blend mode is the 8BIM signature followed by a key; a key missing from blend_keys
            // fails the record.
            if (c.u32() != fourcc("8BIM")) return false;
            const std::uint32_t key = c.u32();
            const char* name = nullptr;
            for (const blend_key& k : blend_keys)
                if (k.key == key) name = k.descriptor_name;
            if (name == nullptr || c.bad) return false;
            xml.attribute(e, f.name, name);
            break;
        }
        case f_flag: xml.attribute_flag(e, f.name, c.u8() != 0); break;
        case f_byte: xml.attribute(e, f.name, c.u8()); break;
        case f_style: {
            const int style = c.u8();
            // Keeps the index inside the five entries of styles.
            if (style > 4) return false;
            xml.attribute(e, f.name, styles[style]);
            break;
        }
        case f_direction: xml.attribute(e, f.name, c.u8() == 0 ? "up" : "down"); break;
        }
        if (c.bad) return false;
    }
    return true;
}

}  // namespace

bool read_legacy_effects(layer_xml& xml, layer_xml::node* effects, cursor& c)
{
    if (c.u16() != 0 || c.bad) return false;
    // Read as signed, so a count of 0x8000 or more is negative and the loop does not run.
    const int count = static_cast<std::int16_t>(c.u16());
    for (int i = 0; i < count; ++i) {
        if (c.u32() != fourcc("8BIM") || c.bad) return false;
        const std::uint32_t key = c.u32();
        // Points at the record's size field, just past the key; the jumps to the next record are
        // measured from here.
        const std::int64_t body = c.pos;
        if (key == fourcc("cmnS")) {
            c.skip(4);
            if (c.u32() != 0) return false;
            const int visible = c.u8();
            if (c.bad) return false;
            // A later common state replaces an earlier one.
            if (auto* old = effects->first_attribute("visible")) effects->remove_attribute(old);
            xml.attribute_flag(effects, "visible", visible != 0);
            c.pos = body;
            // 11 is 4 for the size, 4 for the version, 1 for the visible byte and 2 that are left
            // unread.
            if (!c.skip(11)) return false;
            continue;
        }
        const auto& layouts = effect_layouts();
        const effect_layout* layout = nullptr;
        for (const auto& l : layouts)
            if (l.key == key) layout = &l;
        // One unknown key ends the whole block, even though its size could be read.
        if (layout == nullptr) return false;
        // The inner shadow has the drop shadow's layout.
        const auto& fields = layout->fields.empty() ? layouts[0].fields : layout->fields;
        const std::int32_t size = c.i32();
        const std::uint32_t version = c.u32();
        if (c.bad) return false;
        const bool solid = key == fourcc("sofi");
        // A solid fill has one accepted form: version 4, blend mode 8, colour 10, opacity 1,
        // enabled 1 and native colour 10 bytes make 34.
        if (solid ? (size != 34 || version != 2) : (version != 0 && version != 2)) return false;
        // Built outside the tree, so a record that fails midway leaves no partial element under
        // effects.
        layer_xml::node* e = xml.detached(layout->element);
        if (!effect_fields(xml, e, c, fields, version)) return false;
        xml.attach(effects, e);
        c.pos = body;
        // The stated size, not the fields consumed, sets where the next record starts, so trailing
        // bytes are passed over. The 4 covers the size field itself (34 + 4 = 38 for a solid
        // fill), and the 64-bit sum cannot overflow for a size near the 32-bit maximum.
        if (!c.skip(solid ? 38 : 4 + std::int64_t(size))) return false;
    }
    return true;
}

}  // namespace Kelvo::Bitmaps::io::layered_format
