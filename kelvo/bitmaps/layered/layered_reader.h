#pragma once
// Reader of layered image documents (version 1, RGB, 8, 16 or 32 bits per
// channel; plain or gzip-wrapped): the header, the section walk and the layer
// records, with each layer's channels decoded into a BGRA bitmap and a mask on
// first use. The merged picture is not read.
//
// Every length in the file is checked against the block, record, section and
// file it lies in; a length that does not fit stops the reading with error()
// set. Sizes are bounded by layered_limits, so that a small document cannot
// make the reader hold much memory.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/layered/blend_mode.h"
#include "kelvo/bitmaps/layered/layer.h"
#include "kelvo/bitmaps/layered/text_engine.h"

namespace Kelvo::Bitmaps::io {

struct KELVO_BITMAPS_API layered_limits {
    // Largest width or height of the document, a layer or a mask.
    int max_side = 30000;
    // Largest inflated size of a gzip-wrapped document.
    std::uint64_t max_inflated_bytes = std::uint64_t(1) << 30;
    // Bytes of planes and bitmaps that decoding may allocate per document,
    // summed over all layers and all decodings.
    std::uint64_t max_decoded_bytes = std::uint64_t(4) << 30;
    // Groups nested deeper than this are drawn flat into the deepest group.
    int max_group_depth = 32;
};

// The file data of a reader, shared by its copies and by its layer records;
// the mapping or buffer is released once, by the last of them.
struct layered_file_data;
struct layered_reader_access;

class KELVO_BITMAPS_API layered_reader {
public:
    enum e_bitmap_type : int { type_none = 0, type_u8 = 1, type_u16 = 2, type_f32 = 3 };

    struct channel {
        std::int16_t id = 0;
        // Bytes of the channel in the file, its 2-byte compression code included.
        std::int64_t data_length = 0;
    };

    class KELVO_BITMAPS_API layer {
    public:
        layer(e_bitmap_type type, int xres, int yres);

        int xres() const { return m_xres; }
        int yres() const { return m_yres; }
        int xoffset() const { return m_xoffset; }
        int yoffset() const { return m_yoffset; }
        float reference_x() const { return m_reference_x; }
        float reference_y() const { return m_reference_y; }
        bool has_mask() const { return m_has_mask; }
        int mask_xres() const { return m_mask_xres; }
        int mask_yres() const { return m_mask_yres; }
        int mask_xoffset() const { return m_mask_xoffset; }
        int mask_yoffset() const { return m_mask_yoffset; }
        unsigned char mask_color() const { return m_mask_color; }
        e_bitmap_type bitmap_type() const { return m_bitmap_type; }
        unsigned char opacity() const { return m_opacity; }
        bool visible() const { return m_visible; }
        bool group() const { return m_group; }
        layered::e_blend_mode blend_mode() const { return m_blend_mode; }
        const wchar_t* name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
        const std::vector<channel>& channels() const { return m_channels; }
        // Records nested in this one, which convert_to and apply_layer_masks
        // visit too; the reader keeps the records in one flat list and nests
        // none, so this is 0 for every record it reads.
        int no_layers() const { return static_cast<int>(m_children.size()); }
        // The box of a text layer's text; the reader leaves it at 0.
        float text_offset_x() const { return m_text_offset_x; }
        float text_offset_y() const { return m_text_offset_y; }
        float text_width() const { return m_text_width; }
        float text_height() const { return m_text_height; }
        // The text record of a text layer, parsed on first use; null for other
        // layers and for engine data that does not parse.
        const text_engine_parser::text_info* text() const;
        std::int64_t engine_data_size() const { return m_engine_data_size; }
        // The layer's tagged blocks as XML text; null when empty.
        const char* data_xml() const { return m_data_xml.empty() ? nullptr : m_data_xml.c_str(); }

        // Decode on first use; empty when the layer is of another type or its
        // channels do not decode.
        const bitmap<pixel_bgra_u8>& bitmap_u8() const;
        const bitmap<pixel_bgra_u16>& bitmap_u16() const;
        const bitmap<pixel_bgra_f32>& bitmap_f32() const;
        const bitmap<pixel_y_u8>& mask_u8() const;
        const bitmap<pixel_y_u16>& mask_u16() const;
        const bitmap<pixel_y_f32>& mask_f32() const;

        // Frees the pixels; the next accessor decodes the file rectangle again.
        void free_bitmaps();
        // Multiplies the mask into the alpha (a mask of default 0 also cuts the
        // bitmap to the mask); the mask is used up.
        void apply_layer_masks();
        // Converts the pixels and the mask to another sample type; the record
        // then no longer needs the file data.
        void convert_to(e_bitmap_type type);

    private:
        friend class layered_reader;
        friend struct layered_reader_access;
        bool decompress() const;
        template <typename S>
        bool decode_type() const;
        template <typename S>
        void apply_mask();
        template <typename From, typename To>
        void convert_samples();

        int m_mask_rect[4] = {0, 0, 0, 0};       // left, top, right, bottom
        int m_real_mask_rect[4] = {0, 0, 0, 0};
        mutable unsigned char m_mask_color = 0;
        unsigned char m_real_mask_background = 0;
        unsigned char m_mask_flags = 0;
        unsigned char m_real_mask_flags = 0;
        std::vector<channel> m_channels;
        std::vector<layer> m_children;
        layered::e_blend_mode m_blend_mode = layered::blend_normal;
        // The rectangle read from the file; trimming changes only the one below.
        int m_file_rect[4] = {0, 0, 0, 0};  // xoffset, yoffset, xres, yres
        // Decoding trims these to the opaque area of 16-bit and float layers.
        mutable int m_xres = 0, m_yres = 0, m_xoffset = 0, m_yoffset = 0;
        float m_reference_x = 0.0f, m_reference_y = 0.0f;
        float m_text_offset_x = 0.0f, m_text_offset_y = 0.0f, m_text_width = 0.0f, m_text_height = 0.0f;
        e_bitmap_type m_bitmap_type = type_none;
        unsigned char m_opacity = 255;
        bool m_visible = true;
        bool m_group = false;
        std::wstring m_name;
        std::string m_data_xml;
        // Copies of a record share the engine data and the parsed text.
        std::shared_ptr<const std::vector<std::uint8_t>> m_engine_data;
        std::int64_t m_engine_data_size = 0;
        mutable std::shared_ptr<const text_engine_parser::text_info> m_text;
        // Offset of the first channel's data in the file data.
        std::int64_t m_channel_data = -1;
        std::shared_ptr<layered_file_data> m_file;

        mutable bool m_decoded = false;
        mutable bool m_has_mask = false;
        mutable int m_mask_xres = 0, m_mask_yres = 0, m_mask_xoffset = 0, m_mask_yoffset = 0;
        mutable bitmap<pixel_bgra_u8> m_bitmap_u8;
        mutable bitmap<pixel_bgra_u16> m_bitmap_u16;
        mutable bitmap<pixel_bgra_f32> m_bitmap_f32;
        mutable bitmap<pixel_y_u8> m_mask_u8;
        mutable bitmap<pixel_y_u16> m_mask_u16;
        mutable bitmap<pixel_y_f32> m_mask_f32;
    };

    explicit layered_reader(const wchar_t* path, const layered_limits& limits = {});
    // A document held in memory; the bytes are copied.
    layered_reader(const void* data, std::size_t size, const layered_limits& limits = {});
    ~layered_reader();
    layered_reader(const layered_reader&);
    layered_reader& operator=(const layered_reader&);

    bool error() const { return m_error; }
    bool has_text() const { return m_has_text; }
    int xres() const { return m_xres; }
    int yres() const { return m_yres; }
    e_bitmap_type bitmap_type() const { return m_bitmap_type; }
    int no_layers() const { return m_error ? 0 : static_cast<int>(m_layers.size()); }
    const layer& operator[](int index) const { return m_layers[static_cast<std::size_t>(index)]; }
    layer& operator[](int index) { return m_layers[static_cast<std::size_t>(index)]; }
    // Layers kept, also when error() is set (no_layers() then says 0).
    std::size_t layers_read() const { return m_layers.size(); }

    // Fills root with one node per picture layer and one per group; false when
    // root is null or error() is set. The decoded pixels move into the nodes.
    bool make_layered(std::shared_ptr<layered::layer> root) const;
    void apply_layer_masks();
    void convert_to(e_bitmap_type type);

    static layered::e_blend_mode get_blend_mode(std::uint32_t key);

private:
    void read(std::shared_ptr<layered_file_data> file);

    bool m_error = false;
    bool m_has_text = false;
    int m_xres = 0, m_yres = 0;
    e_bitmap_type m_bitmap_type = type_none;
    layered_limits m_limits;
    std::shared_ptr<layered_file_data> m_file;
    mutable std::deque<layer> m_layers;
};

}  // namespace Kelvo::Bitmaps::io
