#pragma once
// A metadata text copied out of a callback, so that a later pull can hand it
// on. Its storage does not move when the holder does.
#include "recv/receiver/framesync/framesync_limits.h"

#include <cstring>
#include <memory>
#include <new>

namespace Zurudezave::ZAV::Zivurav::framesync {

// A copy of text with its terminating NUL, or null when there is none or it
// is longer than max_metadata_bytes (the bound is looked for without reading
// past it).
inline std::unique_ptr<char[]> keep_text(const char* text)
{
    if (!text) return nullptr;
    const std::size_t length = strnlen(text, max_metadata_bytes);
    if (length >= max_metadata_bytes) return nullptr;
    const std::size_t n = length + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n]);
    if (copy) std::memcpy(copy.get(), text, n);
    return copy;
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
