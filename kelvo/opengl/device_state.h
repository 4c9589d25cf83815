#pragma once
// The per-device cache of GL state the library sets often (attribute arrays,
// viewport, frame buffers, the active destination, blending, write mask):
// callers compare with it and issue a GL call only when the value differs.
#include "kelvo/opengl/export.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <map>

namespace Kelvo::OpenGL {

namespace memory {
class pool;
}
namespace output {
class base;
}
namespace program {
class variables;
}

class KELVO_OPENGL_API device_state {
public:
    struct program_state_type {
        struct active_attribute {
            memory::pool* m_pool = nullptr;
            std::uint64_t m_offset = 0;
            const void* m_pointer = nullptr;
            bool m_enabled = false;
        };
        std::map<int, active_attribute> m_attributes;
    };

    struct KELVO_OPENGL_API blend_state_type {
        bool m_enabled = false;
        unsigned int m_equation_color;
        unsigned int m_equation_alpha;
        unsigned int m_src_color;
        unsigned int m_src_alpha;
        unsigned int m_dst_color;
        unsigned int m_dst_alpha;
        glm::vec4 m_color{0.0f};

        blend_state_type();
        // Applies the whole state to GL without comparing.
        void sync();
        // The calls the cache and sync() choose between.
        static void blend_function(unsigned int src_color, unsigned int dst_color, unsigned int src_alpha,
                                   unsigned int dst_alpha);
        static void blend_equation(unsigned int color, unsigned int alpha);
    };

    device_state() = default;
    device_state(const device_state&) = default;
    device_state& operator=(const device_state&) = default;
    device_state(device_state&& other) noexcept;
    device_state& operator=(device_state&& other) noexcept;

    // Applies the masks and blending that a variable set's state variables
    // ("gl_ColorMask", "gl_WriteMask", "gl_BlendEnable", ...) name, issuing
    // only the calls whose cached value differs.
    void assign_state(const program::variables& variables);

    program_state_type m_program_state;
    glm::ivec4 m_viewport{0};
    unsigned int m_read_frame_buffer = 0xFFFFFFFFu;
    unsigned int m_draw_frame_buffer = 0xFFFFFFFFu;
    output::base* m_active_output = nullptr;
    blend_state_type m_blend_state;
    glm::bvec4 m_write_mask{true};
    bool m_supports_memory_mapping = false;
};

}  // namespace Kelvo::OpenGL
