#pragma once
// One video frame in shared memory: a 128-byte video header at the start of
// the message data, then one to three planes in one of eight layouts, or a run
// of compressed bytes, then optional FourCC-tagged extra data. Another process
// reads the same bytes through views built over its own mapping.
//
// A reference names another video message (block id and header offset) and
// views a rectangle, a field or every other line of it; the views point into
// the innermost picture of the chain. Every header that came from shared
// memory is checked against the message's data size before a view is formed,
// and chains deeper than max_reference_depth are refused, which also ends a
// cycle.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/frame_rate.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/reference_chain.h"

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
// Builds received message objects for the typed receivers.
struct receiving;
}  // namespace implementation

class memory_pool;

namespace video {

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum e_data_format : uint32_t {
    data_format_ycbcr_422_u8 = 0,
    data_format_ycbcr_422_u8_alpha_u8 = 1,
    data_format_y_u8_cr_u8_cb_u8_420 = 2,
    data_format_ycbcra_4444_u8 = 3,
    data_format_bgra_u8 = 4,
    data_format_y_u8_cbcr_u8_420 = 5,
    data_format_p216 = fourcc('P', '2', '1', '6'),
    data_format_pa16 = fourcc('P', 'A', '1', '6'),
    data_format_compressed_other = 0xFFFFFFFEu,
};

enum e_field_type : uint32_t {
    field_type_progressive = 0,
    field_type_field_0 = 1,
    field_type_field_1 = 2,
    field_type_interleaved = 3,
};

enum e_reference_type : uint32_t {
    reference_type_full = 0,
    reference_type_field_0 = 1,
    reference_type_field_1 = 2,
    reference_type_even_lines = 100,
    reference_type_odd_lines = 101,
};

// The eleven plane views, in the order the object holds them.
enum e_view : int {
    view_ycbcr,
    view_alpha,
    view_y,
    view_cb,
    view_cr,
    view_cbcr,
    view_bgra,
    view_ycbcra,
    view_y_16,
    view_cbcr_16,
    view_alpha_16,
    view_count,
};

// The compressed FourCCs (KVQ with the digits 6 and 8 are not among them).
KELVO_KC3_API bool is_compressed_format(uint32_t format);

struct alignment_info {
    uint64_t alignment = 0;  // of the plane start
    uint64_t offset = 0;     // added after aligning
    uint64_t stride = 0;
};

namespace utilities {
// (frame bytes, stride) of a format at a width, height and stride alignment
// (a power of two); (0, 0) for a format without planes or a size that does
// not fit 32 bits.
KELVO_KC3_API std::pair<int64_t, int64_t> default_frame_properties(uint32_t format, int xres, int yres, int align);
}  // namespace utilities

class KELVO_KC3_API message : public implementation::message {
public:
    static constexpr unsigned header_size = 128;
    static constexpr int extra_data_size_copy_ref = -1;
    static constexpr unsigned long long allocation_flag_none = 0;
    static constexpr unsigned long long allocation_flag_packed = 1;
    // Referenced messages below one received reference; deeper chains (and
    // cycles) are refused.
    static constexpr int max_reference_depth = implementation::max_reference_depth;

    message(e_data_format format, int xres, int yres, unsigned long long flags = allocation_flag_none);
    message(e_data_format format, int xres, int yres, int compressed_size, int extra_size,
            unsigned long long flags = allocation_flag_none);
    message(const message* source, int x, int y, int xres, int yres, int line_step, int extra_size);
    message(const message* source, e_reference_type type, int extra_size);
    ~message() override;

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void operator delete[](void* p) { ::operator delete[](p); }

    unsigned addref() { return ++m_refcount; }
    unsigned release();
    unsigned refcount() const { return m_refcount.load(); }

    bool send(const address& destination, unsigned timeout_ms);
    bool send(const wchar_t* server_name, unsigned timeout_ms);
    // One reference on this message's header count and, with chain, on every
    // message further down the chain.
    void simulate_send(bool chain);
    void simulate_unsend(bool chain);
    void implementation_simulate_send() { implementation::message::simulate_send(); }
    void implementation_simulate_unsend() { implementation::message::simulate_unsend(); }

    // Header fields. The non-const forms write the shared header.
    e_field_type& field_type();
    e_field_type field_type() const;
    e_data_format data_format() const;
    int& xres();
    int xres() const;
    int yres() const;
    float& aspect_ratio();
    float aspect_ratio() const;
    frame_rate_type& frame_rate();
    frame_rate_type frame_rate() const;
    int64_t& time_stamp();
    int64_t time_stamp() const;
    int64_t& time_code();
    int64_t time_code() const;
    uint32_t& extra_data_fourCC();
    uint32_t extra_data_fourCC() const;
    int extra_data_size() const;
    // False when the size passes the room laid out for extra data.
    bool set_extra_data_size(int size);
    int compressed_data_size() const;
    e_color_primaries color_primaries() const;
    e_transfer_function transfer_function() const;
    e_matrix_coefficients matrix_coefficients() const;
    void set_color_info(e_color_primaries p, e_transfer_function t, e_matrix_coefficients m);
    void set_color_info(const message* other);
    bool is_reference() const;

    // Views over the planes; the ones the format does not use are empty.
#define KC3_VIDEO_VIEW(name, type)                           \
    type& name() { return m_##name; }                       \
    const type& name() const { return m_##name; }
    KC3_VIDEO_VIEW(ycbcr, Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8>)
    KC3_VIDEO_VIEW(alpha, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u8>)
    KC3_VIDEO_VIEW(y, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8>)
    KC3_VIDEO_VIEW(cb, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8>)
    KC3_VIDEO_VIEW(cr, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8>)
    KC3_VIDEO_VIEW(cbcr, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8>)
    KC3_VIDEO_VIEW(bgra, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8>)
    KC3_VIDEO_VIEW(ycbcra, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8>)
    KC3_VIDEO_VIEW(y_16, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u16>)
    KC3_VIDEO_VIEW(cbcr_16, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u16>)
    KC3_VIDEO_VIEW(alpha_16, Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u16>)
#undef KC3_VIDEO_VIEW

    uint8_t* p_compressed_data() { return m_compressed; }
    const uint8_t* p_compressed_data() const { return m_compressed; }
    uint8_t* p_extra_data() { return m_extra; }
    const uint8_t* p_extra_data() const { return m_extra; }
    const message* p_references() const { return m_references; }
    bool error() const { return m_header == nullptr; }

    bool has_ycbcr() const { return m_ycbcr.m_data != nullptr; }
    bool has_alpha() const { return m_alpha.m_data != nullptr; }
    bool has_y() const { return m_y.m_data != nullptr; }
    bool has_cb() const { return m_cb.m_data != nullptr; }
    bool has_cr() const { return m_cr.m_data != nullptr; }
    bool has_bgra() const { return m_bgra.m_data != nullptr; }
    bool has_ycbcra() const { return m_ycbcra.m_data != nullptr; }
    bool has_y_16() const { return m_y_16.m_data != nullptr; }
    bool has_cbcr_16() const { return m_cbcr_16.m_data != nullptr; }
    bool has_alpha_16() const { return m_alpha_16.m_data != nullptr; }
    bool is_compressed() const { return m_compressed != nullptr; }
    bool has_compressed() const { return m_compressed != nullptr; }
    bool is_uncompressed() const { return m_compressed == nullptr; }

    bool is_progressive() const { return field_type() == 0; }
    bool is_fielded() const { return field_type() != 0; }
    bool has_one_field() const { return field_type() == 1 || field_type() == 2; }
    bool has_both_fields() const { return field_type() > 2; }
    bool has_field_0() const { return field_type() != 0 && field_type() != 2; }
    bool has_field_1() const { return field_type() != 0 && field_type() != 1; }
    bool has_field(int n) const;
    bool has_field(e_field_type t) const;

    // The frame's length; 0 when the frame rate's numerator is 0.
    double duration_in_seconds() const;
    long long duration(long long time_base) const;

    bool debug_check() const;

    static unsigned message_size(uint32_t format, int xres, int yres, int compressed_size, int extra_size,
                                 unsigned long long flags);
    static unsigned message_size(int extra_size) { return unsigned(extra_size) + header_size; }
    static void message_alignment_info(alignment_info& info, uint32_t format, int xres, int yres,
                                       unsigned long long flags);

protected:
    friend struct implementation::receiving;
    // The object of a received message reference, adopting the reference that
    // came with it; either argument all ones gives an empty handle.
    message(unsigned block_id, unsigned offset);

private:
    // Builds the views from the header; on any check that fails the message
    // becomes invalid and its handle is released once.
    void setup_memory(int depth, const implementation::chain_link* up);
    void layout(uint32_t format, int xres, int yres, int compressed_size, int extra_size, unsigned long long flags);
    void make_reference(const message* source, uint32_t field, int x, int y, int yc, int xres, int yres, int step,
                        int extra_size);
    void invalidate();
    void clear_views();
    message(unsigned block_id, unsigned offset, int depth, const implementation::chain_link* up);

    static memory_pool& pool();

    uint8_t* m_header = nullptr;
    uint8_t* m_extra = nullptr;
    Kelvo::Bitmaps::bitmap_422<Kelvo::Bitmaps::pixel_ycbcr_u8> m_ycbcr;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u8> m_alpha;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u8> m_y;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cb_u8> m_cb;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cr_u8> m_cr;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u8> m_cbcr;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_bgra_u8> m_bgra;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_ycbcra_u8> m_ycbcra;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_y_u16> m_y_16;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_cbcr_u16> m_cbcr_16;
    Kelvo::Bitmaps::bitmap<Kelvo::Bitmaps::pixel_a_u16> m_alpha_16;
    uint8_t* m_compressed = nullptr;
    message* m_references = nullptr;
    std::atomic<unsigned> m_refcount{1};
    bool m_counted = false;
};

}  // namespace video
}  // namespace Kelvo::Zuzuzerodured3
