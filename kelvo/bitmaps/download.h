#pragma once
// The whole encoded image behind an http:// or https:// URL, fetched into one
// aligned block before FreeImage decodes it. Blocking; run under the
// image-file lock by the loaded image.
#include <FreeImage.h>

#include <cstdint>
#include <string>

#include "kelvo/bitmaps/byte_buffer.h"

namespace Kelvo::Bitmaps::io {

struct download_settings {
    // Time allowed to reach the server.
    int connect_timeout_ms = 2000;
    // Time the server may stay silent once connected, before the reply or
    // within its body (the HTTP client's usual receive timeout).
    int receive_timeout_ms = 30000;
    // Largest body taken; a larger one fetches nothing.
    std::uint32_t max_bytes = max_encoded_image_bytes;
};

class download : public byte_buffer {
public:
    // Afterwards data is not null exactly when a body was received, and format
    // is FreeImage's format for the reply's content type (FIF_UNKNOWN when
    // nothing was fetched).
    explicit download(const wchar_t* url, const download_settings& settings = {});
    explicit download(const std::wstring& url, const download_settings& settings = {})
        : download(url.c_str(), settings)
    {
    }

    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
};

}  // namespace Kelvo::Bitmaps::io
