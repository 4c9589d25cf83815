#pragma once
// buffer<float>: planar float samples, one row per channel, either owning its
// memory (from the image heap, so other libraries may release it) or a view
// of memory that belongs to somebody else. Its fields are those of
// bitmap<float>, in the same order, so image code can take it as a float
// image of samples by channels.
#include <cstddef>
#include <cstdint>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2 {

template <typename T>
class buffer;

template <>
class KELVO_ZIVID2_API buffer<float> {
public:
    buffer() = default;
    // Owning; empty when a count is 0 or negative, the size does not fit or
    // the memory is exhausted.
    buffer(int no_channels, int no_samples, int alignment = 16);
    // Views; a stride of 0 means packed rows.
    buffer(const float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    buffer(float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    buffer(const buffer& other);
    ~buffer() { clear(); }

    void clear();
    bool resize(int no_channels, int no_samples, int alignment = 16, int stride = 0);
    bool resize_in_bytes(int no_channels, int no_samples, int alignment = 16, int stride_in_bytes = 0);
    void reference(const float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    void reference(float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    void reference_in_bytes(const float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    void reference_in_bytes(float* data, int no_channels, int no_samples, int stride_in_bytes = 0);
    void reference(const buffer& other);
    void reference(buffer& other);

    int no_samples() const { return m_no_samples; }
    int no_samples_in_bytes() const { return 4 * m_no_samples; }
    int no_channels() const { return m_no_channels; }
    std::uint64_t size() const
    {
        return static_cast<std::uint64_t>(m_no_channels) * static_cast<std::uint64_t>(m_no_samples) * 4u;
    }
    bool empty() const { return m_no_samples == 0; }
    int stride() const { return m_stride_in_bytes / 4; }
    int stride_in_bytes() const { return m_stride_in_bytes; }
    bool is_aligned(int alignment) const;

    float& operator()(int channel, int sample) { return row(channel)[sample]; }
    const float& operator()(int channel, int sample) const { return row(channel)[sample]; }
    float* operator()(int channel) { return row(channel); }
    const float* operator()(int channel) const { return row(channel); }
    float* operator()() { return m_data; }
    const float* operator()() const { return m_data; }
    operator Kelvo::Bitmaps::bitmap<float>&() { return *reinterpret_cast<Kelvo::Bitmaps::bitmap<float>*>(this); }
    operator const Kelvo::Bitmaps::bitmap<float>&() const
    {
        return *reinterpret_cast<const Kelvo::Bitmaps::bitmap<float>*>(this);
    }

    buffer& operator=(const float& value);
    buffer& operator=(const buffer& other);
    buffer& operator*=(double gain);
    void swap_with(buffer& other);
    void swap_to(buffer& other) { swap_with(other); }

    // The five fields of bitmap<float>, in its order.
    float* m_data = nullptr;
    std::int32_t m_no_samples = 0;
    std::int32_t m_no_channels = 0;
    std::int32_t m_stride_in_bytes = 0;
    bool m_owned = false;

private:
    float* row(int channel) const
    {
        return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(m_data) +
                                        static_cast<std::ptrdiff_t>(channel) * m_stride_in_bytes);
    }
    void copy_samples_from(const buffer& other);
};

}  // namespace Kelvo::Zivid2
