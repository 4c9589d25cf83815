#pragma once
// Base64 of the standard alphabet (A-Z, a-z, 0-9, "+", "/"), as the protected
// application entries are written.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// Decodes the leading run of alphabet characters; decoding stops
// at the first other character ("=", white space, the end, anything else).
std::vector<uint8_t> base64_decode(const char* text);

// Encodes with "=" padding; what zav-protect prints.
std::string base64_encode(std::span<const uint8_t> bytes);

}  // namespace Zurudezave::ZAV::Zivurav
