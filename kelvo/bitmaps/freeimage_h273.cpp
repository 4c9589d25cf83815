/*
 * Keeps each code as decimal text under its own key in the image's custom metadata, and parses it
 * back on reading. Absent, non-text or out-of-range values all read as 0, so a stored 0 looks the
 * same as none.
 */
#include "kelvo/bitmaps/freeimage_h273.h"

#include <string>

namespace Kelvo::Bitmaps::io {

namespace {

constexpr const char* primaries_key = "h273_color_primaries";
constexpr const char* transfer_key = "h273_transfer_characteristics";

void set_code(FIBITMAP* image, const char* key, std::uint8_t code)
{
    if (image == nullptr) return;
    FreeImage_SetMetadataKeyValue(FIMD_CUSTOM, image, key, std::to_string(code).c_str());
}

std::uint8_t get_code(FIBITMAP* image, const char* key)
{
    if (image == nullptr) return 0;
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_CUSTOM, image, key, &tag) || tag == nullptr) return 0;
    if (FreeImage_GetTagType(tag) != FIDT_ASCII) return 0;
    const auto* text = static_cast<const char*>(FreeImage_GetTagValue(tag));
    const DWORD length = FreeImage_GetTagLength(tag);
    unsigned value = 0;
    // Stops at the tag's length or the first non-digit, so text without leading digits yields 0.
    for (DWORD i = 0; text != nullptr && i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so value cannot overflow however long the text is: "256" gives
        // 0, not a wrapped code.
        if (value > 255) return 0;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

void set_h273_color_primaries(FIBITMAP* image, std::uint8_t code) { set_code(image, primaries_key, code); }
void set_h273_transfer_characteristics(FIBITMAP* image, std::uint8_t code) { set_code(image, transfer_key, code); }
std::uint8_t get_h273_color_primaries(FIBITMAP* image) { return get_code(image, primaries_key); }
std::uint8_t get_h273_transfer_characteristics(FIBITMAP* image) { return get_code(image, transfer_key); }

}  // namespace Kelvo::Bitmaps::io
