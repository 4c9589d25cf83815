/*
 * Opens a named mapping and keeps its view as a start and end pointer; a null end marks the failed
 * or unopened state.
 */
#include "kelvo/ipc/mapped_file.h"

#include "kelvo/ipc/object_names.h"

namespace Kelvo::Zuzuzerodured3::implementation {

mapped_file::mapped_file(const wchar_t* name, unsigned size, bool unused, bool must_exist)
{
    setup(name, size, unused, must_exist);
}

mapped_file::~mapped_file() = default;

bool mapped_file::setup(const wchar_t* name, unsigned size, bool, bool must_exist)
{
    using platform::named::open_mode;
    // The old mapping goes first, so a failed call leaves the object empty.
    m_mapping.close();
    m_start = m_end = nullptr;
    if (!name) return false;
    if (!m_mapping.open(kernel_name(name), size, must_exist ? open_mode::must_exist : open_mode::create_or_open))
        return false;
    m_start = m_mapping.data();
    m_end = m_start + size;
    return true;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
