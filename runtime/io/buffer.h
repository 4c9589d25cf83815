#pragma once
// A block of bytes that owns its storage, held through shared references.
#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

class buffer {
public:
    // A heap block of the given size; its bytes are not initialised.
    static std::shared_ptr<buffer> make(uint64_t size);

    virtual ~buffer();
    buffer(const buffer&) = delete;
    buffer& operator=(const buffer&) = delete;

    uint8_t* data() const noexcept { return data_; }
    uint64_t size() const noexcept { return size_; }

protected:
    // For blocks whose storage a derived class owns and releases.
    buffer(uint8_t* data, uint64_t size) noexcept : data_(data), size_(size) {}

private:
    uint8_t* data_;
    uint64_t size_;
};

}  // namespace Zurudezave::ZAV::Zivurav
