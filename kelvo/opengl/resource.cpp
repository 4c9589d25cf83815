/*
 * Loads whole files and embedded resources into memory, inflating gzip data on the way. A file is
 * measured through one open descriptor, given a buffer from the heap or a memory pool, and then
 * read or inflated into it at an aligned start. A resource refers to bytes held elsewhere and owns
 * memory only when they were inflated. Both take the inflated size from the gzip trailer and check
 * that it is plausible before allocating. A file that fails to load ends up empty, while a
 * resource that fails to inflate keeps its compressed bytes.
 */
#include "kelvo/opengl/resource.h"

#include "kelvo/opengl/memory_pool.h"
#include "platform/resources/module_resources.h"
#include "platform/text/code_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace Kelvo::OpenGL::resource {

namespace {

// The memory field holds either a pool offset or a heap address; this value says it holds neither,
// and is tested before either use.
constexpr std::uint64_t no_memory = ~std::uint64_t(0);
constexpr int placement = 512;

struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to `capacity` bytes; returns the count read.
std::uint64_t read_up_to(int fd, unsigned char* into, std::uint64_t capacity) {
    std::uint64_t done = 0;
    while (done < capacity) {
        const ssize_t n = ::read(fd, into + done, capacity - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, so callers detect failure by comparing
        // the count with what they expected.
        if (n <= 0) break;
        done += std::uint64_t(n);
    }
    return done;
}

// Reads two bytes, so callers must make sure that many exist.
bool is_gzip(const unsigned char* bytes) { return bytes[0] == 0x1F && bytes[1] == 0x8B; }

// Gzip ends with the uncompressed length modulo 2^32, low byte first: the bytes 00 10 00 00 give
// 4096.
std::uint32_t trailer_size(const unsigned char* last4) {
    return std::uint32_t(last4[0]) | std::uint32_t(last4[1]) << 8 | std::uint32_t(last4[2]) << 16 |
           std::uint32_t(last4[3]) << 24;
}

// A size the compressed bytes could really inflate to, below 2 GiB.
bool plausible_inflated_size(std::uint64_t inflated, std::uint64_t compressed) {
    return inflated > 0 && inflated <= max_size && inflated <= compressed * max_inflate_ratio;
}

// One inflate with Z_FINISH (gzip or zlib header detected); the count of
// bytes produced, or -1 when the stream is bad or does not end in the output.
std::int64_t inflate_all(const unsigned char* in, std::uint64_t in_size, unsigned char* out, std::uint64_t out_size) {
    z_stream z{};
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(in_size);
    z.next_out = out;
    z.avail_out = uInt(out_size);
    // 47 is the largest window, 15 bits, plus 32, which makes zlib detect a gzip or zlib header.
    if (inflateInit2(&z, 47) != Z_OK) return -1;
    const int result = inflate(&z, Z_FINISH);
    const std::uint64_t produced = z.total_out;
    // inflateEnd stands first in the test so that the zlib state is freed whatever inflate
    // returned. Any result but Z_STREAM_END means a damaged stream, or one that needs more room
    // than out_size.
    if (inflateEnd(&z) != Z_OK || result != Z_STREAM_END) return -1;
    return std::int64_t(produced);
}

// The file's shape, from one open descriptor.
struct file_shape {
    std::uint64_t on_disk = 0;  // bytes on disk
    std::uint64_t contents = 0; // bytes the contents will have
    bool compressed = false;
};

// Uses pread, which leaves the file position at 0, so the caller can then read the contents from
// the start with the same descriptor. Fails for anything but a regular file and for files under
// two bytes.
bool shape_of(int fd, file_shape& shape) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    shape.on_disk = std::uint64_t(st.st_size);
    unsigned char head[2];
    if (::pread(fd, head, 2, 0) != 2) return false;
    if (!is_gzip(head)) {
        shape.contents = shape.on_disk;
        return true;
    }
    unsigned char last4[4];
    // The length test comes first because on_disk - 4 is unsigned and would wrap for a shorter
    // file.
    if (shape.on_disk < 4 || ::pread(fd, last4, 4, off_t(shape.on_disk - 4)) != 4) return false;
    shape.compressed = true;
    shape.contents = trailer_size(last4);
    return true;
}

}  // namespace

// Reads only the header and trailer, so for a gzip file the size is the trailer's claim, not
// checked by inflating. 0 means an empty claim or a file that could not be measured.
std::uint64_t file::size(const wchar_t* path, bool* compressed) {
    if (compressed) *compressed = false;
    fd_guard f{::open(zav::platform::utf8_from_wide(path).c_str(), O_RDONLY | O_CLOEXEC)};
    file_shape shape;
    if (f.fd < 0 || !shape_of(f.fd, shape)) return 0;
    if (compressed) *compressed = shape.compressed;
    return shape.contents;
}

file::file(const wchar_t* path, int aligned_offset) { read_file(path, aligned_offset); }

file::file(memory::pool& pool, const wchar_t* path, int aligned_offset) : m_pool(&pool) {
    read_file(path, aligned_offset);
}

// Gives the buffer back to where it came from. The pool must therefore outlive a file that holds
// memory from it. The extension text is left alone, so it survives a failed read.
void file::release() {
    if (m_memory != no_memory) {
        if (m_pool)
            m_pool->free(m_memory);
        else
            std::free(reinterpret_cast<void*>(std::uintptr_t(m_memory)));
    }
    m_memory = no_memory;
    m_length = 0;
    m_start = 0;
}

file::~file() {
    release();
    std::free(m_extension_text);
}

file::file(file&& o) noexcept
    : m_length(o.m_length), m_memory(o.m_memory), m_start(o.m_start), m_extension_text(o.m_extension_text),
      m_pool(o.m_pool) {
    // The source keeps its pool pointer, but without memory its destructor has nothing to return
    // to it.
    o.m_memory = no_memory;
    o.m_length = 0;
    o.m_start = 0;
    o.m_extension_text = nullptr;
}

file& file::operator=(file&& o) noexcept {
    if (this != &o) {
        release();
        std::free(m_extension_text);
        m_length = o.m_length;
        m_memory = o.m_memory;
        m_start = o.m_start;
        m_extension_text = o.m_extension_text;
        m_pool = o.m_pool;
        o.m_memory = no_memory;
        o.m_length = 0;
        o.m_start = 0;
        o.m_extension_text = nullptr;
    }
    return *this;
}

const char* file::operator()() const {
    if (m_memory == no_memory) return nullptr;
    const char* base = m_pool ? static_cast<const char*>(static_cast<const memory::pool*>(m_pool)->map(m_memory))
                              : reinterpret_cast<const char*>(std::uintptr_t(m_memory));
    // The buffer starts before the contents; m_start skips the padding that read_file() put in
    // front.
    return base ? base + m_start : nullptr;
}

char* file::operator()() { return const_cast<char*>(static_cast<const file*>(this)->operator()()); }

bool file::read_file(const wchar_t* path, int aligned_offset) {
    // The extension: from the last dot of the file name, dot included.
    const wchar_t* name = path ? path : L"";
    // Finding the last separator first keeps dots in directory names out: "a.b/c" has an empty
    // extension, and "a/b.tar.gz" gives ".gz".
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'/' || *p == L'\\') name = p + 1;
    const wchar_t* dot = std::wcsrchr(name, L'.');
    const wchar_t* ext = dot ? dot : name + std::wcslen(name);
    const std::size_t ext_len = std::wcslen(ext);
    // Stored before the file is opened, so the extension is known even when reading fails.
    m_extension_text = static_cast<wchar_t*>(std::malloc((ext_len + 1) * sizeof(wchar_t)));
    if (m_extension_text) std::wmemcpy(m_extension_text, ext, ext_len + 1);

    fd_guard f{::open(zav::platform::utf8_from_wide(path).c_str(), O_RDONLY | O_CLOEXEC)};
    file_shape shape;
    if (f.fd < 0 || !shape_of(f.fd, shape)) return false;
    if (shape.contents == 0 || shape.contents > max_size) return false;
    if (shape.compressed && !plausible_inflated_size(shape.contents, shape.on_disk)) return false;

    // The allocation: the contents and room to place them on a 512-byte boundary.
    const std::uint64_t capacity = shape.contents + placement;
    unsigned char* base = nullptr;
    if (m_pool) {
        const std::uint64_t offset = m_pool->alloc(capacity);
        if (offset == memory::pool::none) return false;
        base = static_cast<unsigned char*>(m_pool->map(offset));
        if (!base) {
            m_pool->free(offset);
            return false;
        }
        // Set only after mapping succeeded, so that the early returns above leave no offset behind
        // to be freed twice.
        m_memory = offset;
    } else {
        // aligned_alloc wants a size that is a multiple of the alignment: 500 bytes of contents
        // make a capacity of 1012, rounded up to 1024.
        base = static_cast<unsigned char*>(std::aligned_alloc(16, (capacity + 15) & ~std::uint64_t(15)));
        if (!base) return false;
        m_memory = reinterpret_cast<std::uintptr_t>(base);
    }
    // Makes the address of contents plus aligned_offset a multiple of 512. With a base 16 past a
    // boundary and an offset of 128, the remainder is 144 and m_start 368, so the contents begin
    // at 384 and byte 128 falls on 512. The result lies between 1 and 512, which the extra room in
    // the capacity covers.
    m_start = placement - int((reinterpret_cast<std::uintptr_t>(base) + std::uintptr_t(aligned_offset)) % placement);
    unsigned char* contents = base + m_start;

    // Every read is bounded by the buffer it lands in; a file that has more
    // bytes than it had when measured (it grew) fails like a short one.
    bool ok;
    std::int64_t length = std::int64_t(shape.contents);
    if (!shape.compressed) {
        ok = read_up_to(f.fd, contents, shape.contents) == shape.contents;
        unsigned char extra;
        if (ok && read_up_to(f.fd, &extra, 1) != 0) ok = false;
    } else {
        // The spare byte lets a file that grew return one byte more than was measured, which fails
        // the comparison below.
        std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[shape.on_disk + 1]);
        ok = packed && read_up_to(f.fd, packed.get(), shape.on_disk + 1) == shape.on_disk;
        if (ok) {
            length = inflate_all(packed.get(), shape.on_disk, contents, shape.contents);
            ok = length > 0;
        }
    }
    if (!ok) {
        release();
        return false;
    }
    // For a gzip file this is the count really produced, which can be less than the trailer
    // claimed.
    m_length = std::int32_t(length);
    return true;
}

resource::resource(void* module, unsigned long id, const wchar_t* type) {
    auto bytes = zav::platform::find_module_resource(module, id, type);
    if (bytes.empty() || bytes.size() > max_size) return;
    m_data = bytes.data();
    m_length = std::int32_t(bytes.size());
    decompress();
}

resource::resource(unsigned long id, const wchar_t* type) : resource(nullptr, id, type) {}

// Keeps the caller's pointer without copying, so data that is not inflated must stay valid as long
// as this object is used.
resource::resource(const void* data, std::uint64_t size) {
    if (!data || size > max_size) return;
    m_data = data;
    m_length = std::int32_t(size);
    decompress();
}

// Frees only the inflated copy; m_data may point at memory owned elsewhere.
resource::~resource() { std::free(m_inflated); }

resource::resource(resource&& o) noexcept : m_data(o.m_data), m_inflated(o.m_inflated), m_length(o.m_length) {
    o.m_data = nullptr;
    o.m_inflated = nullptr;
    o.m_length = 0;
}

resource& resource::operator=(resource&& o) noexcept {
    if (this != &o) {
        std::free(m_inflated);
        m_data = o.m_data;
        m_inflated = o.m_inflated;
        m_length = o.m_length;
        o.m_data = nullptr;
        o.m_inflated = nullptr;
        o.m_length = 0;
    }
    return *this;
}

void resource::decompress() {
    const auto* bytes = static_cast<const unsigned char*>(m_data);
    // Four bytes are the least that hold both the two-byte signature and the trailer read below.
    if (!bytes || m_length < 4 || !is_gzip(bytes)) return;
    const std::uint64_t claimed = trailer_size(bytes + m_length - 4);
    // A trailer that no DEFLATE stream of this length can reach keeps the
    // compressed bytes, as a stream that does not inflate does.
    if (!plausible_inflated_size(claimed, std::uint64_t(m_length))) return;
    auto* out = static_cast<unsigned char*>(std::malloc(claimed));
    if (!out) return;
    const std::int64_t produced = inflate_all(bytes, std::uint64_t(m_length), out, claimed);
    if (produced <= 0) {
        std::free(out);
        return;
    }
    // m_inflated records ownership while m_data is what gets read; they are switched only after
    // success, so the earlier returns leave the original bytes in place.
    m_inflated = out;
    m_data = out;
    m_length = std::int32_t(produced);
}

}  // namespace Kelvo::OpenGL::resource
