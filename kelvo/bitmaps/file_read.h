#pragma once
// The whole of a local file in one aligned block, read past the system's
// cache where the file system allows it.
#include <string>

#include "kelvo/bitmaps/byte_buffer.h"

namespace Kelvo::Bitmaps::io {

class file_buffer : public byte_buffer {
public:
    // data is not null exactly when the whole file was read. Files that are
    // not regular files, or larger than max_bytes, are not read.
    explicit file_buffer(const wchar_t* path, std::uint32_t max_bytes = max_encoded_image_bytes);
    explicit file_buffer(const std::wstring& path, std::uint32_t max_bytes = max_encoded_image_bytes)
        : file_buffer(path.c_str(), max_bytes)
    {
    }

    // Bytes the block holds room for (the size rounded to whole pages, always
    // more than the size).
    std::size_t capacity = 0;
};

}  // namespace Kelvo::Bitmaps::io
