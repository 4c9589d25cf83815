/*
 * Holds named values for a program and pushes them to GL. An assignment stores either raw value
 * bytes or a reference to a pool, client memory or texture, together with a tag in m_type that
 * says how to read it. The getters convert the stored bytes through that tag, while the update
 * methods go by the type the program declares. The set looks variables up by name, owns them on
 * the heap, and forwards each push to the one it finds. Uniform pushes are skipped by comparing
 * change counts, and attribute pushes by comparing with a cached state the caller passes in.
 */
#include "kelvo/opengl/program_variables.h"

#include "kelvo/opengl/attrib_utils.h"
#include "kelvo/opengl/texture_all.h"

#include <cmath>
#include <cstdlib>

namespace Kelvo::OpenGL::program {

// Lets the member definitions below be written as var:: instead of variables::var::.
using var = variables::var;

// Copies the name with its terminator, so the caller's string may go away afterwards; name must
// not be null. The block comes from malloc and must go back through free, as the destructor does.
var::var(const char* name, variables* owner) : m_owner(owner) {
    const std::size_t n = std::strlen(name);
    m_name = static_cast<char*>(std::malloc(n + 1));
    if (!m_name) throw std::bad_alloc();
    std::memcpy(m_name, name, n + 1);
}

var::~var() { std::free(m_name); }

// Copies the content but not m_name or m_owner: the entry list keys on the m_name pointer, and
// that must stay the one this var allocated. A pool is shared by pointer, so both vars then refer
// to the same memory.
var& var::operator=(const var& o) {
    if (this == &o) return *this;
    m_type = o.m_type;
    m_components = o.m_components;
    m_normalized = o.m_normalized;
    m_size = o.m_size;
    m_change_count = o.m_change_count;
    std::memcpy(m_value, o.m_value, sizeof(m_value));
    m_pool = o.m_pool;
    m_offset = o.m_offset;
    return *this;
}

// Records where data lies without reading it, so the memory must still be there when the variable
// is pushed. With a pool, offset counts from the start of the pool; with a null pool it is a
// client address held as an integer.
void var::bind_data(unsigned int type, int components, bool normalized, memory::pool* pool, std::uint64_t offset,
                    int size) {
    m_type = type;
    changed();
    m_components = components;
    m_normalized = normalized;
    m_pool = pool;
    m_offset = offset;
    m_size = size;
}

void var::operator=(const std::pair<const void*, int>& data) {
    // The address travels in the offset with a null pool, the form that update_attribute turns
    // back into a pointer.
    bind_data(0, 0, false, nullptr, reinterpret_cast<std::uintptr_t>(data.first), data.second);
}

// Keeps a small record in m_value, with type as the marker of what the record is. The record must
// be trivially copyable and bytes must not exceed the size of m_value, which is not checked here.
// Pool, offset and size are reset so that nothing of an earlier binding remains.
void var::bind_object(unsigned int type, const void* record, std::size_t bytes) {
    m_type = type;
    m_components = 0;
    changed();
    m_size = 0;
    m_normalized = false;
    m_pool = nullptr;
    m_offset = 0;
    std::memcpy(m_value, record, bytes);
}

void var::operator=(const texture_base& texture) {
    const texture_base* p = &texture;
    // Stores the address of the texture, not the texture, which must therefore outlive its use
    // here. GL_SAMPLER_1D only marks a bare texture pointer for update_sampler and says nothing
    // about the texture's dimensions.
    bind_object(GL_SAMPLER_1D, &p, sizeof(p));
}

// The cast selects the texture_base overload; without it the assignment would call this same
// function forever.
void var::operator=(const texture_all& texture) { *this = static_cast<const texture_base&>(texture); }

void var::operator=(const image_access& image) {
    const image_access record{image.m_texture, image.m_access, image.m_level};
    // GL_SAMPLER_2D marks the longer record with access and level. update_sampler copies it out as
    // an image_access, so the two must agree on the layout.
    bind_object(GL_SAMPLER_2D, &record, sizeof(record));
}

void var::operator=(const memory::pool_subrect& range) {
    // The range is described as bytes with no component count. The cast is needed because m_pool
    // is not const, and the later binding calls go through it.
    bind_data(GL_BYTE, 0, false, const_cast<memory::pool*>(range.parent()), range.offset(),
              int(std::uint32_t(range.size())));
}

namespace {

// The group of a value tag: the scalar reader and the component count.
enum class group { none, s8, u8, boolean, s16, u16, s32, u32, s64, u64, f32, f64 };
// The defaults describe a tag without readable components: n is 0, so the loops in the getters do
// not run.
struct tag_info {
    group g = group::none;
    int n = 0;
};
// Splits a value tag into scalar kind and count, for example GL_INT16_VEC3_NV into s16 and 3.
// Matrix tags, GL_SAMPLER_1D, GL_SAMPLER_2D and the tag 0 of raw data reach the default, so the
// getters return zeros or false for them.
tag_info info_of(unsigned int tag) {
    switch (tag) {
    case GL_BYTE: return {group::s8, 1};
    case GL_INT8_VEC2_NV: return {group::s8, 2};
    case GL_INT8_VEC3_NV: return {group::s8, 3};
    case GL_INT8_VEC4_NV: return {group::s8, 4};
    case GL_UNSIGNED_BYTE: return {group::u8, 1};
    case GL_UNSIGNED_INT8_VEC2_NV: return {group::u8, 2};
    case GL_UNSIGNED_INT8_VEC3_NV: return {group::u8, 3};
    case GL_UNSIGNED_INT8_VEC4_NV: return {group::u8, 4};
    case GL_BOOL: return {group::boolean, 1};
    case GL_BOOL_VEC2: return {group::boolean, 2};
    case GL_BOOL_VEC3: return {group::boolean, 3};
    case GL_BOOL_VEC4: return {group::boolean, 4};
    case GL_SHORT: return {group::s16, 1};
    case GL_INT16_VEC2_NV: return {group::s16, 2};
    case GL_INT16_VEC3_NV: return {group::s16, 3};
    case GL_INT16_VEC4_NV: return {group::s16, 4};
    case GL_UNSIGNED_SHORT: return {group::u16, 1};
    case GL_UNSIGNED_INT16_VEC2_NV: return {group::u16, 2};
    case GL_UNSIGNED_INT16_VEC3_NV: return {group::u16, 3};
    case GL_UNSIGNED_INT16_VEC4_NV: return {group::u16, 4};
    case GL_INT: return {group::s32, 1};
    case GL_INT_VEC2: return {group::s32, 2};
    case GL_INT_VEC3: return {group::s32, 3};
    case GL_INT_VEC4: return {group::s32, 4};
    case GL_UNSIGNED_INT: return {group::u32, 1};
    case GL_UNSIGNED_INT_VEC2: return {group::u32, 2};
    case GL_UNSIGNED_INT_VEC3: return {group::u32, 3};
    case GL_UNSIGNED_INT_VEC4: return {group::u32, 4};
    case GL_INT64_NV: return {group::s64, 1};
    case GL_INT64_VEC2_NV: return {group::s64, 2};
    case GL_INT64_VEC3_NV: return {group::s64, 3};
    case GL_INT64_VEC4_NV: return {group::s64, 4};
    case GL_UNSIGNED_INT64_NV: return {group::u64, 1};
    case GL_UNSIGNED_INT64_VEC2_NV: return {group::u64, 2};
    case GL_UNSIGNED_INT64_VEC3_NV: return {group::u64, 3};
    case GL_UNSIGNED_INT64_VEC4_NV: return {group::u64, 4};
    case GL_FLOAT: return {group::f32, 1};
    case GL_FLOAT_VEC2: return {group::f32, 2};
    case GL_FLOAT_VEC3: return {group::f32, 3};
    case GL_FLOAT_VEC4: return {group::f32, 4};
    case GL_DOUBLE: return {group::f64, 1};
    case GL_DOUBLE_VEC2: return {group::f64, 2};
    case GL_DOUBLE_VEC3: return {group::f64, 3};
    case GL_DOUBLE_VEC4: return {group::f64, 4};
    default: return {};
    }
}

// Goes through memcpy because the bytes need not be aligned for T and a cast pointer would break
// the aliasing rules. The index counts elements, not bytes: for a 16-bit T, i = 2 reads bytes 4
// and 5.
template <class T>
T read(const unsigned char* bytes, int i) {
    T v;
    std::memcpy(&v, bytes + i * int(sizeof(T)), sizeof(T));
    return v;
}

// Component i as a double (exact for every group but the 64-bit integers,
// which the callers read directly where it matters).
double component(const unsigned char* b, group g, int i) {
    switch (g) {
    case group::s8: return read<std::int8_t>(b, i);
    case group::u8: return read<std::uint8_t>(b, i);
    // A bool is stored as one byte, and any nonzero byte counts as 1.
    case group::boolean: return read<std::uint8_t>(b, i) ? 1.0 : 0.0;
    case group::s16: return read<std::int16_t>(b, i);
    case group::u16: return read<std::uint16_t>(b, i);
    case group::s32: return read<std::int32_t>(b, i);
    case group::u32: return read<std::uint32_t>(b, i);
    // A double holds 53 significant bits, so 2^53 + 1 comes out as 2^53.
    case group::s64: return double(read<std::int64_t>(b, i));
    case group::u64: return double(read<std::uint64_t>(b, i));
    case group::f32: return read<float>(b, i);
    case group::f64: return read<double>(b, i);
    default: return 0.0;
    }
}

}  // namespace

// Converts whatever value is stored to floats. Components the value lacks stay 0, w included: an
// ivec2 of (3, 4) gives (3, 4, 0, 0).
glm::vec4 var::get_vec4() const {
    const tag_info t = info_of(m_type);
    glm::vec4 v(0.0f);
    for (int i = 0; i < t.n; ++i) {
        // The 64-bit integers go straight to float so that they are rounded once. Passing through
        // double would round twice and could land on a different float.
        if (t.g == group::s64)
            v[i] = float(read<std::int64_t>(m_value, i));
        else if (t.g == group::u64)
            v[i] = float(read<std::uint64_t>(m_value, i));
        else
            v[i] = float(component(m_value, t.g, i));
    }
    return v;
}

// Tests each stored component against zero; components the value lacks are false.
glm::bvec4 var::get_bvec4() const {
    const tag_info t = info_of(m_type);
    glm::bvec4 v(false);
    for (int i = 0; i < t.n; ++i) {
        switch (t.g) {
        case group::boolean: v[i] = read<std::uint8_t>(m_value, i) != 0; break;
        case group::s64: v[i] = read<std::int64_t>(m_value, i) != 0; break;
        case group::u64: v[i] = read<std::uint64_t>(m_value, i) != 0; break;
        // Written as a negated equality, which makes NaN true and both +0 and -0 false.
        case group::f32: v[i] = !(read<float>(m_value, i) == 0.0f); break;
        case group::f64: v[i] = !(read<double>(m_value, i) == 0.0); break;
        default: v[i] = component(m_value, t.g, i) != 0.0; break;
        }
    }
    return v;
}

// Looks at the first component only, so a vector of (0, 1) is false.
bool var::get_bool() const { return get_bvec4().x; }

// Reads the first component as 32 unsigned bits and ignores the others. Signed types are
// sign-extended first, so a signed byte of -1 gives 0xFFFFFFFF.
unsigned int var::get_enum() const {
    switch (info_of(m_type).g) {
    case group::s8: return unsigned(std::int32_t(read<std::int8_t>(m_value, 0)));
    case group::u8: return read<std::uint8_t>(m_value, 0);
    case group::boolean: return read<std::uint8_t>(m_value, 0);
    case group::s16: return unsigned(std::int32_t(read<std::int16_t>(m_value, 0)));
    case group::u16: return read<std::uint16_t>(m_value, 0);
    case group::s32: return unsigned(read<std::int32_t>(m_value, 0));
    case group::u32: return read<std::uint32_t>(m_value, 0);
    // Keeps the low 32 bits: 0x100000002 gives 2.
    case group::s64: return unsigned(std::uint64_t(read<std::int64_t>(m_value, 0)));
    case group::u64: return unsigned(read<std::uint64_t>(m_value, 0));
    case group::f32: {
        const float f = read<float>(m_value, 0);
        // Converting a float outside the range of the integer type is undefined, so the limit is
        // set just below 2^63, about 9.223e18. NaN, infinities and larger values give 0. Going
        // through a signed 64-bit integer keeps negatives defined: 2.7 gives 2 and -1.0 gives
        // 0xFFFFFFFF.
        return std::isfinite(f) && std::fabs(f) < 9.2e18f ? unsigned(std::uint64_t(std::int64_t(f))) : 0u;
    }
    case group::f64: {
        const double d = read<double>(m_value, 0);
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? unsigned(std::uint64_t(std::int64_t(d))) : 0u;
    }
    default: return 0;
    }
}

// Uploads to the program in use, which must be the one that location belongs to. The switch goes
// by type, the type the program declares, and not by m_type; the stored bytes are not converted,
// so the assigned type must match. The caller keeps the returned count and passes it back next
// time.
long long var::update_uniform(long long last_count, int location, unsigned int type) const {
    // With a count of 7, a caller that last saw 7 sends nothing, and one that last saw 6 uploads.
    if (m_change_count <= last_count) return m_change_count;
    const auto* f = reinterpret_cast<const GLfloat*>(m_value);
    const auto* d = reinterpret_cast<const GLdouble*>(m_value);
    const auto* i = reinterpret_cast<const GLint*>(m_value);
    const auto* u = reinterpret_cast<const GLuint*>(m_value);
    const auto* i64 = reinterpret_cast<const GLint64*>(m_value);
    const auto* u64 = reinterpret_cast<const GLuint64*>(m_value);
    // Widens components narrower than 32 bits, which the pointer forms of glUniform could not read
    // from m_value. n must be 1 to 4, the size of v; for another n no call is made.
    auto ints = [&](auto reader, int n, bool is_unsigned) {
        GLint v[4] = {};
        for (int k = 0; k < n; ++k) v[k] = GLint(reader(k));
        if (is_unsigned) {
            // Reading the signed slots as unsigned keeps the bits, so a 16-bit 65535 is still
            // 65535 after the round trip.
            const GLuint* uv = reinterpret_cast<const GLuint*>(v);
            if (n == 1) glUniform1ui(location, uv[0]);
            if (n == 2) glUniform2ui(location, uv[0], uv[1]);
            if (n == 3) glUniform3ui(location, uv[0], uv[1], uv[2]);
            if (n == 4) glUniform4ui(location, uv[0], uv[1], uv[2], uv[3]);
        } else {
            if (n == 1) glUniform1i(location, v[0]);
            if (n == 2) glUniform2i(location, v[0], v[1]);
            if (n == 3) glUniform3i(location, v[0], v[1], v[2]);
            if (n == 4) glUniform4i(location, v[0], v[1], v[2], v[3]);
        }
    };
    // Each reader steps by the width of its own type, because the components lie packed in
    // m_value. The unsigned readers zero-extend and the signed ones sign-extend.
    auto s8 = [&](int k) { return std::int32_t(read<std::int8_t>(m_value, k)); };
    auto u8 = [&](int k) { return std::uint32_t(read<std::uint8_t>(m_value, k)); };
    // Reduces any nonzero byte to 1, so the program receives only 0 or 1.
    auto b8 = [&](int k) { return read<std::uint8_t>(m_value, k) ? 1 : 0; };
    auto s16 = [&](int k) { return std::int32_t(read<std::int16_t>(m_value, k)); };
    auto u16 = [&](int k) { return std::uint32_t(read<std::uint16_t>(m_value, k)); };
    switch (type) {
    case GL_FLOAT: glUniform1fv(location, 1, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(location, 1, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(location, 1, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(location, 1, f); break;
    // The double calls are tested because the function pointer is null where the context lacks
    // them. The upload is then left out, but the change count is still returned.
    case GL_DOUBLE: if (glUniform1dv) glUniform1dv(location, 1, d); break;
    case GL_DOUBLE_VEC2: if (glUniform2dv) glUniform2dv(location, 1, d); break;
    case GL_DOUBLE_VEC3: if (glUniform3dv) glUniform3dv(location, 1, d); break;
    case GL_DOUBLE_VEC4: if (glUniform4dv) glUniform4dv(location, 1, d); break;
    case GL_INT: glUniform1iv(location, 1, i); break;
    case GL_INT_VEC2: glUniform2iv(location, 1, i); break;
    case GL_INT_VEC3: glUniform3iv(location, 1, i); break;
    case GL_INT_VEC4: glUniform4iv(location, 1, i); break;
    case GL_UNSIGNED_INT: glUniform1uiv(location, 1, u); break;
    case GL_UNSIGNED_INT_VEC2: glUniform2uiv(location, 1, u); break;
    case GL_UNSIGNED_INT_VEC3: glUniform3uiv(location, 1, u); break;
    case GL_UNSIGNED_INT_VEC4: glUniform4uiv(location, 1, u); break;
    // The 64-bit enums are shared with the ARB extension, whose calls exist
    // where the vendor's do not.
    case GL_INT64_NV: if (glUniform1i64vARB) glUniform1i64vARB(location, 1, i64); break;
    case GL_INT64_VEC2_NV: if (glUniform2i64vARB) glUniform2i64vARB(location, 1, i64); break;
    case GL_INT64_VEC3_NV: if (glUniform3i64vARB) glUniform3i64vARB(location, 1, i64); break;
    case GL_INT64_VEC4_NV: if (glUniform4i64vARB) glUniform4i64vARB(location, 1, i64); break;
    case GL_UNSIGNED_INT64_NV: if (glUniform1ui64vARB) glUniform1ui64vARB(location, 1, u64); break;
    case GL_UNSIGNED_INT64_VEC2_NV: if (glUniform2ui64vARB) glUniform2ui64vARB(location, 1, u64); break;
    case GL_UNSIGNED_INT64_VEC3_NV: if (glUniform3ui64vARB) glUniform3ui64vARB(location, 1, u64); break;
    case GL_UNSIGNED_INT64_VEC4_NV: if (glUniform4ui64vARB) glUniform4ui64vARB(location, 1, u64); break;
    // A stored bool takes one byte, whereas glUniform1iv would read four, hence the widening.
    case GL_BOOL: ints(b8, 1, false); break;
    case GL_BOOL_VEC2: ints(b8, 2, false); break;
    case GL_BOOL_VEC3: ints(b8, 3, false); break;
    case GL_BOOL_VEC4: ints(b8, 4, false); break;
    // The scalar has two names here: the value table uses GL_BYTE, while GL_INT8_NV is the
    // shader-side type. Both read one signed byte.
    case GL_BYTE: case GL_INT8_NV: ints(s8, 1, false); break;
    case GL_INT8_VEC2_NV: ints(s8, 2, false); break;
    case GL_INT8_VEC3_NV: ints(s8, 3, false); break;
    case GL_INT8_VEC4_NV: ints(s8, 4, false); break;
    case GL_UNSIGNED_BYTE: case GL_UNSIGNED_INT8_NV: ints(u8, 1, true); break;
    case GL_UNSIGNED_INT8_VEC2_NV: ints(u8, 2, true); break;
    case GL_UNSIGNED_INT8_VEC3_NV: ints(u8, 3, true); break;
    case GL_UNSIGNED_INT8_VEC4_NV: ints(u8, 4, true); break;
    case GL_SHORT: case GL_INT16_NV: ints(s16, 1, false); break;
    case GL_INT16_VEC2_NV: ints(s16, 2, false); break;
    case GL_INT16_VEC3_NV: ints(s16, 3, false); break;
    case GL_INT16_VEC4_NV: ints(s16, 4, false); break;
    case GL_UNSIGNED_SHORT: case GL_UNSIGNED_INT16_NV: ints(u16, 1, true); break;
    case GL_UNSIGNED_INT16_VEC2_NV: ints(u16, 2, true); break;
    case GL_UNSIGNED_INT16_VEC3_NV: ints(u16, 3, true); break;
    case GL_UNSIGNED_INT16_VEC4_NV: ints(u16, 4, true); break;
    // GL_FALSE means no transposition: glm stores matrices column by column, as GL expects. In the
    // non-square names the first figure is the number of columns.
    case GL_FLOAT_MAT2: glUniformMatrix2fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(location, 1, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(location, 1, GL_FALSE, f); break;
    case GL_DOUBLE_MAT2: if (glUniformMatrix2dv) glUniformMatrix2dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT3: if (glUniformMatrix3dv) glUniformMatrix3dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT4: if (glUniformMatrix4dv) glUniformMatrix4dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT2x3: if (glUniformMatrix2x3dv) glUniformMatrix2x3dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT2x4: if (glUniformMatrix2x4dv) glUniformMatrix2x4dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT3x2: if (glUniformMatrix3x2dv) glUniformMatrix3x2dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT3x4: if (glUniformMatrix3x4dv) glUniformMatrix3x4dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT4x2: if (glUniformMatrix4x2dv) glUniformMatrix4x2dv(location, 1, GL_FALSE, d); break;
    case GL_DOUBLE_MAT4x3: if (glUniformMatrix4x3dv) glUniformMatrix4x3dv(location, 1, GL_FALSE, d); break;
    // For the two block types, location is the binding index of the block and not a uniform
    // location. The data stays in the pool and only the range starting at m_offset is bound; a
    // variable without a pool leaves the binding point alone.
    case GL_UNIFORM_BLOCK:
        if (m_pool) m_pool->bind_buffer_range(GL_UNIFORM_BUFFER, unsigned(location), m_offset);
        break;
    case GL_SHADER_STORAGE_BLOCK:
        if (m_pool) m_pool->bind_buffer_range(GL_SHADER_STORAGE_BUFFER, unsigned(location), m_offset);
        break;
    default: break;
    }
    return m_change_count;
}

namespace {

// Tells the floating-point image types from the rest, which decides whether update_sampler treats
// unit as an image unit. Integer image types are not in the list and give false.
bool float_image(unsigned int type) {
    switch (type) {
    case GL_IMAGE_1D: case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_2D_RECT: case GL_IMAGE_CUBE:
    case GL_IMAGE_BUFFER: case GL_IMAGE_1D_ARRAY: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_CUBE_MAP_ARRAY:
    case GL_IMAGE_2D_MULTISAMPLE: case GL_IMAGE_2D_MULTISAMPLE_ARRAY:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A texture binds at each push: to the image unit of an image uniform, else
// to the texture unit of the sampler, whose parameters are brought up to
// date there.
void var::update_sampler(int unit, unsigned int type) const {
    variables::image_access a;
    // m_type says which record m_value holds. A bare texture has no access of its own, so it gets
    // read access, and its level stays as image_access initialises it.
    if (m_type == GL_SAMPLER_1D) {
        std::memcpy(&a.m_texture, m_value, sizeof(a.m_texture));
        a.m_access = texture_base::texture_flags_image_access_read;
    } else if (m_type == GL_SAMPLER_2D) {
        std::memcpy(&a, m_value, sizeof(a));
    } else {
        // A variable that holds a value or bound data is not a texture, and its bytes must not be
        // read as a pointer.
        return;
    }
    // An image_access may carry a null texture; the unit then keeps what was bound before.
    if (!a.m_texture) return;
    if (float_image(type)) {
        // Access and level matter only on this path; the sampler path below passes 0 for both.
        a.m_texture->bind(unsigned(unit), true, a.m_access, a.m_level);
        return;
    }
    a.m_texture->bind(unsigned(unit), true, 0, 0);
    // A texture whose own flags ask for image access went to an image unit;
    // its parameters are then set without relying on a texture-unit bind.
    const bool on_texture_unit = (a.m_texture->flags() & texture_base::texture_flags_image_access_readwrite) == 0;
    a.m_texture->validate_texture(on_texture_unit);
}

// state is the cached picture of this attribute slot, and GL calls are made only where it differs.
// It must describe the slot at index, or a needed call would be skipped. The declared type is not
// used, since the layout comes from the bound data.
void var::update_attribute(int index, unsigned int,
                           device_state::program_state_type::active_attribute& state) const {
    const attrib_utils utils;
    // Comes before the early returns below, because a slot that was disabled may still hold the
    // right pointer and need only enabling.
    if (!state.m_enabled) {
        utils.enable_state(index);
        state.m_enabled = true;
    }
    // Client memory at the same address needs nothing more: GL reads it at draw time, so changed
    // contents are picked up without a new pointer.
    if (!m_pool && !state.m_pool && state.m_offset == m_offset) return;
    if (m_pool && m_pool == state.m_pool) {
        if (m_pool->can_bind(GL_ARRAY_BUFFER) && state.m_offset == m_offset) {
            // The attribute already points at this offset, but the pool may have been mapped
            // since, and GL does not in general draw from a mapped buffer.
            m_pool->unmap();
            return;
        }
        // A pool that cannot serve as an array buffer is used through its mapped address, so that
        // address is compared in place of the offset. The cast selects the const overload of map.
        if (!m_pool->can_bind(GL_ARRAY_BUFFER) && static_cast<const memory::pool*>(m_pool)->map(m_offset) == state.m_pointer)
            return;
    }
    state.m_pool = m_pool;
    state.m_offset = m_offset;
    const void* pointer;
    if (m_pool) {
        pointer = m_pool->bind(GL_ARRAY_BUFFER, m_offset);
    } else {
        // With a buffer still bound, GL would take the client address as an offset into that
        // buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        pointer = reinterpret_cast<const void*>(std::uintptr_t(m_offset));
    }
    state.m_pointer = pointer;
    // Must follow the binding above, because GL ties the attribute to the array buffer bound at
    // the moment the pointer is set.
    utils.set_pointer(index, m_components, m_type, m_normalized ? GL_TRUE : GL_FALSE, pointer);
}

variables::~variables() {
    // The entries hold plain owning pointers, so the vector alone would not free the variables.
    // Each name is freed by its var.
    for (var_item& e : m_entries) delete e.m_value;
}

// The variables held so far are deleted before the others are taken over, so pointers and
// references to them become invalid.
variables& variables::operator=(variables&& o) noexcept {
    if (this != &o) {
        for (var_item& e : m_entries) delete e.m_value;
        m_entries = std::move(o.m_entries);
        // Makes sure the source is empty, so that its destructor does not delete the variables now
        // owned here.
        o.m_entries.clear();
    }
    return *this;
}

// A linear, case-sensitive search. The number of entries stands for not found, so callers must
// compare with it before indexing.
std::size_t variables::find(const char* name) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (std::strcmp(m_entries[i].m_name, name) == 0) return i;
    return m_entries.size();
}

// Creates the variable on first use, even through a const set. Since each var has its own heap
// block, the returned reference survives later additions and ends only when the variable is
// removed or the set is destroyed or assigned to.
var& variables::get_or_add(const char* name) const {
    const std::size_t i = find(name);
    if (i != m_entries.size()) return *m_entries[i].m_value;
    var* v = new var(name, const_cast<variables*>(this));
    try {
        // The entry borrows the name owned by the var, so neither may outlive the other. If the
        // vector cannot grow, the var has no owner yet and is deleted before the exception goes
        // on.
        m_entries.push_back({v->m_name, v});
    } catch (...) {
        delete v;
        throw;
    }
    return *v;
}

// Unlike get_or_add, a lookup here adds nothing and gives null for an unknown name.
var* variables::get_var(const char* name) {
    const std::size_t i = find(name);
    return i == m_entries.size() ? nullptr : m_entries[i].m_value;
}

const var* variables::get_var(const char* name) const {
    const std::size_t i = find(name);
    return i == m_entries.size() ? nullptr : m_entries[i].m_value;
}

// Does nothing for an unknown name. Otherwise pointers and references to that variable become
// invalid, while the remaining entries keep their order.
void variables::remove(const char* name) {
    const std::size_t i = find(name);
    if (i == m_entries.size()) return;
    // The entry's name dies with the var, so no search may run between this line and the erase.
    delete m_entries[i].m_value;
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
}

long long variables::update_uniform(const char* name, long long last_count, int location, unsigned int type) const {
    const var* v = get_var(name);
    // An unknown name sends nothing and gives -1. A caller that stores this as its last count will
    // then see a variable added later with a count of 0 or more as newer.
    return v ? v->update_uniform(last_count, location, type) : -1;
}

void variables::update_sampler(const char* name, int unit, unsigned int type) const {
    // For an unknown name the unit keeps its earlier binding.
    if (const var* v = get_var(name)) v->update_sampler(unit, type);
}

void variables::update_attribute(const char* name, int index, unsigned int type,
                                 device_state::program_state_type::active_attribute& state) const {
    if (const var* v = get_var(name)) {
        v->update_attribute(index, type, state);
    } else if (state.m_enabled) {
        // Without a variable the array is switched off, so that a draw does not read through a
        // pointer left from an earlier set. Pool, offset and pointer stay recorded, since GL keeps
        // the pointer of a disabled array, and the flag is cleared so that the next push enables
        // it again.
        attrib_utils().disable_state(index);
        state.m_enabled = false;
    }
}

}  // namespace Kelvo::OpenGL::program
