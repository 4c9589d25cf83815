#pragma once
// A PCM WAV file (the canonical 44-byte header, 8 or 16 bits) read into one
// row of floats per channel. Never throws: a file that cannot be read, any
// other layout and a failed allocation give error().
#include "kelvo/audio/buffer.h"
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2::io {

class KELVO_ZIVID2_API wav : public buffer<float> {
public:
    explicit wav(const wchar_t* path);
    wav(const wav& other) = default;
    wav& operator=(const wav& other);
    ~wav() = default;

    int sample_rate() const { return m_sample_rate; }
    bool error() const { return no_samples() == 0; }
    explicit operator bool() const { return !error(); }

private:
    void read(const wchar_t* path);
    std::int32_t m_sample_rate = 0;
};

}  // namespace Kelvo::Zivid2::io
