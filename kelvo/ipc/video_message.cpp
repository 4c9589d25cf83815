/*
 * Builds video frames as messages that can pass between processes, and exposes their planes,
 * compressed bytes and extra data as views into the message memory. A new frame is sized from the
 * layout table, allocated, given a header and then read back by setup_memory, the same routine
 * that checks a message opened by block id and offset. A reference message holds a header and
 * extra data but no pixels: it names a source message, which setup_memory reopens, and its views
 * point into the source's planes. The source's count must be raised before that reopening.
 * m_header is set after the checks succeed, and the getters fall back to defaults while it is
 * null.
 */
#include "kelvo/ipc/video_message.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/object_counter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Kelvo::Zuzuzerodured3::video {

namespace {

using implementation::message_type_video;
using implementation::video_message_counter;

// One plane of a layout: which view, how many bytes a pixel of the view takes,
// whether it has half the width (chroma) and half the lines, and whether its
// stride is S or S/2.
struct plane_rule {
    // Used as an index into the arrays of views in setup_memory, so the value of e_view decides
    // which member is filled.
    e_view view;
    // Scales the horizontal offset of a reference. For view_ycbcr the 4 bytes cover a pair of
    // pixels, and the offset is counted in pairs to match.
    uint8_t pixel_bytes;
    bool half_width;
    bool half_height;
    uint8_t stride_div;
};

// A layout: S = outer × align(inner_bytes × w'), w' the width or, with
// half_width_stride, ⌈w/2⌉; then its planes, laid one after the other.
struct layout_rule {
    uint32_t format;
    // 2 in the layouts that have planes of stride S/2: the factor is applied after aligning, so
    // S/2 is itself a multiple of the alignment.
    uint8_t stride_outer;
    uint8_t stride_inner_bytes;
    bool half_width_stride;
    uint8_t plane_count;
    plane_rule planes[3];
};

// The eight layouts. Everything about planes, strides and sizes is read from here.
constexpr layout_rule layouts[] = {
    {data_format_ycbcr_422_u8, 1, 2, false, 1, {{view_ycbcr, 4, false, false, 1}}},
    {data_format_ycbcr_422_u8_alpha_u8, 2, 1, false, 2, {{view_ycbcr, 4, false, false, 1}, {view_alpha, 1, false, false, 2}}},
    {data_format_y_u8_cr_u8_cb_u8_420, 2, 1, true, 3,
     {{view_y, 1, false, false, 1}, {view_cr, 1, true, true, 2}, {view_cb, 1, true, true, 2}}},
    {data_format_ycbcra_4444_u8, 1, 4, false, 1, {{view_ycbcra, 4, false, false, 1}}},
    {data_format_bgra_u8, 1, 4, false, 1, {{view_bgra, 4, false, false, 1}}},
    {data_format_y_u8_cbcr_u8_420, 1, 2, true, 2, {{view_y, 1, false, false, 1}, {view_cbcr, 2, true, true, 1}}},
    {data_format_p216, 1, 4, true, 2, {{view_y_16, 2, false, false, 1}, {view_cbcr_16, 4, true, false, 1}}},
    {data_format_pa16, 1, 4, true, 3,
     {{view_y_16, 2, false, false, 1}, {view_cbcr_16, 4, true, false, 1}, {view_alpha_16, 2, false, false, 1}}},
};

// Gives null for compressed and unknown formats alike; callers then ask is_compressed_format to
// tell the two apart.
const layout_rule* layout_of(uint32_t format)
{
    for (const auto& l : layouts)
        if (l.format == format) return &l;
    return nullptr;
}

// A code absent from this list and from the layouts still gets a message, but with room for header
// and extra data alone and with no views.
constexpr uint32_t compressed_formats[] = {
    fourcc('K', 'V', 'Q', '0'), fourcc('K', 'V', 'Q', '1'), fourcc('K', 'V', 'Q', '2'), fourcc('K', 'V', 'Q', '3'),
    fourcc('K', 'V', 'Q', '4'), fourcc('K', 'V', 'Q', '5'), fourcc('K', 'V', 'Q', '7'), fourcc('K', 'V', 'Q', '9'),
    fourcc('K', 'V', 'Q', 'A'), fourcc('K', 'V', 'Q', 'B'), fourcc('K', 'V', 'Q', 'C'), fourcc('K', 'V', 'Q', 'D'),
    fourcc('M', '2', 'V', '1'), fourcc('m', '2', 'v', '1'), data_format_compressed_other,
};

int64_t align_up(int64_t v, int64_t a)
{
    // The mask works for powers of two only. With a = 32, v = 33 becomes 64 and v = 64 stays 64; a
    // = 1 leaves v as it is, which is how packed frames skip alignment.
    return (v + a - 1) & ~(a - 1);
}

// The 4:2:2 frames of 3840 pixels start 256 bytes past a page with an 8192-byte stride.
bool wide_exception(uint32_t format, int xres, unsigned long long flags)
{
    // Sizing, alignment info and setup_memory must agree on this test, or the planes would not fit
    // the block allocated for them. The general rule would give a stride of 3840 × 2 = 7680 here.
    return format == data_format_ycbcr_422_u8 && xres == 3840 && !(flags & message::allocation_flag_packed);
}

int64_t stride_of(const layout_rule& l, int64_t w, int64_t align)
{
    // Rounding up leaves room for the last chroma sample of an odd width. For planar 4:2:0 with
    // width 1919, units is 960, S is 2 × 960 = 1920 at alignment 32, and each chroma plane has a
    // stride of 960.
    const int64_t units = l.half_width_stride ? (w + 1) / 2 : w;
    return l.stride_outer * align_up(l.stride_inner_bytes * units, align);
}

// Lines a plane is given room for (chroma: ⌈h/2⌉) and lines it is viewed with (⌊h/2⌋).
int64_t sized_lines(const plane_rule& p, int64_t h)
{
    return p.half_height ? (h + 1) / 2 : h;
}
int64_t placed_lines(const plane_rule& p, int64_t h)
{
    // With h = 1081 a chroma plane is sized for 541 lines but placed with 540. Since the placed
    // count never exceeds the sized one, planes packed by placed lines stay within the bytes
    // computed from sized lines.
    return p.half_height ? h / 2 : h;
}

// Bytes of the planes of a frame as laid out (sized lines).
int64_t planes_bytes(const layout_rule& l, int64_t h, int64_t stride)
{
    int64_t total = 0;
    for (int i = 0; i < l.plane_count; ++i) total += stride / l.planes[i].stride_div * sized_lines(l.planes[i], h);
    return total;
}

// A size that cannot be a frame in one memory block.
constexpr int64_t too_large = int64_t(implementation::memory_block_bytes) * 4;

// Gives direct access for writing, so the offset has to suit the alignment of T. Reads go through
// get, which copies the bytes and has no such need.
template <typename T>
T* at(uint8_t* header, unsigned offset)
{
    return reinterpret_cast<T*>(header + offset);
}
template <typename T>
T get(const uint8_t* header, unsigned offset)
{
    T v;
    std::memcpy(&v, header + offset, sizeof v);
    return v;
}

// Header fields.
enum : unsigned {
    // These offsets are the format that both ends of a message read, so a field cannot move on one
    // side alone. make_reference also copies the bytes 0 to 31 and 32 to 43 as blocks, so the
    // fields in those ranges have to stay together.
    h_field_type = 0,
    h_data_format = 4,
    h_xres = 8,
    h_yres = 12,
    h_color_primaries = 16,
    h_transfer_function = 20,
    h_matrix_coefficients = 24,
    h_compressed_size = 28,
    h_frame_rate = 32,
    h_aspect_ratio = 40,
    h_time_stamp = 48,
    h_extra_size = 56,
    h_extra_capacity = 60,
    h_extra_fourcc = 64,
    h_time_code = 72,
    h_reference_flag = 80,
    h_ref_block = 84,
    h_ref_offset = 88,
    // Where a reference begins in its source: x and y for full-width planes, xc and yc for
    // half-width ones, in pixels and lines of the source's views. The step is the distance between
    // the lines taken.
    h_ref_x = 92,
    h_ref_xc = 96,
    h_ref_y = 100,
    h_ref_yc = 104,
    h_ref_step = 108,
    h_flags = 112,
};

// Writes through the accessors of an invalid message land here, per thread.
uint8_t* scratch_header()
{
    // Lets the non-const accessors return a valid reference even without a header. A value written
    // stays until the same thread overwrites it, and the invalid messages of that thread share it.
    alignas(16) static thread_local uint8_t scratch[message::header_size];
    return scratch;
}

}  // namespace

bool is_compressed_format(uint32_t format)
{
    for (uint32_t c : compressed_formats)
        if (c == format) return true;
    return false;
}

namespace utilities {

std::pair<int64_t, int64_t> default_frame_properties(uint32_t format, int xres, int yres, int align)
{
    // Returns {0, 0} for a format without a layout, negative dimensions, an alignment that is not
    // a power of two, or a result beyond the limits. For planar 4:2:0 at 1920 × 1080 and alignment
    // 32 the stride is 1920 and the size 1920 × 1080 + 2 × 960 × 540 = 3110400.
    const layout_rule* l = layout_of(format);
    if (!l || xres < 0 || yres < 0 || align <= 0 || (align & (align - 1)) != 0) return {0, 0};
    const int64_t stride = stride_of(*l, xres, align);
    const int64_t bytes = planes_bytes(*l, yres, stride);
    if (stride > INT32_MAX || bytes > too_large) return {0, 0};
    return {bytes, stride};
}

}  // namespace utilities

// Sizes ----------------------------------------------------------------------

unsigned message::message_size(uint32_t format, int xres, int yres, int compressed_size, int extra_size,
                               unsigned long long flags)
{
    // UINT_MAX stands for "no valid size"; layout tests for it before allocating anything.
    if (extra_size < 0 || xres < 0 || yres < 0) return UINT_MAX;
    int64_t planes = 0;
    // header_size is added again in the total, so an ordinary frame takes 159 + extra + planes
    // bytes whatever the header size is.
    int64_t slack = 159 - int64_t(header_size);  // alignment of the plane start
    if (wide_exception(format, xres, flags)) {
        planes = int64_t(yres) * 8192;
        // Reaching the next page boundary can cost up to 4095 bytes, and the frame starts 256
        // bytes after it.
        slack = 4095 + 256;
    } else if (const layout_rule* l = layout_of(format)) {
        const int64_t stride = stride_of(*l, xres, (flags & allocation_flag_packed) ? 1 : 32);
        planes = planes_bytes(*l, yres, stride);
    } else if (is_compressed_format(format)) {
        if (compressed_size < 0) return UINT_MAX;
        // Rounded up because setup_memory puts the extra data at the next multiple of 32 after the
        // compressed bytes.
        planes = align_up(compressed_size, 32);
    }
    // Summed in 64 bits so that a large frame is noticed and not wrapped; a total equal to
    // UINT_MAX is refused too, since that value marks failure.
    const int64_t total = int64_t(extra_size) + header_size + slack + planes;
    return total > int64_t(UINT_MAX) - 1 ? UINT_MAX : unsigned(total);
}

void message::message_alignment_info(alignment_info& info, uint32_t format, int xres, int yres,
                                     unsigned long long flags)
{
    if (wide_exception(format, xres, flags)) {
        info = {4096, 256, 8192};
        return;
    }
    // The stride comes out as 0 for compressed formats and for dimensions that
    // default_frame_properties refuses.
    const auto props = utilities::default_frame_properties(format, xres, yres, (flags & allocation_flag_packed) ? 1 : 32);
    info = {32, 0, uint64_t(props.second)};
}

// Objects --------------------------------------------------------------------

memory_pool& message::pool()
{
    // Created on first use, with blocks of exactly sizeof(message).
    static memory_pool p(int(sizeof(message)), "video_message");
    return p;
}

void* message::operator new(size_t size)
{
    // A larger derived class would not fit a pool block, so it is refused here. Whatever this
    // returns must go back through the matching operator delete, which hands it to the same pool.
    void* p = size <= sizeof(message) ? pool().malloc() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

void message::operator delete(void* p)
{
    pool().free(p);
}

message::message(e_data_format format, int xres, int yres, unsigned long long flags)
{
    layout(format, xres, yres, 0, 0, flags);
}

message::message(e_data_format format, int xres, int yres, int compressed_size, int extra_size,
                 unsigned long long flags)
{
    layout(format, xres, yres, compressed_size, extra_size, flags);
}

message::message(const message* source, int x, int y, int xres, int yres, int line_step, int extra_size)
{
    if (!source || source->error()) return;
    const layout_rule* l = layout_of(source->data_format());
    // If any plane has half the lines, chroma starts at line y / 2: y = 100 gives 50. In the other
    // layouts chroma has a line for every luma line and starts at y itself.
    bool half_lines = false;
    if (l)
        for (int i = 0; i < l->plane_count; ++i) half_lines |= l->planes[i].half_height;
    make_reference(source, source->field_type(), x, y, half_lines ? y / 2 : y, xres, yres, line_step, extra_size);
}

message::message(const message* source, e_reference_type type, int extra_size)
{
    if (!source || source->error()) return;
    // An interleaved frame holds both fields on alternating lines, so one field is half the lines
    // at step 2. Any other source is taken whole at step 1 for the field types, while the even and
    // odd line types halve it regardless.
    const bool interleaved = source->field_type() == field_type_interleaved;
    const int h = source->yres();
    const uint32_t own = source->field_type();
    switch (type) {
    case reference_type_full: make_reference(source, own, 0, 0, 0, source->xres(), h, 1, extra_size); return;
    case reference_type_field_0:
        make_reference(source, field_type_field_0, 0, 0, 0, source->xres(), interleaved ? h / 2 : h, interleaved ? 2 : 1,
                       extra_size);
        return;
    case reference_type_field_1: {
        const int y = interleaved ? 1 : 0;
        make_reference(source, field_type_field_1, 0, y, y, source->xres(), interleaved ? h / 2 : h, interleaved ? 2 : 1,
                       extra_size);
        return;
    }
    case reference_type_even_lines:
        make_reference(source, interleaved ? uint32_t(field_type_field_0) : own, 0, 0, 0, source->xres(), h / 2, 2,
                       extra_size);
        return;
    case reference_type_odd_lines:
        make_reference(source, interleaved ? uint32_t(field_type_field_1) : own, 0, 1, 1, source->xres(), h / 2, 2,
                       extra_size);
        return;
    }
    // Any other type: allocated, but without a video header.
    const int e = extra_size < 0 ? source->extra_data_size() : extra_size;
    if (implementation::allocate_message(*this, message_size(e < 0 ? 0 : e), message_type_video)) {
        video_message_counter().add(size());
        m_counted = true;
    }
}

message::message(unsigned block_id, unsigned offset) : message(block_id, offset, 0, nullptr) {}

message::message(unsigned block_id, unsigned offset, int depth, const implementation::chain_link* up)
    : implementation::message(block_id, offset)
{
    // Nothing is counted unless the base could open the message. The count is taken before
    // setup_memory because a failed check there ends in invalidate, which takes it back.
    if (implementation::message::error()) return;
    video_message_counter().add(size());
    m_counted = true;
    setup_memory(depth, up);
}

message::~message()
{
    // Releasing the source may destroy it, which in turn releases the source below it, so a whole
    // chain can unwind from here.
    if (m_references) m_references->release();
    m_references = nullptr;
    // size() has to be asked while this object still holds its reference on the header.
    if (m_counted) video_message_counter().remove(size());
    clear_views();
    // The base destructor drops this object's reference on the header.
}

unsigned message::release()
{
    // The count is kept in a local because the object may be gone after the delete. A message
    // released this way must have been created with new.
    const unsigned left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

// Writes a complete header for a progressive BT.709 frame at 29.97; callers change it afterwards
// through the accessors. The aspect ratio is width over height, or 16:9 when either is 0.
void message::layout(uint32_t format, int xres, int yres, int compressed_size, int extra_size,
                     unsigned long long flags)
{
    const unsigned bytes = message_size(format, xres, yres, compressed_size, extra_size, flags);
    if (bytes == UINT_MAX || !implementation::allocate_message(*this, bytes, message_type_video)) return;
    video_message_counter().add(size());
    m_counted = true;
    uint8_t* h = ptr(0);
    // Clears the reference flag too, which sends setup_memory down the path for a message with its
    // own pixels.
    std::memset(h, 0, header_size);
    *at<uint32_t>(h, h_field_type) = field_type_progressive;
    *at<uint32_t>(h, h_data_format) = format;
    *at<int32_t>(h, h_xres) = xres;
    *at<int32_t>(h, h_yres) = yres;
    *at<uint32_t>(h, h_color_primaries) = color_primaries_bt709;
    *at<uint32_t>(h, h_transfer_function) = transfer_function_bt709;
    *at<uint32_t>(h, h_matrix_coefficients) = matrix_coefficients_bt709;
    *at<int32_t>(h, h_compressed_size) = compressed_size;
    *at<int32_t>(h, h_frame_rate) = frame_rate_type_29_97.n();
    *at<int32_t>(h, h_frame_rate + 4) = frame_rate_type_29_97.d();
    *at<float>(h, h_aspect_ratio) = xres != 0 && yres != 0 ? float(xres) / float(yres) : 16.0f / 9.0f;
    *at<int32_t>(h, h_extra_size) = extra_size;
    *at<int32_t>(h, h_extra_capacity) = extra_size;
    *at<uint64_t>(h, h_flags) = flags;
    // Has to come after the last header field, since the planes are placed from what the header
    // says.
    setup_memory(0, nullptr);
}

void message::make_reference(const message* source, uint32_t field, int x, int y, int yc, int xres, int yres,
                             int step, int extra_size)
{
    // A chain already as deep as a receiver accepts would be refused there.
    if (implementation::chain_depth(source) >= max_reference_depth) return;
    // A negative extra_size asks for a copy of the source's extra data, its size and its fourCC;
    // zero or more gives an empty area of that size.
    const bool copy_extra = extra_size < 0;
    const int e = copy_extra ? source->extra_data_size() : extra_size;
    if (e < 0 || !implementation::allocate_message(*this, message_size(e), message_type_video)) return;
    video_message_counter().add(size());
    m_counted = true;
    uint8_t* h = ptr(0);
    // The flags stay 0 in a reference: packing matters only where planes are placed, and here the
    // strides come from the source's views.
    std::memset(h, 0, header_size);
    const uint8_t* s = source->m_header;
    // Brings along the compressed size as well, so a reference to a compressed frame describes the
    // same bytes. Field type and dimensions are then overwritten with those of the reference.
    std::memcpy(h, s, 32);  // field type, format, size, colour, compressed size
    *at<uint32_t>(h, h_field_type) = field;
    *at<int32_t>(h, h_xres) = xres;
    *at<int32_t>(h, h_yres) = yres;
    std::memcpy(h + h_frame_rate, s + h_frame_rate, 12);  // frame rate, aspect ratio
    std::memcpy(h + h_time_stamp, s + h_time_stamp, 8);
    std::memcpy(h + h_time_code, s + h_time_code, 8);
    *at<int32_t>(h, h_extra_size) = e;
    *at<int32_t>(h, h_extra_capacity) = e;
    *at<uint8_t>(h, h_reference_flag) = 1;
    *at<uint32_t>(h, h_ref_block) = source->block_id();
    *at<uint32_t>(h, h_ref_offset) = source->addr();
    *at<int32_t>(h, h_ref_x) = x;
    *at<int32_t>(h, h_ref_xc) = x / 2;
    *at<int32_t>(h, h_ref_y) = y;
    *at<int32_t>(h, h_ref_yc) = yc;
    *at<int32_t>(h, h_ref_step) = step;
    // The rebuilt source adopts this reference, its chain the ones below.
    const_cast<message*>(source)->simulate_send(true);
    // Reopens the source by block and offset, which is why its count was raised just before.
    setup_memory(0, nullptr);
    // setup_memory refuses a rectangle that reaches outside the source. The handle has then been
    // given back, so h must not be written any more.
    if (error()) return;
    if (copy_extra && e > 0 && m_extra && source->p_extra_data()) {
        *at<uint32_t>(h, h_extra_fourcc) = source->extra_data_fourCC();
        std::memcpy(m_extra, source->p_extra_data(), size_t(e));
    }
}

void message::clear_views()
{
    m_ycbcr.clear();
    m_alpha.clear();
    m_y.clear();
    m_cb.clear();
    m_cr.clear();
    m_cbcr.clear();
    m_bgra.clear();
    m_ycbcra.clear();
    m_y_16.clear();
    m_cbcr_16.clear();
    m_alpha_16.clear();
    m_compressed = nullptr;
    m_extra = nullptr;
}

// The single way out for a message that fails a check. The counter needs size() before the handle
// goes, and clearing m_counted and m_references keeps the destructor from undoing the same things
// twice.
void message::invalidate()
{
    clear_views();
    if (m_references) m_references->release();
    m_references = nullptr;
    m_header = nullptr;
    if (m_counted) video_message_counter().remove(size());
    m_counted = false;
    // The reference this object holds goes back exactly once.
    release_handle();
}

namespace {

// The data pointer, pixels and line stride of any of the eleven views, so one
// routine can set them all.
struct view_access {
    uint8_t** data;
    int32_t* xres;
    int32_t* yres;
    int32_t* stride;
    bool* owned;
};

template <typename B>
view_access access(B& b)
{
    // The view types differ in their pixel pointer, hence the cast; any type passed here must have
    // these five members under these names.
    return {reinterpret_cast<uint8_t**>(&b.m_data), &b.m_xres, &b.m_yres, &b.m_stride_in_bytes, &b.m_owned};
}

// Marks the view as not owning its data, because the pixels belong to a message. Stride is
// narrowed to 32 bits, so callers compare it with INT32_MAX first.
void set_view(view_access v, uint8_t* data, int64_t xres, int64_t yres, int64_t stride)
{
    *v.data = data;
    *v.xres = int32_t(xres);
    *v.yres = int32_t(yres);
    *v.stride = int32_t(stride);
    *v.owned = false;
}

}  // namespace

// Serves new and received messages alike: it trusts no header field until it has been compared
// with the message size. depth and up describe the references already followed to get here.
void message::setup_memory(int depth, const implementation::chain_link* up)
{
    clear_views();
    m_header = nullptr;
    // The order must match the values of e_view, as plane rules index this array; source_views
    // further down needs the same order.
    view_access views[view_count] = {access(m_ycbcr), access(m_alpha),   access(m_y),    access(m_cb),
                                     access(m_cr),    access(m_cbcr),    access(m_bgra), access(m_ycbcra),
                                     access(m_y_16),  access(m_cbcr_16), access(m_alpha_16)};
    // What another process wrote must fit the data it gave, within its chunk.
    const int64_t data_size = size();
    // The lower bound on the size makes it possible to read the header fields that follow.
    if (implementation::message::error() || type() != message_type_video || data_size < header_size ||
        data_size > capacity()) {
        invalidate();
        return;
    }
    uint8_t* const d = ptr(0);
    const uint32_t format = get<uint32_t>(d, h_data_format);
    const int64_t xres = get<int32_t>(d, h_xres), yres = get<int32_t>(d, h_yres);
    const int64_t extra = get<int32_t>(d, h_extra_size);
    const int64_t compressed = get<int32_t>(d, h_compressed_size);
    const layout_rule* l = layout_of(format);
    if (xres < 0 || yres < 0 || extra < 0 || (is_compressed_format(format) && compressed < 0)) {
        invalidate();
        return;
    }

    if (get<uint8_t>(d, h_reference_flag) == 0) {
        const uint64_t flags = get<uint64_t>(d, h_flags);
        int64_t p = header_size;  // message data is 32-byte aligned
        int64_t stride = 0;
        if (wide_exception(format, int(xres), flags)) {
            // The page boundary is found on the real address and turned back into an offset from
            // d. If d lies on a page start and the header fits in that page, p is 4096 + 256 =
            // 4352.
            p = align_up(int64_t(reinterpret_cast<uintptr_t>(d)) + header_size, 4096) + 256 -
                int64_t(reinterpret_cast<uintptr_t>(d));
            stride = 8192;
        } else if (l) {
            stride = stride_of(*l, xres, (flags & allocation_flag_packed) ? 1 : 32);
        }
        int64_t end = p;
        if (l) {
            for (int i = 0; i < l->plane_count; ++i) {
                const plane_rule& pr = l->planes[i];
                const int64_t s = stride / pr.stride_div;
                const int64_t lines = placed_lines(pr, yres);
                // Each plane is checked before its view is set, so no view reaches past the
                // message data.
                if (s > INT32_MAX || end + s * lines > data_size) {
                    invalidate();
                    return;
                }
                // An odd width is viewed rounded down: 1919 pixels give 959 chroma samples, though
                // the stride has room for 960.
                set_view(views[pr.view], d + end, pr.half_width ? xres / 2 : xres, lines, s);
                // The next plane follows directly. In planar 4:2:0 at 1920 × 1080, Cr starts
                // 2073600 bytes after Y and Cb another 960 × 540 = 518400 after that.
                end += s * lines;
            }
        } else if (is_compressed_format(format)) {
            if (end + compressed > data_size) {
                invalidate();
                return;
            }
            m_compressed = d + end;
            // 100 compressed bytes move the extra data on by 128, the same rounding as in
            // message_size.
            end += align_up(compressed, 32);
        }
        if (extra != 0) {
            if (end + extra > data_size) {
                invalidate();
                return;
            }
            m_extra = d + end;
        }
        // Set last, so a header becomes visible to the getters once planes and extra data have
        // been found to fit.
        m_header = d;
        return;
    }

    // A reference: rebuild the referenced message and view into it.
    const uint32_t rb = get<uint32_t>(d, h_ref_block), ro = get<uint32_t>(d, h_ref_offset);
    // A reference has no planes of its own, so its extra data follows the header directly.
    if (depth >= max_reference_depth || header_size + extra > data_size) {
        invalidate();
        return;
    }
    // A chain that names one of its own messages again is a cycle: refused
    // before the message is opened, so no count is taken that was never given.
    const implementation::chain_link me{block_id(), addr(), up};
    if (implementation::chain_names(&me, rb, ro)) {
        invalidate();
        return;
    }
    // The link to this message lives on the stack, which is enough because the nested constructor
    // walks the rest of the chain before it returns.
    message* r = new message(rb, ro, depth + 1, &me);
    // Stored before the checks so that invalidate releases the source if one fails.
    m_references = r;
    // The formats must match because this message's plane rules are applied to the source's views.
    if (r->error() || r->data_format() != format) {
        invalidate();
        return;
    }
    const int64_t x = get<int32_t>(d, h_ref_x), xc = get<int32_t>(d, h_ref_xc);
    const int64_t y = get<int32_t>(d, h_ref_y), yc = get<int32_t>(d, h_ref_yc);
    const int64_t step = get<int32_t>(d, h_ref_step);
    // With negative offsets and steps below 1 ruled out, the plane checks below need to test upper
    // bounds only.
    if (x < 0 || xc < 0 || y < 0 || yc < 0 || step < 1) {
        invalidate();
        return;
    }
    if (l) {
        view_access source_views[view_count] = {
            access(r->m_ycbcr), access(r->m_alpha),   access(r->m_y),    access(r->m_cb),
            access(r->m_cr),    access(r->m_cbcr),    access(r->m_bgra), access(r->m_ycbcra),
            access(r->m_y_16),  access(r->m_cbcr_16), access(r->m_alpha_16)};
        for (int i = 0; i < l->plane_count; ++i) {
            const plane_rule& pr = l->planes[i];
            const view_access& s = source_views[pr.view];
            const int64_t w = pr.half_width ? xres / 2 : xres;
            const int64_t h = pr.half_height ? yres / 2 : yres;
            const int64_t yo = pr.half_width ? yc : y;
            // Packed 4:2:2 elements hold two pixels: offsets and widths count pairs.
            const bool pairs = pr.view == view_ycbcr;
            // x = 101 falls in pair 50, which is byte 200 of the line; a width of 101 pixels takes
            // 51 pairs.
            const int64_t xo = pairs ? x / 2 : (pr.half_width ? xc : x);
            const int64_t units = pairs ? (w + 1) / 2 : w;
            const int64_t source_units = pairs ? (int64_t(*s.xres) + 1) / 2 : *s.xres;
            // Steps multiply along a chain: step 2 on a source that already skips every second
            // line reads every fourth line of the original frame.
            const int64_t stride = int64_t(*s.stride) * step;
            if (!*s.data || xo + units > source_units || (h > 0 && yo + (h - 1) * step >= *s.yres) ||
                (h == 0 && yo > *s.yres) || stride > INT32_MAX) {
                invalidate();
                return;
            }
            // The starting line is counted in the source's own stride; the step applies between
            // lines after that.
            set_view(views[pr.view], *s.data + yo * *s.stride + xo * pr.pixel_bytes, w, h, stride);
        }
    } else if (is_compressed_format(format)) {
        // Compressed data cannot be cropped: the reference shares the source's pointer from the
        // start and may not claim more bytes than the source has.
        if (!r->m_compressed || compressed > r->compressed_data_size()) {
            invalidate();
            return;
        }
        // Borrowed from the source, and valid as long as m_references holds it.
        m_compressed = r->m_compressed;
    }
    if (extra != 0) m_extra = d + header_size;
    m_header = d;
}

// Sending --------------------------------------------------------------------

void message::simulate_send(bool chain) { implementation::chain_simulate(this, chain, true); }

void message::simulate_unsend(bool chain) { implementation::chain_simulate(this, chain, false); }

bool message::send(const address& destination, unsigned timeout_ms)
{
    // The source goes along because a reference carries just its block and offset, and the
    // receiver has to open it to get at the pixels.
    return implementation::chain_send(this, m_references, destination, timeout_ms);
}

bool message::send(const wchar_t* server_name, unsigned timeout_ms)
{
    const address destination(server_name);
    return send(destination, timeout_ms);
}

// Header ---------------------------------------------------------------------

#define KC3_HEADER_FIELD(type, name, offset)                                                   \
    type& message::name() { return *at<type>(m_header ? m_header : scratch_header(), offset); } \
    type message::name() const { return m_header ? get<type>(m_header, offset) : type{}; }
// The non-const form refers straight into the header, so a write is seen by whoever shares the
// message, but views already set do not follow a changed width. Without a header it refers to the
// scratch area, which may hold earlier writes, while the const form gives zero.
KC3_HEADER_FIELD(e_field_type, field_type, h_field_type)
KC3_HEADER_FIELD(int, xres, h_xres)
KC3_HEADER_FIELD(float, aspect_ratio, h_aspect_ratio)
KC3_HEADER_FIELD(int64_t, time_stamp, h_time_stamp)
KC3_HEADER_FIELD(int64_t, time_code, h_time_code)
KC3_HEADER_FIELD(uint32_t, extra_data_fourCC, h_extra_fourcc)
#undef KC3_HEADER_FIELD

frame_rate_type& message::frame_rate()
{
    // The type is laid over the two 32-bit header values, numerator then denominator, so its size
    // has to be exactly 8.
    static_assert(sizeof(frame_rate_type) == 8);
    return *at<frame_rate_type>(m_header ? m_header : scratch_header(), h_frame_rate);
}

frame_rate_type message::frame_rate() const
{
    // A rate of 0/0 makes both duration functions return 0.
    if (!m_header) return frame_rate_type(0, 0);
    return frame_rate_type(get<int32_t>(m_header, h_frame_rate), get<int32_t>(m_header, h_frame_rate + 4));
}

e_data_format message::data_format() const
{
    return m_header ? e_data_format(get<uint32_t>(m_header, h_data_format)) : e_data_format(0xFFFFFFFFu);
}
int message::yres() const
{
    return m_header ? get<int32_t>(m_header, h_yres) : 0;
}
int message::extra_data_size() const
{
    return m_header ? get<int32_t>(m_header, h_extra_size) : 0;
}
int message::compressed_data_size() const
{
    return m_header ? get<int32_t>(m_header, h_compressed_size) : 0;
}
e_color_primaries message::color_primaries() const
{
    return m_header ? e_color_primaries(get<uint32_t>(m_header, h_color_primaries)) : color_primaries_bt709;
}
e_transfer_function message::transfer_function() const
{
    return m_header ? e_transfer_function(get<uint32_t>(m_header, h_transfer_function)) : transfer_function_bt709;
}
e_matrix_coefficients message::matrix_coefficients() const
{
    return m_header ? e_matrix_coefficients(get<uint32_t>(m_header, h_matrix_coefficients)) : matrix_coefficients_bt709;
}
bool message::is_reference() const
{
    return m_header && get<uint8_t>(m_header, h_reference_flag) != 0;
}

bool message::set_extra_data_size(int size)
{
    // The capacity is fixed at allocation, so the size can shrink and grow back but not pass it:
    // with 64 bytes allocated, 16 and then 64 are accepted and 65 is refused.
    if (!m_header || size < 0 || size > get<int32_t>(m_header, h_extra_capacity)) return false;
    *at<int32_t>(m_header, h_extra_size) = size;
    return true;
}

void message::set_color_info(e_color_primaries p, e_transfer_function t, e_matrix_coefficients m)
{
    if (!m_header) return;
    *at<uint32_t>(m_header, h_color_primaries) = p;
    *at<uint32_t>(m_header, h_transfer_function) = t;
    *at<uint32_t>(m_header, h_matrix_coefficients) = m;
}

void message::set_color_info(const message* other)
{
    // A null other changes nothing, while one without a header passes on the BT.709 defaults of
    // its getters.
    if (other) set_color_info(other->color_primaries(), other->transfer_function(), other->matrix_coefficients());
}

bool message::has_field(int n) const
{
    // n counts fields from 0, so field 0 belongs to type 1 and field 1 to type 2. Type 0 has no
    // separate fields; types beyond 2 have both.
    switch (field_type()) {
    case 0: return false;
    case 1: return n == 0;
    case 2: return n == 1;
    default: return n == 0 || n == 1;
    }
}

bool message::has_field(e_field_type t) const
{
    // Here the argument is a field type, not an index: a type 3 frame answers yes for 1, 2 and 3,
    // the others only for their own type.
    switch (field_type()) {
    case 0: return t == 0;
    case 1: return t == 1;
    case 2: return t == 2;
    default: return t == 1 || t == 2 || t == 3;
    }
}

double message::duration_in_seconds() const
{
    const frame_rate_type r = frame_rate();
    // A message with one field lasts half a frame: at 25/1 a frame takes 0.04 s and a field 0.02
    // s. A numerator of 0 gives 0 instead of a division by zero.
    const int k = has_one_field() ? 2 : 1;
    const double m = std::abs(double(r.n())) * k;
    return m == 0 ? 0.0 : std::abs(double(r.d())) / m;
}

long long message::duration(long long time_base) const
{
    const frame_rate_type r = frame_rate();
    // Widened before taking the absolute value, since the smallest 32-bit integer has no positive
    // counterpart in 32 bits.
    const long long m = std::llabs(static_cast<long long>(r.n())) * (has_one_field() ? 2 : 1);
    if (m == 0) return 0;
    // Adding m / 2 rounds to the nearest unit: 24/1 with a time base of 1000 gives (1000 + 12) /
    // 24 = 42, where plain division would give 41.
    return (time_base * std::llabs(static_cast<long long>(r.d())) + m / 2) / m;
}

bool message::debug_check() const
{
    return implementation::message::debug_check();
}

}  // namespace Kelvo::Zuzuzerodured3::video
