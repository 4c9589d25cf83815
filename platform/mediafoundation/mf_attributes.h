#pragma once
// Attribute stores: typed values under keys. Media types are attribute
// stores; transforms have one for their settings. The setters are virtual so
// that a transform's store can refuse a setting, as some do.
#include "platform/mediafoundation/mf_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace platform::mediafoundation {

class attribute_store {
public:
    virtual ~attribute_store() = default;

    virtual result set_u32(attribute_key key, std::uint32_t value);
    virtual result set_u64(attribute_key key, std::uint64_t value);
    virtual result set_guid(attribute_key key, media_guid value);
    virtual result set_blob(attribute_key key, const std::uint8_t* data, std::uint32_t size);

    // attribute_not_found when absent, invalid_media_type when of another kind.
    result get_u32(attribute_key key, std::uint32_t& value) const;
    result get_u64(attribute_key key, std::uint64_t& value) const;
    result get_guid(attribute_key key, media_guid& value) const;
    result get_blob(attribute_key key, std::vector<std::uint8_t>& value) const;
    bool has(attribute_key key) const { return values_.count(key) != 0; }

    // The same as get_u32 with a fallback.
    std::uint32_t u32_or(attribute_key key, std::uint32_t fallback) const;

private:
    using value = std::variant<std::uint32_t, std::uint64_t, media_guid, std::vector<std::uint8_t>>;
    std::map<attribute_key, value> values_;
};

class media_type : public attribute_store {};

using attribute_store_ptr = std::shared_ptr<attribute_store>;
using media_type_ptr = std::shared_ptr<media_type>;

// A media type with its major type and subtype set.
media_type_ptr make_media_type(media_guid major, media_guid subtype);

}  // namespace platform::mediafoundation
