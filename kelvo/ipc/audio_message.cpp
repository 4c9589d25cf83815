/*
 * Builds planar float audio messages in shared memory and opens received ones. Both constructors
 * that allocate write a header and then run setup_memory over it, the same step a received block
 * id and offset goes through, so local and foreign headers meet the same checks. setup_memory
 * forms the sample view and sets m_header last; a null m_header is what error() reports. A
 * reference also owns a message object for its source, built by recursion, and takes its view from
 * that object's view. A header that fails a check ends in invalidate, which gives back what the
 * object holds.
 */
#include "kelvo/ipc/audio_message.h"

#include "kelvo/ipc/address.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/memory_pool.h"
#include "kelvo/ipc/object_counter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Kelvo::Zuzuzerodured3::audio {

namespace {

using implementation::audio_message_counter;
using implementation::message_type_audio;

// Byte offsets into the shared header. Both ends read them, so moving one breaks peers built with
// the old layout. The last field ends at byte 72; the bytes from there to header_size stay zero.
enum : unsigned {
    h_sample_rate = 0,
    h_allocated = 4,
    h_no_samples = 8,
    h_no_channels = 12,
    h_time_stamp = 16,
    h_time_code = 24,
    h_extra_size = 32,
    h_extra_capacity = 36,
    h_extra_fourcc = 40,
    h_reference_flag = 44,
    h_ref_block = 48,
    h_ref_offset = 52,
    h_ref_first_channel = 56,
    h_ref_channels = 60,
    h_ref_first_sample = 64,
    h_ref_samples = 68,
};

template <typename T>
T* at(uint8_t* header, unsigned offset)
{
    return reinterpret_cast<T*>(header + offset);
}
// Copies the value out, so the header needs no particular alignment and a caller that keeps the
// result works on one fixed value even if a peer rewrites the field.
template <typename T>
T get(const uint8_t* header, unsigned offset)
{
    T v;
    std::memcpy(&v, header + offset, sizeof v);
    return v;
}

// Gives the accessors that return a reference something to bind to when there is no header.
// Messages in error share it within a thread, so a value written through one of them can be read
// back through another.
uint8_t* scratch_header()
{
    alignas(16) static thread_local uint8_t scratch[message::header_size];
    return scratch;
}

}  // namespace

// UINT_MAX stands for failure, so the largest size returned as valid is UINT_MAX - 1. Example:
// 1601 samples take 6404 bytes, a stride of 6432; two channels and no extra data give 12864 + 96 =
// 12960.
unsigned message::message_size(int no_samples, int no_channels, int extra_size)
{
    if (no_samples < 0 || no_channels < 0 || extra_size < 0) return UINT_MAX;
    const int64_t stride = channel_stride(no_samples);
    // Divides because stride can reach 2^33 and the channel count nearly 2^31, whose product would
    // overflow int64_t. A zero stride skips the test: rows without samples take no room.
    if (stride > 0 && no_channels > (int64_t(UINT_MAX) - 1) / stride) return UINT_MAX;
    const int64_t total = stride * no_channels + extra_size + header_size;
    return total > int64_t(UINT_MAX) - 1 ? UINT_MAX : unsigned(total);
}

memory_pool& message::pool()
{
    static memory_pool p(int(sizeof(message)), "audio_message");
    return p;
}

// The pool's slots are sizeof(message) bytes, so a larger derived object is refused with
// bad_alloc, as is an exhausted pool. The array forms do not use the pool.
void* message::operator new(size_t size)
{
    void* p = size <= sizeof(message) ? pool().malloc() : nullptr;
    if (!p) throw std::bad_alloc();
    return p;
}

void message::operator delete(void* p)
{
    pool().free(p);
}

message::message(int no_samples, int no_channels, int extra_size)
{
    const unsigned bytes = message_size(no_samples, no_channels, extra_size);
    // Returning here leaves m_header null and m_counted false, so error() is true and the
    // destructor takes nothing off the counter.
    if (bytes == UINT_MAX || !implementation::allocate_message(*this, bytes, message_type_audio)) return;
    audio_message_counter().add(size());
    m_counted = true;
    uint8_t* h = ptr(0);
    // Zeroing comes before the fields: the reference flag must read 0 for setup_memory to take the
    // rows from this message, and the time fields start at 0.
    std::memset(h, 0, header_size);
    *at<int32_t>(h, h_sample_rate) = 48000;
    *at<int32_t>(h, h_allocated) = no_samples;
    *at<int32_t>(h, h_no_samples) = no_samples;
    *at<int32_t>(h, h_no_channels) = no_channels;
    *at<int32_t>(h, h_extra_size) = extra_size;
    *at<int32_t>(h, h_extra_capacity) = extra_size;
    setup_memory(0, nullptr);
}

// Makes a message that holds a header and extra data but no samples. A count of 0 means the rest
// of the source: with 8 channels and first_channel 2 it becomes 6. Ranges are not checked here;
// setup_memory refuses one that passes the source, such as 2 + 7 channels of 8.
message::message(const message* source, int first_channel, int no_channels, int first_sample, int no_samples,
                 int extra_size)
{
    if (!source || source->error() || implementation::chain_depth(source) >= max_reference_depth) return;
    const bool copy_extra = extra_size < 0;
    const int e = copy_extra ? source->extra_data_size() : extra_size;
    if (no_channels == 0) no_channels = source->no_channels() - first_channel;
    if (no_samples == 0) no_samples = source->no_samples() - first_sample;
    if (e < 0 || !implementation::allocate_message(*this, message_size(e), message_type_audio)) return;
    audio_message_counter().add(size());
    m_counted = true;
    uint8_t* h = ptr(0);
    std::memset(h, 0, header_size);
    *at<int32_t>(h, h_sample_rate) = source->sample_rate();
    *at<int64_t>(h, h_time_stamp) = source->time_stamp();
    *at<int64_t>(h, h_time_code) = source->time_code();
    *at<int32_t>(h, h_allocated) = source->no_samples() - first_sample;
    *at<int32_t>(h, h_no_samples) = no_samples;
    *at<int32_t>(h, h_no_channels) = no_channels;
    *at<int32_t>(h, h_extra_size) = e;
    *at<int32_t>(h, h_extra_capacity) = e;
    *at<uint8_t>(h, h_reference_flag) = 1;
    *at<uint32_t>(h, h_ref_block) = source->block_id();
    *at<uint32_t>(h, h_ref_offset) = source->addr();
    *at<int32_t>(h, h_ref_first_channel) = first_channel;
    *at<int32_t>(h, h_ref_channels) = no_channels;
    *at<int32_t>(h, h_ref_first_sample) = first_sample;
    *at<int32_t>(h, h_ref_samples) = no_samples;
    // The rebuilt source adopts this reference, its chain the ones below.
    implementation::chain_simulate(source, true);
    setup_memory(0, nullptr);
    if (error()) return;
    // Extra data is copied, not referenced, so later changes to the source's extra bytes do not
    // show here.
    if (copy_extra && e > 0 && m_extra && source->extra_data()) {
        *at<uint32_t>(h, h_extra_fourcc) = source->extra_data_fourCC();
        std::memcpy(m_extra, source->extra_data(), size_t(e));
    }
}

message::message(unsigned block_id, unsigned offset) : message(block_id, offset, 0, nullptr) {}

// depth counts the references above this message and up links to them; both pass through to
// setup_memory and are not stored.
message::message(unsigned block_id, unsigned offset, int depth, const implementation::chain_link* up)
    : implementation::message(block_id, offset)
{
    if (implementation::message::error()) return;
    audio_message_counter().add(size());
    m_counted = true;
    setup_memory(depth, up);
}

message::~message()
{
    if (m_counted) audio_message_counter().remove(size());
    if (m_references) m_references->release();
    m_references = nullptr;
    m_audio.clear();
}

// The atomic decrement yields the new count, so just one caller sees 0 and deletes. The object
// must come from new, and a caller must not touch it after giving up its count.
unsigned message::release()
{
    const unsigned left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

// The view is dropped before the source object is released, since it may point into that object's
// memory. Clearing m_counted keeps the destructor from taking the size off the counter again.
void message::invalidate()
{
    m_audio.clear();
    m_extra = nullptr;
    m_header = nullptr;
    if (m_references) m_references->release();
    m_references = nullptr;
    if (m_counted) audio_message_counter().remove(size());
    m_counted = false;
    // The reference this object holds goes back exactly once.
    release_handle();
}

void message::setup_memory(int depth, const implementation::chain_link* up)
{
    // Cleared first so that an early exit cannot leave a view or header from before.
    m_audio.clear();
    m_extra = nullptr;
    m_header = nullptr;
    const int64_t data_size = size();
    if (implementation::message::error() || type() != message_type_audio || data_size < header_size ||
        data_size > capacity()) {
        invalidate();
        return;
    }
    uint8_t* const d = ptr(0);
    // Each field is read once into a 64-bit local: the checks and the view then use the same
    // values, and sums of two of them cannot overflow.
    const int64_t allocated = get<int32_t>(d, h_allocated), used = get<int32_t>(d, h_no_samples);
    const int64_t channels = get<int32_t>(d, h_no_channels), extra = get<int32_t>(d, h_extra_size);
    if (allocated < 0 || used < 0 || used > allocated || channels < 0 || extra < 0) {
        invalidate();
        return;
    }
    if (get<uint8_t>(d, h_reference_flag) == 0) {
        // The stride follows the allocated count, not the used one, so shortening a message leaves
        // its rows and extra data in place.
        const int64_t stride = channel_stride(allocated);
        // Checked by division first: stride and channel count both come
        // from the peer, and their product can pass 64 bits.
        if (stride > INT32_MAX || (stride > 0 && channels > (data_size - header_size) / stride)) {
            invalidate();
            return;
        }
        const int64_t end = header_size + stride * channels;
        if (end + extra > data_size) {
            invalidate();
            return;
        }
        m_audio.reference_in_bytes(reinterpret_cast<float*>(d + header_size), int(channels), int(used), int(stride));
        if (extra != 0) m_extra = d + end;
        m_header = d;
        return;
    }

    const uint32_t rb = get<uint32_t>(d, h_ref_block), ro = get<uint32_t>(d, h_ref_offset);
    // Lives on the stack for the nested construction below, which finishes before this call
    // returns. It lets a header that names a message already in the chain be refused instead of
    // recursing around a loop.
    const implementation::chain_link me{block_id(), addr(), up};
    if (depth >= max_reference_depth || header_size + extra > data_size || implementation::chain_names(&me, rb, ro)) {
        invalidate();
        return;
    }
    message* r = new message(rb, ro, depth + 1, &me);
    // Stored before the checks so that invalidate releases the source object if one fails.
    m_references = r;
    const int64_t c0 = get<int32_t>(d, h_ref_first_channel), nc = get<int32_t>(d, h_ref_channels);
    const int64_t s0 = get<int32_t>(d, h_ref_first_sample), ns = get<int32_t>(d, h_ref_samples);
    const auto& source = r->m_audio;
    // Ranges are tested against the source's finished view, so they count from its direct source.
    // If that source shows channels 2 to 5 of another message, first channel 1 here means channel
    // 3 there.
    if (r->error() || c0 < 0 || nc < 0 || s0 < 0 || ns < 0 || c0 + nc > source.no_channels() ||
        s0 + ns > source.no_samples() || (nc > 0 && !source())) {
        invalidate();
        return;
    }
    // With no channels, c0 may equal the source's channel count, where there is no row to ask for.
    // The rows keep the source's stride; only the start moves, by s0 samples.
    float* first = nc > 0 ? const_cast<float*>(source(int(c0))) + s0 : nullptr;
    m_audio.reference_in_bytes(first, int(nc), int(ns), source.stride_in_bytes());
    if (extra != 0) m_extra = d + header_size;
    m_header = d;
}

// Moves no samples, so a shortened message can grow back up to its allocated count. With 1602
// allocated, 1601 is accepted and 1603 refused. Other message objects on the same memory keep the
// view they formed earlier.
bool message::change_number_of_audio_samples(int n)
{
    if (!m_header || n < 0 || n > get<int32_t>(m_header, h_allocated)) return false;
    if (is_reference()) {
        // A reference views n samples from its first one; its allocated count
        // never passes what the source had from there, but a peer may have
        // shortened the source since.
        if (!m_references || get<int32_t>(m_header, h_ref_first_sample) + int64_t(n) > m_references->m_audio.no_samples())
            return false;
        *at<int32_t>(m_header, h_ref_samples) = n;
    }
    *at<int32_t>(m_header, h_no_samples) = n;
    // A reference's rows do not follow its own header, so only the view's count changes and its
    // start stays.
    if (is_reference()) {
        m_audio.m_no_samples = n;
        return true;
    }
    m_audio.reference_in_bytes(reinterpret_cast<float*>(m_header + header_size),
                               m_audio.no_channels(), n, m_audio.stride_in_bytes());
    return true;
}

void message::simulate_send(bool chain) { implementation::chain_simulate(this, chain, true); }

void message::simulate_unsend(bool chain) { implementation::chain_simulate(this, chain, false); }

// Passes the source object along as well, because the receiver's setup_memory opens the source
// from the ids in the header and adopts a reference to it.
bool message::send(const address& destination, unsigned timeout_ms)
{
    return implementation::chain_send(this, m_references, destination, timeout_ms);
}

bool message::send(const wchar_t* server_name, unsigned timeout_ms)
{
    const address destination(server_name);
    return send(destination, timeout_ms);
}

// The non-const form writes straight into the shared header. Without a header the const form
// returns zero, while the non-const one reads and writes the thread's scratch bytes.
#define KC3_HEADER_FIELD(type, name, offset)                                                   \
    type& message::name() { return *at<type>(m_header ? m_header : scratch_header(), offset); } \
    type message::name() const { return m_header ? get<type>(m_header, offset) : type{}; }
KC3_HEADER_FIELD(int, sample_rate, h_sample_rate)
KC3_HEADER_FIELD(int64_t, time_stamp, h_time_stamp)
KC3_HEADER_FIELD(int64_t, time_code, h_time_code)
KC3_HEADER_FIELD(uint32_t, extra_data_fourCC, h_extra_fourcc)
#undef KC3_HEADER_FIELD

int message::no_channels() const
{
    return m_header ? get<int32_t>(m_header, h_no_channels) : 0;
}
int message::no_samples() const
{
    return m_header ? get<int32_t>(m_header, h_no_samples) : 0;
}
// For a reference this is what the source had from the first sample on: 1600 samples viewed from
// 100 give 1500, however few are in use.
int message::allocated_samples() const
{
    return m_header ? get<int32_t>(m_header, h_allocated) : 0;
}
int message::extra_data_size() const
{
    return m_header ? get<int32_t>(m_header, h_extra_size) : 0;
}
bool message::is_reference() const
{
    return m_header && get<uint8_t>(m_header, h_reference_flag) != 0;
}

// The capacity stays as laid out at construction, so a size that was reduced can be raised again.
// The extra data lies after the rows, so nothing moves.
bool message::set_extra_data_size(int size)
{
    if (!m_header || size < 0 || size > get<int32_t>(m_header, h_extra_capacity)) return false;
    *at<int32_t>(m_header, h_extra_size) = size;
    return true;
}

double message::duration_in_seconds() const
{
    // The sign of the rate is ignored. Converting to double first lets abs take even the lowest
    // int.
    const double rate = std::abs(double(sample_rate()));
    return rate == 0 ? 0.0 : double(no_samples()) / rate;
}

// Adding half the rate rounds to the nearest unit for a time_base that is not negative: 1601
// samples at 48000 in a base of 10000 are 333.54 units and give 334. The product of time_base and
// samples must fit in a long long.
long long message::duration(long long time_base) const
{
    const long long rate = std::llabs(static_cast<long long>(sample_rate()));
    if (rate == 0) return 0;
    return (time_base * no_samples() + rate / 2) / rate;
}

}  // namespace Kelvo::Zuzuzerodured3::audio
