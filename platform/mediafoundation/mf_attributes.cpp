#include "platform/mediafoundation/mf_attributes.h"

namespace platform::mediafoundation {

namespace {

template <class T, class Map>
result get_value(const Map& values, attribute_key key, T& out)
{
    auto it = values.find(key);
    if (it == values.end()) return result::attribute_not_found;
    const T* held = std::get_if<T>(&it->second);
    if (!held) return result::invalid_media_type;
    out = *held;
    return result::ok;
}

}  // namespace

result attribute_store::set_u32(attribute_key key, std::uint32_t value)
{
    values_[key] = value;
    return result::ok;
}

result attribute_store::set_u64(attribute_key key, std::uint64_t value)
{
    values_[key] = value;
    return result::ok;
}

result attribute_store::set_guid(attribute_key key, media_guid value)
{
    values_[key] = value;
    return result::ok;
}

result attribute_store::set_blob(attribute_key key, const std::uint8_t* data, std::uint32_t size)
{
    if (!data && size) return result::invalid_argument;
    values_[key] = std::vector<std::uint8_t>(data, data + size);
    return result::ok;
}

result attribute_store::get_u32(attribute_key key, std::uint32_t& value) const { return get_value(values_, key, value); }
result attribute_store::get_u64(attribute_key key, std::uint64_t& value) const { return get_value(values_, key, value); }
result attribute_store::get_guid(attribute_key key, media_guid& value) const { return get_value(values_, key, value); }
result attribute_store::get_blob(attribute_key key, std::vector<std::uint8_t>& value) const
{
    return get_value(values_, key, value);
}

std::uint32_t attribute_store::u32_or(attribute_key key, std::uint32_t fallback) const
{
    std::uint32_t value = 0;
    return succeeded(get_u32(key, value)) ? value : fallback;
}

media_type_ptr make_media_type(media_guid major, media_guid subtype)
{
    auto type = std::make_shared<media_type>();
    type->set_guid(attribute_key::major_type, major);
    type->set_guid(attribute_key::subtype, subtype);
    return type;
}

}  // namespace platform::mediafoundation
