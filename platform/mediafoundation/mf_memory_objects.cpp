/*
 * Keeps media buffers and samples in plain heap memory. make_memory_buffer allocates an aligned
 * block and hands it to a memory_buffer, which owns it and tracks how much of it is filled. A
 * memory_sample holds shared pointers to buffers and asks them for their lengths when a total is
 * wanted, so a length changed after add_buffer still counts. Failures come back as result codes or
 * null pointers, and a getter that fails leaves its output argument untouched.
 */
#include "platform/mediafoundation/mf_memory_objects.h"

#include <cstdlib>
#include <new>

namespace platform::mediafoundation {

namespace {

class memory_buffer final : public media_buffer {
public:
    // Takes ownership of data, which must come from the malloc family because the destructor
    // releases it with free.
    memory_buffer(std::uint8_t* data, std::uint32_t max_length) : data_(data), max_length_(max_length) {}
    ~memory_buffer() override { std::free(data_); }

    result lock(std::uint8_t*& data, std::uint32_t* max_length, std::uint32_t* current_length) override
    {
        data = data_;
        if (max_length) *max_length = max_length_;
        if (current_length) *current_length = current_length_;
        // Locks nest and exclude nobody; the count only lets unlock refuse a call that has no
        // matching lock.
        ++locks_;
        return result::ok;
    }
    result unlock() override
    {
        if (locks_ == 0) return result::fail;
        --locks_;
        return result::ok;
    }
    result get_current_length(std::uint32_t& length) override
    {
        length = current_length_;
        return result::ok;
    }
    result set_current_length(std::uint32_t length) override
    {
        // Keeps current_length_ <= max_length_. A length equal to the maximum is accepted, and a
        // rejected one leaves the old value in place.
        if (length > max_length_) return result::invalid_argument;
        current_length_ = length;
        return result::ok;
    }
    result get_max_length(std::uint32_t& length) override
    {
        length = max_length_;
        return result::ok;
    }

private:
    std::uint8_t* data_;
    std::uint32_t max_length_;
    std::uint32_t current_length_ = 0;
    std::uint32_t locks_ = 0;
};

class memory_sample final : public sample {
public:
    result add_buffer(media_buffer_ptr buffer) override
    {
        if (!buffer) return result::invalid_argument;
        buffers_.push_back(std::move(buffer));
        return result::ok;
    }
    result get_buffer_by_index(std::uint32_t index, media_buffer_ptr& buffer) override
    {
        if (index >= buffers_.size()) return result::invalid_argument;
        buffer = buffers_[index];
        return result::ok;
    }
    result get_buffer_count(std::uint32_t& count) override
    {
        count = static_cast<std::uint32_t>(buffers_.size());
        return result::ok;
    }
    result get_total_length(std::uint32_t& length) override
    {
        // Summed in 64 bits so that the range check below sees the true total: two buffers of
        // 3,000,000,000 bytes give 6,000,000,000, which would wrap in 32 bits.
        std::uint64_t total = 0;
        for (const media_buffer_ptr& b : buffers_) {
            std::uint32_t one = 0;
            if (failed(b->get_current_length(one))) return result::fail;
            total += one;
        }
        if (total > UINT32_MAX) return result::fail;
        length = static_cast<std::uint32_t>(total);
        return result::ok;
    }
    result set_sample_time(std::int64_t time) override
    {
        time_ = time;
        has_time_ = true;
        return result::ok;
    }
    result get_sample_time(std::int64_t& time) override
    {
        // A flag rather than a special value marks an unset time, since 0 and negative times are
        // storable values.
        if (!has_time_) return result::no_sample_time;
        time = time_;
        return result::ok;
    }
    result set_sample_duration(std::int64_t duration) override
    {
        duration_ = duration;
        has_duration_ = true;
        return result::ok;
    }
    result get_sample_duration(std::int64_t& duration) override
    {
        if (!has_duration_) return result::attribute_not_found;
        duration = duration_;
        return result::ok;
    }

private:
    std::vector<media_buffer_ptr> buffers_;
    std::int64_t time_ = 0;
    std::int64_t duration_ = 0;
    bool has_time_ = false;
    bool has_duration_ = false;
};

}  // namespace

media_buffer_ptr make_memory_buffer(std::uint32_t max_length, std::uint32_t alignment_mask)
{
    const std::size_t alignment = std::size_t(alignment_mask) + 1;
    // A power of two shares no bits with its predecessor: mask 15 gives 16 & 15 = 0 and passes,
    // mask 14 gives 15 & 14 = 14 and is refused.
    if (alignment & (alignment - 1)) return nullptr;
    const std::size_t align = alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment;
    // aligned_alloc wants a size that is a multiple of the alignment; never zero.
    const std::size_t rounded = (std::size_t(max_length) + align) / align * align;
    void* data = std::aligned_alloc(align, rounded);
    if (!data) return nullptr;
    // The buffer is told max_length, not the rounded size, so the padding stays out of reach of
    // set_current_length.
    return std::make_shared<memory_buffer>(static_cast<std::uint8_t*>(data), max_length);
}

sample_ptr make_memory_sample() { return std::make_shared<memory_sample>(); }

}  // namespace platform::mediafoundation
