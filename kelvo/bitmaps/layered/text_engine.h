#pragma once
// Parser of a text layer's engine data: a PostScript-like text of
// dictionaries, arrays, names, strings, numbers and booleans, read into a tree
// of values, from which one text_info is taken (the text, its font, the
// character style of the longest style run and the paragraph style of the
// longest paragraph run). Numbers are read the same way in every locale;
// nesting is bounded.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps::io {

class KELVO_BITMAPS_API text_engine_parser {
public:
    enum value_type : int {
        type_string = 1,
        type_integer,
        type_real,
        type_boolean,
        type_dictionary,
        type_array,
        type_whitespace,
        type_array_begin,
        type_array_end,
        type_dictionary_begin,
        type_dictionary_end,
        type_name
    };

    struct KELVO_BITMAPS_API value {
        value_type kind = type_string;
        // Strings point into the parsed data, escapes still in place.
        const std::uint8_t* string = nullptr;
        std::int64_t length = 0;
        std::map<std::string, std::unique_ptr<value>> dictionary;
        std::vector<std::unique_ptr<value>> array;
        std::string name;
        double real = 0.0;
        std::int32_t integer = 0;
        bool boolean = false;
    };

    struct KELVO_BITMAPS_API text_info {
        std::u16string text;
        std::u16string font_name;
        double font_size = 72.0;
        bool faux_bold = false, faux_italic = false, underline = false, strikethrough = false;
        double outline_width = 0.0;
        bool fill_flag = false, stroke_flag = false, fill_first = false;
        std::uint8_t fill_color[4] = {0, 0, 0, 0};    // blue, green, red, alpha
        std::uint8_t stroke_color[4] = {0, 0, 0, 0};
        bool auto_kerning = false, auto_leading = false;
        std::int32_t baseline_direction = 0;
        double baseline_shift = 0.0;
        std::int32_t character_direction = 0;
        bool d_ligatures = false;
        std::int32_t diacritic_pos = 0, font_baseline = 0;
        bool hindi_numbers = false;
        double horizontal_scale = 1.0;
        std::int32_t kashida = 0, kerning = 0, language = 0;
        double leading = 0.0;
        bool ligatures = false, no_break = false;
        std::int32_t style_run_alignment = 0, tracking = 0;
        double tsume = 0.0;
        double vertical_scale = 1.0;
        std::int32_t y_underline = 0;
        std::int32_t shape_type = 0;
        float shape_bounds[4] = {0, 0, 0, 0};
        std::int32_t justification = 0;
        std::int32_t font_caps = 0;
    };

    // Deeper arrays and dictionaries are an error.
    static constexpr int max_depth = 64;

    // Parses data (not copied; it must outlive the parser) and extracts info.
    text_engine_parser(const void* data, std::size_t size);

    bool error() const { return m_error; }
    const text_info& info() const { return m_info; }
    const value* root() const { return m_root.get(); }

    static const value* find(const value* v, const std::string& path);
    static std::u16string decode_text(const value* v);
    // Channels of 0..1 become 0..255, clamped; not a number gives 0.
    static void decode_color(const value* v, std::uint8_t* bgra);

private:
    std::unique_ptr<value> next_token();
    std::unique_ptr<value> next_significant_token();
    std::unique_ptr<value> read_value(int depth);
    std::unique_ptr<value> read_dictionary(int depth);
    void extract();

    bool m_error = false;
    const std::uint8_t* m_data;
    const std::uint8_t* m_end;
    const std::uint8_t* m_pos;
    std::unique_ptr<value> m_root;
    text_info m_info;
};

}  // namespace Kelvo::Bitmaps::io
