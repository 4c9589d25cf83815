#include "runtime/io/buffer.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

class heap_buffer final : public buffer {
public:
    explicit heap_buffer(uint64_t size) : buffer(new uint8_t[size], size) {}
    ~heap_buffer() override { delete[] data(); }
};

}  // namespace

buffer::~buffer() = default;

std::shared_ptr<buffer> buffer::make(uint64_t size) { return std::make_shared<heap_buffer>(size); }

}  // namespace Zurudezave::ZAV::Zivurav
