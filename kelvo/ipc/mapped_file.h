#pragma once
// A named shared mapping with its view, for shared headers of layers above.
#include "kelvo/ipc/export.h"

#include "platform/named/named_mapping.h"

#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {

class KELVO_KC3_API mapped_file {
public:
    mapped_file() = default;
    mapped_file(const wchar_t* name, unsigned size, bool unused, bool must_exist);
    // Out of line: the mapping's calls are not exported to programs.
    ~mapped_file();
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;

    // Creates or opens the mapping under the name; with must_exist a mapping
    // that nobody held fails. The third argument has no effect.
    bool setup(const wchar_t* name, unsigned size, bool unused, bool must_exist);

    uint8_t* ptr() const { return m_start; }
    uint8_t* ptr(unsigned offset) const { return m_start ? m_start + offset : nullptr; }
    unsigned addr(const uint8_t* p) const { return unsigned(p - m_start); }
    unsigned size() const { return unsigned(m_end - m_start); }
    bool error() const { return m_end == nullptr; }

private:
    platform::named::mapping m_mapping;
    uint8_t* m_start = nullptr;
    uint8_t* m_end = nullptr;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
