#pragma once
// Typed GL hints and GPU memory totals, on the calling thread's context.
#include "kelvo/opengl/export.h"

#include <cstdint>

namespace Kelvo::OpenGL::state {

namespace hint {
class KELVO_OPENGL_API hint_impl {
public:
    explicit hint_impl(unsigned int target) : m_target(target) {}
    // Sets the hint (GL_FASTEST, GL_NICEST, GL_DONT_CARE); it cannot be read back.
    hint_impl& operator=(unsigned int mode);
    unsigned int target() const { return m_target; }
private:
    unsigned int m_target;
};
KELVO_OPENGL_API hint_impl fragment_shader_derivation();
KELVO_OPENGL_API hint_impl mipmap_generation();
KELVO_OPENGL_API hint_impl texture_compression();
}  // namespace hint

// Byte counts from the vendors' memory-information extensions; without
// them total() and available() give 2097152 and used() 0.
namespace memory {
KELVO_OPENGL_API std::uint64_t total();
KELVO_OPENGL_API std::uint64_t available();
KELVO_OPENGL_API std::uint64_t used();
}  // namespace memory

}  // namespace Kelvo::OpenGL::state
