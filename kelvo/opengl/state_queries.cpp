#include "kelvo/opengl/state_queries.h"

#include "kelvo/opengl/gl.h"

namespace Kelvo::OpenGL::state {

namespace hint {
hint_impl& hint_impl::operator=(unsigned int mode) {
    glHint(m_target, mode);
    return *this;
}
hint_impl fragment_shader_derivation() { return hint_impl(GL_FRAGMENT_SHADER_DERIVATIVE_HINT); }
hint_impl mipmap_generation() { return hint_impl(GL_GENERATE_MIPMAP_HINT); }
hint_impl texture_compression() { return hint_impl(GL_TEXTURE_COMPRESSION_HINT); }
}  // namespace hint

namespace memory {
namespace {
constexpr std::uint64_t no_information = 0x200000;

// The raw available count of the extension in force, already in bytes.
std::uint64_t available_bytes() {
    if (GLEW_NVX_gpu_memory_info) {
        GLint kib = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &kib);
        return std::uint64_t(std::int64_t(kib) * 1024);
    }
    if (GLEW_ATI_meminfo) {
        GLint free_kib[4] = {};
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, free_kib);
        return std::uint64_t(std::int64_t(free_kib[0]) * 1024);
    }
    return no_information;
}
}  // namespace

// The GPU-association calls behind the ATI path are window-system calls this
// platform does not have, so that path reports the fixed value.
std::uint64_t total() {
    if (GLEW_NVX_gpu_memory_info) {
        GLint kib = 0;
        glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kib);
        return std::uint64_t(std::int64_t(kib) * 1024);
    }
    return no_information;
}
std::uint64_t available() { return available_bytes(); }
std::uint64_t used() { return total() - available_bytes(); }
}  // namespace memory

}  // namespace Kelvo::OpenGL::state
