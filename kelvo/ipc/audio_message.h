#pragma once
// One run of planar 32-bit float audio in shared memory: a 96-byte audio
// header, then one row per channel (each row R bytes, R the allocated samples
// times 4 rounded up to 32), then optional FourCC-tagged extra data. Callers
// read and write the samples through a buffer<float> view of the shared bytes.
//
// A reference names another audio message and a range of its channels and
// samples; its view points into the innermost message's rows. Headers from
// other processes are checked against the data size before the view is formed.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/reference_chain.h"

#include "kelvo/audio/buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
// Builds received message objects for the typed receivers.
struct receiving;
}  // namespace implementation

class address;
class memory_pool;

namespace audio {

class KELVO_KC3_API message : public implementation::message {
public:
    static constexpr unsigned header_size = 96;
    static constexpr int extra_data_size_copy_ref = -1;
    static constexpr int max_reference_depth = implementation::max_reference_depth;

    message(int no_samples, int no_channels, int extra_size = 0);
    message(const message* source, int first_channel, int no_channels, int first_sample, int no_samples,
            int extra_size);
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
    void simulate_send(bool chain);
    void simulate_unsend(bool chain);
    void implementation_simulate_send() { implementation::message::simulate_send(); }
    void implementation_simulate_unsend() { implementation::message::simulate_unsend(); }

    int& sample_rate();
    int sample_rate() const;
    int no_channels() const;
    int no_samples() const;
    int allocated_samples() const;
    int64_t& time_stamp();
    int64_t time_stamp() const;
    int64_t& time_code();
    int64_t time_code() const;
    uint32_t& extra_data_fourCC();
    uint32_t extra_data_fourCC() const;
    int extra_data_size() const;
    // False when the size passes the room laid out for extra data.
    bool set_extra_data_size(int size);
    uint8_t* extra_data() { return m_extra; }
    const uint8_t* extra_data() const { return m_extra; }
    Kelvo::Zivid2::buffer<float>& audio() { return m_audio; }
    const Kelvo::Zivid2::buffer<float>& audio() const { return m_audio; }
    const message* p_references() const { return m_references; }
    bool is_reference() const;
    bool error() const { return m_header == nullptr; }

    // 0 when the sample rate is 0.
    double duration_in_seconds() const;
    long long duration(long long time_base) const;

    // Uses n of the allocated samples; false (nothing changes) for a negative
    // n or more than were allocated.
    bool change_number_of_audio_samples(int n);

    // The channel stride of a message with room for n samples per channel.
    static int64_t channel_stride(int64_t n) { return (n * 4 + 31) & ~int64_t(31); }
    static unsigned message_size(int no_samples, int no_channels, int extra_size);
    static unsigned message_size(int extra_size) { return unsigned(extra_size) + header_size; }

protected:
    friend struct implementation::receiving;
    // The object of a received message reference, adopting it; either
    // argument all ones gives an empty handle.
    message(unsigned block_id, unsigned offset);

private:
    message(unsigned block_id, unsigned offset, int depth, const implementation::chain_link* up);
    // Builds the view from the header; a header that does not fit its data
    // leaves the message invalid with its handle released once.
    void setup_memory(int depth, const implementation::chain_link* up);
    void invalidate();

    static memory_pool& pool();

    uint8_t* m_header = nullptr;
    uint8_t* m_extra = nullptr;
    Kelvo::Zivid2::buffer<float> m_audio;
    std::atomic<unsigned> m_refcount{1};
    message* m_references = nullptr;
    bool m_counted = false;
};

}  // namespace audio
}  // namespace Kelvo::Zuzuzerodured3
