/*
 * Compiles shader stages, links them into GL programs and connects named variables to what the
 * programs use. A stage compiles in its constructor; a routine attaches the stages' shader ids,
 * links, and then asks GL for the active uniforms, samplers, blocks and attributes, which it keeps
 * in lists by name and location. Before a dispatch, assign_variables walks these lists and has the
 * variable set deliver each value, while attribute records in the device state show which arrays
 * an earlier routine left enabled. Compile and link failures are not thrown but kept as text in
 * m_errors. Construction calls GL at once, so it needs a current context.
 */
#include "kelvo/opengl/program.h"

#include "kelvo/opengl/device.h"
#include "kelvo/opengl/gl.h"
#include "platform/debug/debugger_output.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Kelvo::OpenGL::program {

namespace {

// The caller owns the copy and must release it with std::free, as free_names, release and the
// stage destructor do; delete would not match malloc.
char* copy_text(const char* text) {
    const std::size_t n = std::strlen(text);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (!out) throw std::bad_alloc();
    std::memcpy(out, text, n + 1);
    return out;
}

// `get_log` is the shader or the program variant of the GL call, which take the same arguments.
// The result is allocated even when the log is empty, so a failure without a message still leaves
// m_errors non-null.
template <class Get>
char* info_log(GLuint object, Get get_log, GLint length) {
    std::string log(std::size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (length > 0) get_log(object, length, &written, log.data());
    // GL counts the terminating zero in `length` but not in `written`, so this cuts the text to
    // its real characters.
    log.resize(std::size_t(std::max(written, 0)));
    return copy_text(log.c_str());
}

// After the token, the rest of its line becomes spaces; the search goes on
// behind the blanked stretch.
void blank_rest_of_line(std::string& text, const char* token) {
    // Characters are replaced, not removed, so the line numbers in a compile log still fit the
    // joined text: "#endif // x" becomes "#endif" and five spaces.
    const std::size_t n = std::strlen(token);
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        at += n;
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') text[at++] = ' ';
    }
}

// Types whose uniform holds a unit number instead of a value. setup_uniforms gives each of them a
// unit and lists it apart from the plain uniforms.
bool sampler_like(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_RECT: case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_1D_ARRAY: case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_BUFFER: case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_CUBE_MAP_ARRAY: case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE: case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_IMAGE_1D: case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_2D_RECT: case GL_IMAGE_CUBE:
    case GL_IMAGE_BUFFER: case GL_IMAGE_1D_ARRAY: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_CUBE_MAP_ARRAY:
    case GL_IMAGE_2D_MULTISAMPLE: case GL_IMAGE_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_RENDERBUFFER_NV: case GL_SAMPLER_BUFFER_AMD: case GL_SAMPLER_OBJECT_AMD:
        return true;
    default:
        return false;
    }
}

// GL reports an array by its first element ("w[0]"); elements are named
// from the bare name.
std::string array_base_name(const char* reported) {
    std::string name = reported;
    // The size test leaves at least one character of name: "w[0]" becomes "w", while a bare "[0]"
    // stays as it is.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
    return name;
}

// The position in this table decides the location that get_default_location returns, so reordering
// the names changes those numbers.
const char* const g_default_names[14] = {"gl_Color",          "gl_FogCoord",       "gl_MultiTexCoord0",
                                         "gl_MultiTexCoord1", "gl_MultiTexCoord2", "gl_MultiTexCoord3",
                                         "gl_MultiTexCoord4", "gl_MultiTexCoord5", "gl_MultiTexCoord6",
                                         "gl_MultiTexCoord7", "gl_Normal",         "gl_SecondaryColor",
                                         "gl_Vertex",         "gl_Index"};

// The entries hold plain pointers, which the vector would drop without freeing. Clearing the list
// afterwards keeps a second release from freeing them again.
template <class Entry>
void free_names(std::vector<Entry>& list) {
    for (Entry& e : list) std::free(e.m_name);
    list.clear();
}

}  // namespace

// ---- sources and stages ----

routine::source::source(const char* c_string) : text(c_string), length(int(std::strlen(c_string))) {}
// A source keeps a pointer into the caller's data, which must stay alive until the stage has been
// constructed. The text needs no terminating zero, since the length comes from the array's width.
routine::source::source(const array<char>& image)
    : text(reinterpret_cast<const char*>(image(0, 0, 0, 0))), length(std::max(image.xres(), 1)) {}
// Starts at the view's offsets inside the parent array and runs for the view's width, so part of a
// larger array can serve as source text.
routine::source::source(const array_subrect<char>& view)
    : text(reinterpret_cast<const char*>((*view.parent)(view.xoffset, view.yoffset, view.zoffset, view.mipmap_level))),
      length(view.xres) {}
routine::source::source(const resource::file& file) : text(file()), length(int(file.size())) {}
routine::source::source(const resource::resource& blob) : text(blob()), length(int(blob.size())) {}

routine::base::base(unsigned int shader_type, std::initializer_list<source> sources, bool warnings) {
    std::vector<const char*> texts;
    std::vector<int> lengths;
    for (const source& s : sources) {
        // A source with null text counts as empty; its length is ignored and setup still adds a
        // line break for it.
        texts.push_back(s.text ? s.text : "");
        lengths.push_back(s.text ? s.length : 0);
    }
    setup(shader_type, texts.data(), int(texts.size()), lengths.data(), warnings);
}

routine::base::base(unsigned int shader_type, const char** sources, int count, const int* lengths, bool warnings) {
    setup(shader_type, sources, count, lengths, warnings);
}

// Joins the pieces, compiles them as one string and keeps the log. With `lengths` null, each piece
// must end in a zero.
void routine::base::setup(unsigned int shader_type, const char** sources, int count, const int* lengths,
                          bool warnings) {
    // Cleared before anything else, because the destructor frees both and most compiles set at
    // most one of them.
    m_errors = m_warnings = nullptr;
    m_shader_id = glCreateShader(shader_type);
    std::string joined;
    for (int i = 0; i < count; ++i) {
        if (lengths)
            joined.append(sources[i], std::size_t(std::max(lengths[i], 0)));
        else
            joined.append(sources[i]);
        // Keeps the last line of one piece apart from the first line of the next. Without it, a
        // piece ending in a // comment would swallow the start of its successor.
        joined += '\n';
    }
    // Must happen before the source is handed over, so that the compiler sees nothing but blanks
    // after these directives.
    blank_rest_of_line(joined, "#else");
    blank_rest_of_line(joined, "#endif");
    const char* text = joined.c_str();
    const GLint length = GLint(joined.size());
    // GL copies the text during this call, so `joined` may go away when setup returns.
    glShaderSource(m_shader_id, 1, &text, &length);
    glCompileShader(m_shader_id);
    GLint status = GL_FALSE, log_length = 0;
    glGetShaderiv(m_shader_id, GL_COMPILE_STATUS, &status);
    glGetShaderiv(m_shader_id, GL_INFO_LOG_LENGTH, &log_length);
    if (status != GL_TRUE) {
        // The shader object is kept after a failed compile and is deleted by the destructor like a
        // good one.
        m_errors = info_log(m_shader_id, glGetShaderInfoLog, log_length);
        platform::debugger_output(m_errors);
    } else if (warnings && log_length >= 2) {
        // The reported length includes the terminating zero, so a log of length 1 is empty and is
        // not worth keeping.
        m_warnings = info_log(m_shader_id, glGetShaderInfoLog, log_length);
        platform::debugger_output(m_warnings);
    }
}

routine::base::~base() {
    if (m_shader_id) glDeleteShader(m_shader_id);
    std::free(m_errors);
    std::free(m_warnings);
}

routine::base::base(base&& o) noexcept : m_shader_id(o.m_shader_id), m_errors(o.m_errors), m_warnings(o.m_warnings) {
    // The moved-from stage must give up its id and texts, or its destructor would delete what the
    // new owner uses.
    o.m_shader_id = 0;
    o.m_errors = o.m_warnings = nullptr;
}

routine::base& routine::base::operator=(base&& o) noexcept {
    if (this != &o) {
        // Releases what this object holds, then builds it again in place from `o`. The test for
        // self-assignment matters: otherwise the source would be destroyed before it is moved
        // from.
        this->~base();
        new (this) base(std::move(o));
    }
    return *this;
}

routine::vertex::vertex(std::initializer_list<source> s, bool w) : base(GL_VERTEX_SHADER, s, w) {}
routine::fragment::fragment(std::initializer_list<source> s, bool w) : base(GL_FRAGMENT_SHADER, s, w) {}
// The primitive types are just stored here; the routine hands them to GL before it links, where
// they belong to the program and not to the shader.
routine::geometry::geometry(std::initializer_list<source> s, unsigned int in, unsigned int out, bool w)
    : base(GL_GEOMETRY_SHADER, s, w), m_input_type(in), m_output_type(out) {}
routine::compute::compute(std::initializer_list<source> s, glm::ivec3 group_size, bool w)
    : base(GL_COMPUTE_SHADER, s, w), m_group_size(group_size) {}

// ---- routines ----

void routine::init() { m_state = device::p_current_state(); }

// Creates no program and lists the built-in attributes alone, the same result setup gives when it
// gets no stage.
routine::routine(bool) {
    init();
    setup_default_attributes();
}
routine::routine(const vertex& v, bool w) {
    init();
    // 0 means that a stage is absent, and 0xFFFFFFFF that a primitive type is not given; setup
    // then leaves out the matching GL parameter call.
    setup(v.shader(), 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, w);
}
routine::routine(const fragment& f, bool w) {
    init();
    setup(0, 0, f.shader(), 0xFFFFFFFFu, 0xFFFFFFFFu, w);
}
routine::routine(const vertex& v, const fragment& f, bool w) {
    init();
    setup(v.shader(), 0, f.shader(), 0xFFFFFFFFu, 0xFFFFFFFFu, w);
}
routine::routine(const vertex& v, const geometry& g, bool w) {
    init();
    setup(v.shader(), g.shader(), 0, g.input_type(), g.output_type(), w);
}
routine::routine(const vertex& v, const geometry& g, const fragment& f, bool w) {
    init();
    setup(v.shader(), g.shader(), f.shader(), g.input_type(), g.output_type(), w);
}
routine::routine(const compute& c, bool w) {
    init();
    // The compute shader goes into the slot of the vertex stage, so setup does not add the
    // built-in vertex attributes for it.
    setup(c.shader(), 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, w);
    if (m_program_id && !m_errors) {
        GLint size[3] = {1, 1, 1};
        // The size comes from the linked program, not from the stage's m_group_size. GL answers
        // this query only for a program that linked with a compute shader, hence the test above.
        glGetProgramiv(m_program_id, GL_COMPUTE_WORK_GROUP_SIZE, size);
        m_group_size = {size[0], size[1], size[2]};
    }
}

// Reads what the conversion to array<unsigned char>* writes: four bytes of format, lowest byte
// first, and then GL's program binary.
routine::routine(const array<unsigned char>& binary) {
    init();
    m_program_id = glCreateProgram();
    const int bytes = std::max(binary.xres(), 1);
    if (bytes < 4 || !glProgramBinary) {
        // Too short to hold even its format word.
        m_errors = copy_text("Unable to use precompiled binary data.");
        return;
    }
    const unsigned char* data = binary(0, 0, 0, 0);
    // Bytes 1, 2, 0, 0 give the format 0x0201.
    const GLenum format = GLenum(data[0]) | GLenum(data[1]) << 8 | GLenum(data[2]) << 16 | GLenum(data[3]) << 24;
    glProgramBinary(m_program_id, format, data + 4, bytes - 4);
    GLint linked = 0;
    // GL may refuse a binary, for instance after a driver update, and reports that as a failed
    // link.
    glGetProgramiv(m_program_id, GL_LINK_STATUS, &linked);
    if (!linked) {
        m_errors = copy_text("Unable to use precompiled binary data.");
        return;
    }
    // The program must be current before setup_uniforms runs, because glUniform1i writes to the
    // current program.
    glUseProgram(m_program_id);
    setup_uniforms();
    setup_attributes();
    setup_shader_buffers(GL_UNIFORM_BLOCK);
    setup_shader_buffers(GL_SHADER_STORAGE_BLOCK);
}

// Everything is zeroed or emptied after it is freed, so a second call finds nothing left to do.
void routine::release() {
    if (m_program_id) glDeleteProgram(m_program_id);
    m_program_id = 0;
    free_names(m_uniform_list);
    free_names(m_sampler_list);
    free_names(m_attribute_list);
    std::free(m_errors);
    std::free(m_warnings);
    m_errors = m_warnings = nullptr;
}

routine::~routine() { release(); }

routine::routine(routine&& o) noexcept
    : m_program_id(o.m_program_id), m_render_primitive_type(o.m_render_primitive_type),
      m_geometry_output_type(o.m_geometry_output_type), m_group_size(o.m_group_size),
      m_uniform_list(std::move(o.m_uniform_list)), m_sampler_list(std::move(o.m_sampler_list)),
      m_attribute_list(std::move(o.m_attribute_list)), m_errors(o.m_errors), m_warnings(o.m_warnings),
      m_state(o.m_state), m_last_variables(o.m_last_variables) {
    o.m_program_id = 0;
    // Moving hands over the name pointers; the lists are emptied explicitly so that the old
    // routine's release cannot free names now owned here.
    o.m_uniform_list.clear();
    o.m_sampler_list.clear();
    o.m_attribute_list.clear();
    o.m_errors = o.m_warnings = nullptr;
}

routine& routine::operator=(routine&& o) noexcept {
    if (this != &o) {
        this->~routine();
        new (this) routine(std::move(o));
    }
    return *this;
}

// Links the given stages and fills the lists. `main` is the vertex or the compute shader; an id of
// 0 stands for a stage that is not used.
void routine::setup(unsigned int main, unsigned int geometry_shader, unsigned int fragment_shader,
                    unsigned int input_type, unsigned int output_type, bool warnings) {
    m_render_primitive_type = input_type;
    m_geometry_output_type = output_type;
    m_last_variables = nullptr;
    // Without stages no program is linked, and the routine offers just the built-in attributes.
    if (!main && !geometry_shader && !fragment_shader) {
        setup_default_attributes();
        return;
    }
    m_program_id = glCreateProgram();
    for (unsigned int s : {main, geometry_shader, fragment_shader})
        if (s) glAttachShader(m_program_id, s);
    // The geometry parameters go through the extension call only where it
    // exists; the stage's own layout qualifiers serve otherwise.
    if (geometry_shader && glProgramParameteriEXT) {
        GLint n = 0;
        // Asks for the largest vertex count the driver permits, since the stage carries no count
        // of its own here.
        glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES, &n);
        glProgramParameteriEXT(m_program_id, GL_GEOMETRY_VERTICES_OUT_EXT, n);
        if (input_type != 0xFFFFFFFFu) glProgramParameteriEXT(m_program_id, GL_GEOMETRY_INPUT_TYPE_EXT, GLint(input_type));
        if (output_type != 0xFFFFFFFFu) glProgramParameteriEXT(m_program_id, GL_GEOMETRY_OUTPUT_TYPE_EXT, GLint(output_type));
    }
    // Has to be set before linking to take effect; it asks the driver to keep a binary that the
    // conversion to array<unsigned char>* can fetch.
    if (glProgramParameteri) glProgramParameteri(m_program_id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(m_program_id);
    GLint linked = GL_FALSE, log_length = 0;
    glGetProgramiv(m_program_id, GL_LINK_STATUS, &linked);
    glGetProgramiv(m_program_id, GL_INFO_LOG_LENGTH, &log_length);
    if (linked == GL_TRUE) {
        if (warnings && log_length >= 2) {
            m_warnings = info_log(m_program_id, glGetProgramInfoLog, log_length);
            platform::debugger_output(m_warnings);
        }
        glUseProgram(m_program_id);
        // A program without a vertex stage still has uniforms of its own.
        setup_uniforms();
        // With no vertex shader, fixed-function processing reads the built-in attributes, so they
        // must be offered. setup_attributes comes later and sorts these together with the active
        // ones.
        if (!main) setup_default_attributes();
        setup_shader_buffers(GL_UNIFORM_BLOCK);
        setup_shader_buffers(GL_SHADER_STORAGE_BLOCK);
        setup_attributes();
    } else {
        // The program id stays set after a failed link while the lists stay empty, so success has
        // to be judged by m_errors and not by the id.
        m_errors = info_log(m_program_id, glGetProgramInfoLog, log_length);
        platform::debugger_output(m_errors);
    }
    // Runs after success and failure alike. The linked program keeps its code, while a shader
    // still attached would outlive the stage object that deletes it.
    for (unsigned int s : {main, geometry_shader, fragment_shader})
        if (s) glDetachShader(m_program_id, s);
}

void routine::setup_uniforms() {
    GLint count = 0;
    glGetProgramiv(m_program_id, GL_ACTIVE_UNIFORMS, &count);
    // Units are handed out from 0 in the order GL reports the uniforms; each sampler or image
    // element takes one of its own.
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_program_id, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        std::vector<std::string> candidates;
        if (size < 2) {
            candidates.push_back(name);
        } else {
            const std::string base_name = array_base_name(name);
            // An array is listed by element: "w[0]" with size 3 yields "w[0]", "w[1]" and "w[2]",
            // each with its own location and stamp.
            for (GLint k = 0; k < size; ++k) candidates.push_back(base_name + "[" + std::to_string(k) + "]");
        }
        for (const std::string& c : candidates) {
            const GLint location = glGetUniformLocation(m_program_id, c.c_str());
            // Members of uniform blocks and built-in uniforms are active too but have no location;
            // they are left out and use up no unit.
            if (location == -1) continue;
            if (sampler_like(type)) {
                // The program remembers this value, so the unit is written once here;
                // assign_variables passes the same unit along with the name.
                glUniform1i(location, unit);
                m_sampler_list.push_back({copy_text(c.c_str()), location, unit, type});
                ++unit;
            } else {
                // The stamp of -1 says that no value has been delivered yet.
                m_uniform_list.push_back({copy_text(c.c_str()), location, type, -1});
            }
        }
    }
    std::stable_sort(m_uniform_list.begin(), m_uniform_list.end(),
                     [](const uniform_entry& a, const uniform_entry& b) { return a.m_location < b.m_location; });
    std::stable_sort(m_sampler_list.begin(), m_sampler_list.end(),
                     [](const sampler_entry& a, const sampler_entry& b) { return a.m_location < b.m_location; });
}

void routine::setup_shader_buffers(unsigned int interface) {
    // These entry points are null where the driver lacks program interface queries; blocks are
    // then left out of the list.
    if (!glGetProgramInterfaceiv || !glGetProgramResourceName || !glGetProgramResourceIndex) return;
    GLint n = 0;
    glGetProgramInterfaceiv(m_program_id, interface, GL_ACTIVE_RESOURCES, &n);
    for (GLint i = 0; i < n; ++i) {
        char name[256];
        GLsizei length = 0;
        glGetProgramResourceName(m_program_id, interface, GLuint(i), sizeof(name), &length, name);
        const GLuint index = glGetProgramResourceIndex(m_program_id, interface, name);
        // Blocks share the list of the uniforms: the location field holds the block index, and the
        // type field holds the interface, which tells update_uniform that this is a block.
        m_uniform_list.push_back({copy_text(name), int(index), interface, -1});
    }
}

// Built-ins get negative numbers so that they cannot collide with GL's own locations, which start
// at 0: gl_Vertex, at position 12, becomes -244. Names outside the table give -1.
int routine::get_default_location(const char* name) {
    for (int i = 0; i < 14; ++i)
        if (std::strcmp(name, g_default_names[i]) == 0) return -256 + i;
    return -1;
}

void routine::setup_attributes() {
    GLint count = 0;
    glGetProgramiv(m_program_id, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_program_id, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        if (size >= 2) {
            const std::string base_name = array_base_name(name);
            for (GLint k = 0; k < size; ++k) {
                const std::string element = base_name + "[" + std::to_string(k) + "]";
                m_attribute_list.push_back(
                    {copy_text(element.c_str()), glGetAttribLocation(m_program_id, element.c_str()), type});
            }
        } else {
            // GL reports -1 for names that begin with "gl_", so these take their location from the
            // table instead.
            const int location = std::strncmp(name, "gl_", 3) == 0 ? get_default_location(name)
                                                                   : glGetAttribLocation(m_program_id, name);
            m_attribute_list.push_back({copy_text(name), location, type});
        }
    }
    // assign_variables merges this list with an ordered map and relies on ascending locations.
    std::stable_sort(m_attribute_list.begin(), m_attribute_list.end(),
                     [](const attribute_entry& a, const attribute_entry& b) { return a.m_location < b.m_location; });
}

// Lists the inputs of fixed-function vertex processing with their types. gl_Index has a location
// in the table but is not listed here.
void routine::setup_default_attributes() {
    const struct {
        const char* name;
        GLenum type;
    } builtins[] = {{"gl_Color", GL_FLOAT_VEC4},          {"gl_FogCoord", GL_FLOAT},
                    {"gl_MultiTexCoord0", GL_FLOAT_VEC4}, {"gl_MultiTexCoord1", GL_FLOAT_VEC4},
                    {"gl_MultiTexCoord2", GL_FLOAT_VEC4}, {"gl_MultiTexCoord3", GL_FLOAT_VEC4},
                    {"gl_MultiTexCoord4", GL_FLOAT_VEC4}, {"gl_MultiTexCoord5", GL_FLOAT_VEC4},
                    {"gl_MultiTexCoord6", GL_FLOAT_VEC4}, {"gl_MultiTexCoord7", GL_FLOAT_VEC4},
                    {"gl_Normal", GL_FLOAT_VEC3},         {"gl_SecondaryColor", GL_FLOAT_VEC4},
                    {"gl_Vertex", GL_FLOAT_VEC4}};
    for (const auto& b : builtins) m_attribute_list.push_back({copy_text(b.name), get_default_location(b.name), b.type});
    std::stable_sort(m_attribute_list.begin(), m_attribute_list.end(),
                     [](const attribute_entry& a, const attribute_entry& b) { return a.m_location < b.m_location; });
}

// Makes the program current, as the uniform calls need, and delivers the variables. Though const,
// it updates the stamps and m_last_variables, which serve as a cache between calls.
void routine::assign_variables(const variables& v) const {
    device_state& s = device::current_state();
    glUseProgram(m_program_id);
    // A stamp means something only to the variable set that returned it. After a change of set
    // each uniform is passed -1 instead of its old stamp.
    const bool same = &v == m_last_variables;
    m_last_variables = &v;
    for (uniform_entry& u : m_uniform_list) u.m_stamp = v.update_uniform(u.m_name, same ? u.m_stamp : -1, u.m_location, u.m_type);
    for (const sampler_entry& e : m_sampler_list) v.update_sampler(e.m_name, e.m_unit, e.m_type);

    // This map belongs to the device state and not to the routine, so it still holds the records
    // of attributes that earlier routines used.
    auto& map = s.m_program_state.m_attributes;
    auto it = map.begin();
    std::size_t li = 0;
    // Walks map and list together in order of location. With records 0, 1, 3 and attributes 0, 2:
    // 0 is updated, 1 is disabled, 2 is inserted and then updated, 3 is disabled.
    for (;;) {
        // INT_MAX marks a side that has run out, so the other side's remaining entries are still
        // handled; the loop ends once both have.
        const int k = it == map.end() ? INT_MAX : it->first;
        const int l = li == m_attribute_list.size() ? INT_MAX : m_attribute_list[li].m_location;
        if (k == INT_MAX && l == INT_MAX) break;
        if (l < k) {
            // The iterator now stands on the new record, so the next turn finds equal locations
            // and updates it.
            it = map.emplace_hint(it, l, device_state::program_state_type::active_attribute{});
            continue;
        }
        if (k < l) {
            // The record stays in the map with its flag cleared, so a later routine can take it up
            // again and the array is not disabled twice.
            if (it->second.m_enabled) {
                disable_state(k);
                it->second.m_enabled = false;
            }
            ++it;
            continue;
        }
        // Entries of one location (elements the GL did not locate) meet the same record in turn.
        while (li < m_attribute_list.size() && m_attribute_list[li].m_location == k) {
            v.update_attribute(m_attribute_list[li].m_name, k, m_attribute_list[li].m_type, it->second);
            ++li;
        }
        ++it;
    }
}

void routine::assign_state(const variables& v) const {
    // This is the device state that was current when the routine was constructed, not the one
    // current now.
    if (m_state) m_state->assign_state(v);
}

// The caller owns the returned array and must delete it. Null means that there is no program, no
// driver support or no binary to fetch.
routine::operator array<unsigned char>*() const {
    if (!m_program_id || !glGetProgramBinary) return nullptr;
    glUseProgram(m_program_id);
    GLint n = 0;
    glGetProgramiv(m_program_id, GL_PROGRAM_BINARY_LENGTH, &n);
    if (n <= 0) return nullptr;
    // Four extra bytes in front hold the format, without which GL could not load the binary again.
    auto* out = new array<unsigned char>(n + 4, 1, 1, 1, 0);
    unsigned char* data = (*out)(0, 0, 0, 0);
    GLenum format = 0;
    glGetProgramBinary(m_program_id, n, nullptr, &format, data + 4);
    // Writes the lowest byte first, whatever the machine's own order, to match the constructor
    // that reads it.
    for (int i = 0; i < 4; ++i) data[i] = (format >> (8 * i)) & 0xFF;
    return out;
}

compute::compute(routine& r, variables& v, const glm::ivec3& groups) {
    // Comes before the dispatch because it also makes the program current, and glDispatchCompute
    // runs the current program.
    r.assign_variables(v);
    // Where compute shaders are not supported this pointer is null; the variables are then
    // assigned but nothing is run.
    if (glDispatchCompute) glDispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
}
// Dimensions that are not given count as one group, since a count of 0 would run nothing.
compute::compute(routine& r, variables& v, const glm::ivec2& groups) : compute(r, v, glm::ivec3(groups, 1)) {}
compute::compute(routine& r, variables& v, int groups) : compute(r, v, glm::ivec3(groups, 1, 1)) {}

}  // namespace Kelvo::OpenGL::program
