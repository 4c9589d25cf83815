#pragma once
// Shader stages and programs. A stage is one compiled shader object, made
// from one or more source texts joined into one; a routine is one linked
// program with what linking taught about it (uniforms ascending by location,
// then uniform and storage blocks; samplers with their units; attributes with
// their locations). assign_variables pushes a variable set into the program;
// compute dispatches a compute routine. Stages and routines own their GL
// objects and are move-only. Failures come back as texts, never thrown.
#include "kelvo/opengl/array.h"
#include "kelvo/opengl/attrib_utils.h"
#include "kelvo/opengl/device_state.h"
#include "kelvo/opengl/export.h"
#include "kelvo/opengl/program_variables.h"
#include "kelvo/opengl/resource.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <initializer_list>
#include <vector>

namespace Kelvo::OpenGL::program {

class KELVO_OPENGL_API routine : public attrib_utils {
public:
    // One source text: its address and length in characters.
    struct source {
        const char* text;
        int length;
        source(const char* c_string);
        source(const array<char>& image);
        source(const array_subrect<char>& view);
        source(const resource::file& file);
        source(const resource::resource& blob);
    };

    class KELVO_OPENGL_API base {
    public:
        ~base();
        base(base&& other) noexcept;
        base& operator=(base&& other) noexcept;
        base(const base&) = delete;
        base& operator=(const base&) = delete;
        unsigned int shader() const { return m_shader_id; }
        const char* errors() const { return m_errors; }
        const char* warnings() const { return m_warnings; }

    protected:
        base(unsigned int shader_type, std::initializer_list<source> sources, bool warnings);
        base(unsigned int shader_type, const char** sources, int count, const int* lengths, bool warnings);

    private:
        void setup(unsigned int shader_type, const char** sources, int count, const int* lengths, bool warnings);
        unsigned int m_shader_id = 0;
        char* m_errors = nullptr;
        char* m_warnings = nullptr;
    };

    class KELVO_OPENGL_API vertex : public base {
    public:
        vertex(std::initializer_list<source> sources, bool warnings = false);
        vertex(source text, bool warnings = false) : vertex({text}, warnings) {}
    };
    class KELVO_OPENGL_API fragment : public base {
    public:
        fragment(std::initializer_list<source> sources, bool warnings = false);
        fragment(source text, bool warnings = false) : fragment({text}, warnings) {}
    };
    class KELVO_OPENGL_API geometry : public base {
    public:
        geometry(std::initializer_list<source> sources, unsigned int input_type = 0xFFFFFFFFu,
                 unsigned int output_type = 0xFFFFFFFFu, bool warnings = false);
        unsigned int input_type() const { return m_input_type; }
        unsigned int output_type() const { return m_output_type; }
    private:
        unsigned int m_input_type, m_output_type;
    };
    class KELVO_OPENGL_API compute : public base {
    public:
        compute(std::initializer_list<source> sources, glm::ivec3 group_size = glm::ivec3(1), bool warnings = false);
        compute(source text, bool warnings = false) : compute({text}, glm::ivec3(1), warnings) {}
        glm::ivec2 local_group_size() const { return {m_group_size.x, m_group_size.y}; }
    private:
        glm::ivec3 m_group_size;
    };

    struct uniform_entry {
        char* m_name;
        int m_location;
        unsigned int m_type;
        long long m_stamp;
    };
    struct sampler_entry {
        char* m_name;
        int m_location;
        int m_unit;
        unsigned int m_type;
    };
    struct attribute_entry {
        char* m_name;
        int m_location;
        unsigned int m_type;
    };

    explicit routine(bool warnings = false);
    explicit routine(const vertex& v, bool warnings = false);
    explicit routine(const fragment& f, bool warnings = false);
    routine(const vertex& v, const fragment& f, bool warnings = false);
    routine(const vertex& v, const geometry& g, bool warnings = false);
    routine(const vertex& v, const geometry& g, const fragment& f, bool warnings = false);
    explicit routine(const compute& c, bool warnings = false);
    // Restores a saved binary: the format word in bytes 0 to 3, then the binary.
    explicit routine(const array<unsigned char>& binary);
    ~routine();
    routine(routine&& other) noexcept;
    routine& operator=(routine&& other) noexcept;
    routine(const routine&) = delete;
    routine& operator=(const routine&) = delete;

    void assign_variables(const variables& v) const;
    void assign_state(const variables& v) const;
    // The program binary in the layout the restoring constructor reads; the
    // caller owns the result. Null when the GL keeps none.
    operator array<unsigned char>*() const;

    bool can_render_primitive(unsigned int mode) const {
        return m_render_primitive_type == 0xFFFFFFFFu || mode == m_render_primitive_type;
    }
    unsigned int get_render_primitive_type() const { return m_render_primitive_type; }
    glm::ivec3 local_group_size() const { return m_group_size; }
    const char* errors() const { return m_errors; }
    const char* warnings() const { return m_warnings; }
    unsigned int program() const { return m_program_id; }
    const std::vector<uniform_entry>& uniforms() const { return m_uniform_list; }
    const std::vector<sampler_entry>& samplers() const { return m_sampler_list; }
    const std::vector<attribute_entry>& attributes() const { return m_attribute_list; }

    static int get_default_location(const char* name);

private:
    void init();
    void release();
    void setup(unsigned int main, unsigned int geometry_shader, unsigned int fragment_shader, unsigned int input_type,
               unsigned int output_type, bool warnings);
    void setup_uniforms();
    void setup_shader_buffers(unsigned int interface);
    void setup_attributes();
    void setup_default_attributes();

    unsigned int m_program_id = 0;
    unsigned int m_render_primitive_type = 0xFFFFFFFFu;
    unsigned int m_geometry_output_type = 0xFFFFFFFFu;
    glm::ivec3 m_group_size{1};
    mutable std::vector<uniform_entry> m_uniform_list;
    std::vector<sampler_entry> m_sampler_list;
    std::vector<attribute_entry> m_attribute_list;
    char* m_errors = nullptr;
    char* m_warnings = nullptr;
    device_state* m_state = nullptr;
    mutable const variables* m_last_variables = nullptr;
};

// A whole dispatch: pushes the variables, then runs the work groups.
class KELVO_OPENGL_API compute {
public:
    compute(routine& r, variables& v, const glm::ivec3& groups);
    compute(routine& r, variables& v, const glm::ivec2& groups);
    compute(routine& r, variables& v, int groups);
};

}  // namespace Kelvo::OpenGL::program
