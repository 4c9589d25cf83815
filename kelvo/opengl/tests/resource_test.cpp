#include "kelvo/opengl/device.h"
#include "kelvo/opengl/memory_pool.h"
#include "kelvo/opengl/resource.h"
#include "platform/resources/module_resources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Kelvo::OpenGL::resource {
namespace {

using bytes = std::vector<unsigned char>;

bytes deflate_bytes(const bytes& in, int window_bits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    bytes out(deflateBound(&z, uLong(in.size())) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
bytes gzip(const bytes& in) { return deflate_bytes(in, 31); }

void set_trailer(bytes& gz, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) gz[gz.size() - 4 + i] = (size >> (8 * i)) & 0xFF;
}

bytes text(int n) {
    bytes b(n);
    for (int i = 0; i < n; ++i) b[i] = "0123456789abcdef"[(i * 7) % 16];
    return b;
}

struct files : ::testing::Test {
    std::string dir;
    files() {
        char tmpl[] = "/tmp/kelvo_resource_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~files() override { std::system(("rm -rf " + dir).c_str()); }
    std::wstring write(const std::string& name, const bytes& b) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return std::wstring(path.begin(), path.end());
    }
};

bytes contents(const file& f) {
    const char* p = f();
    return p ? bytes(p, p + f.size()) : bytes();
}

TEST_F(files, EmptyAndOneByteFilesReadAsEmpty) {
    for (int n : {0, 1}) {
        file f(write("small" + std::to_string(n) + ".bin", bytes(n, 0x1F)).c_str());
        EXPECT_EQ(f.size(), 0u);
        EXPECT_EQ(f(), nullptr);
        EXPECT_STREQ(f.extension(), L".bin");
    }
    file missing((std::wstring(dir.begin(), dir.end()) + L"/none").c_str());
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_STREQ(missing.extension(), L"");
}

TEST_F(files, PlainFilesArePlacedOn512ByteBoundaries) {
    const bytes b = text(3000);
    const std::wstring path = write("Shader.GlSl", b);
    for (int offset : {0, 100, 511, 512}) {
        file f(path.c_str(), offset);
        ASSERT_EQ(f.size(), 3000u);
        EXPECT_EQ(contents(f), b);
        EXPECT_EQ((reinterpret_cast<std::uintptr_t>(f()) + offset) % 512, 0u);
        EXPECT_GE(f.start(), 1);
        EXPECT_LE(f.start(), 512);
        EXPECT_STREQ(f.extension(), L".GlSl");
    }
    bool compressed = true;
    EXPECT_EQ(file::size(path.c_str(), &compressed), 3000u);
    EXPECT_FALSE(compressed);
}

TEST_F(files, GzipFilesInflateWhateverTheirExtension) {
    const bytes b = text(100000);
    const std::wstring path = write("image.dds", gzip(b));
    bool compressed = false;
    EXPECT_EQ(file::size(path.c_str(), &compressed), 100000u);
    EXPECT_TRUE(compressed);
    file f(path.c_str());
    EXPECT_EQ(contents(f), b);
    // A zlib stream has no gzip signature: read as it is.
    const bytes z = deflate_bytes(b, 15);
    file raw(write("raw.z", z).c_str());
    EXPECT_EQ(contents(raw), z);
}

TEST_F(files, CorruptAndLyingGzipFilesAreEmpty) {
    const bytes b = text(50000);
    bytes corrupt = gzip(b);
    for (std::size_t i = 20; i < 60; ++i) corrupt[i] ^= 0x5A;
    bytes cut = gzip(b);
    cut.erase(cut.begin() + cut.size() / 2, cut.end() - 4);  // keeps a trailer
    bytes claims_less = gzip(b);
    set_trailer(claims_less, 1000);
    bytes claims_huge = gzip(b);  // more than any DEFLATE stream of this length gives
    set_trailer(claims_huge, std::uint32_t(claims_huge.size() * max_inflate_ratio + 1));
    bytes claims_4g = gzip(b);
    set_trailer(claims_4g, 0xFFFFFFFFu);
    bytes claims_zero = gzip(b);
    set_trailer(claims_zero, 0);
    int n = 0;
    for (const bytes& gz : {corrupt, cut, claims_less, claims_huge, claims_4g, claims_zero}) {
        SCOPED_TRACE(n);
        file f(write("bad" + std::to_string(n++) + ".gz", gz).c_str());
        EXPECT_EQ(f.size(), 0u);
        EXPECT_EQ(f(), nullptr);
    }
    // Two members: the file's last trailer names the second; one inflate
    // reads the first, and its bytes are what the file holds.
    const bytes first = text(300);
    bytes two = gzip(first);
    const bytes second = gzip(b);
    two.insert(two.end(), second.begin(), second.end());
    file f(write("two.gz", two).c_str());
    EXPECT_EQ(f.size(), 300u);
    EXPECT_EQ(contents(f), first);
}

TEST_F(files, PoolBackedFilesAndMoves) {
    device d;
    memory::general::upload pool;
    const bytes b = text(2000);
    file f(pool, write("a.txt", gzip(b)).c_str(), 64);
    ASSERT_EQ(f.size(), 2000u);
    EXPECT_EQ(contents(f), b);
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(f()) + 64) % 512, 0u);
    EXPECT_EQ(pool.size(), 2560u);  // 2000 + 512 rounded to the pool's alignment
    file g(std::move(f));
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(contents(g), b);
    g = file(L"/nonexistent/x");
    EXPECT_EQ(pool.size(), 0u);  // the allocation went back to the pool once
    memory::vertex::constant tiny(0, 1024, 512);
    file too_big(tiny, write("big.txt", text(4000)).c_str());
    EXPECT_EQ(too_big.size(), 0u);  // the pool has no room: empty
}

TEST(Resources, MemoryAndModuleBlocks) {
    const bytes b = text(5000);
    const bytes gz = gzip(b);
    resource r(gz.data(), gz.size());
    EXPECT_TRUE(r.inflated());
    ASSERT_EQ(r.size(), 5000u);
    EXPECT_EQ(bytes(r(), r() + r.size()), b);

    bytes one_byte_sig = b;
    one_byte_sig[0] = 0x1F;
    resource plain(one_byte_sig.data(), one_byte_sig.size());
    EXPECT_FALSE(plain.inflated());
    EXPECT_EQ(static_cast<const void*>(plain()), one_byte_sig.data());

    bytes lying = gz;
    set_trailer(lying, 0x7FFFFFF0u);
    resource kept(lying.data(), lying.size());
    EXPECT_FALSE(kept.inflated());  // refused before allocating; the compressed bytes stay
    EXPECT_EQ(kept.size(), lying.size());
    bytes corrupt = gz;
    corrupt[30] ^= 0xFF;
    resource kept2(corrupt.data(), corrupt.size());
    EXPECT_FALSE(kept2.inflated());
    EXPECT_EQ(kept2.size(), corrupt.size());

    static int module_tag;
    zav::platform::register_module_resource(&module_tag, 0x10007, L"SHADER", gz.data(), gz.size());
    resource m(&module_tag, 7, L"SHADER");
    EXPECT_EQ(m.size(), 5000u);
    resource missing(&module_tag, 8, L"SHADER");
    EXPECT_EQ(missing(), nullptr);
    EXPECT_EQ(missing.size(), 0u);
    resource moved(std::move(m));
    EXPECT_EQ(moved.size(), 5000u);
    EXPECT_EQ(m.size(), 0u);
    zav::platform::unregister_module_resource(&module_tag, 7, L"SHADER");
}

}  // namespace
}  // namespace Kelvo::OpenGL::resource
