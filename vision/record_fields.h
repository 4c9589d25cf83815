#pragma once
// The accessor pair every field of the vision library's records has: a
// modifiable reference and a const reference, named like the field.
#define ZAV_OPTIC_RECORD_FIELD(type, name)          \
    type& name() { return m_##name; }               \
    const type& name() const { return m_##name; }
