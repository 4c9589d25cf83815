// The byte sources a loaded image decodes from: downloads against a loopback
// server, unbuffered file reads, the buffer reader and the text conversion.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kelvo/bitmaps/byte_buffer.h"
#include "kelvo/bitmaps/download.h"
#include "kelvo/bitmaps/file_read.h"
#include "kelvo/bitmaps/tests/http_test_server.h"
#include "kelvo/bitmaps/wide_text.h"

namespace {

using Kelvo::Bitmaps::io::download;
using Kelvo::Bitmaps::io::download_settings;
using Kelvo::Bitmaps::test::http_test_server;
using piece = http_test_server::piece;

// Position-dependent bytes make lost or swapped pieces visible. As 7 is odd, the pattern repeats
// only after 256 bytes, so a shift by less than that always changes the text.
std::string body_of(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
    return s;
}

download_settings short_timeouts()
{
    download_settings s;
    // Well below the 1500 ms pauses used further down, so a stalled reply ends in a timeout and
    // not in a late success.
    s.receive_timeout_ms = 300;
    return s;
}

TEST(download, fetches_a_body_of_known_length_into_a_rounded_block)
{
    http_test_server server;
    const std::string body = body_of(10000);
    server.reply({{http_test_server::head(200, "image/png", 10000) + body}});
    download d(server.url("/a.png?x=1&y=2"), short_timeouts());
    ASSERT_NE(d.data, nullptr);
    // 10000 is not a multiple of 128, so size has to give the length of the body and not that of a
    // rounded block.
    EXPECT_EQ(d.size, 10000u);
    EXPECT_EQ(d.format, FIF_PNG);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.data), d.size), body);
    // The block itself must start on a 128-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.data) % 128, 0u);
    // The query goes with the path.
    EXPECT_EQ(server.last_request_line(), "GET /a.png?x=1&y=2 HTTP/1.1");
}

TEST(download, fetches_nothing_on_error_status_unknown_type_short_or_stalled_body)
{
    struct row {
        const char* what;
        std::vector<piece> reply;
    };
    // The 9000 and 4000 bytes sent in the short and stalled rows are real beginnings of the
    // announced body, so accepting a partial download would show as a non-null pointer.
    const std::string body = body_of(10000);
    // Covers failures before, in and after the header. In the last row 1L << 40 bytes are
    // announced and none follow, so the announced length alone must lead to refusal.
    const row rows[] = {
        {"404", {{http_test_server::head(404, "image/png", 5) + "nope!"}}},
        {"500 without body", {{http_test_server::head(500, "", 0)}}},
        {"type without image format", {{http_test_server::head(200, "text/html", 5) + "<html"}}},
        {"no content type", {{http_test_server::head(200, "", 5) + "abcde"}}},
        {"short body", {{http_test_server::head(200, "image/png", 10000) + body.substr(0, 9000)}}},
        {"stalled body", {{http_test_server::head(200, "image/png", 10000) + body.substr(0, 4000), 1500},
                          {body.substr(4000)}}},
        {"stalled before the reply", {{"", 1500}, {http_test_server::head(200, "image/png", 3) + "abc"}}},
        {"announced larger than the bound", {{http_test_server::head(200, "image/png", 1L << 40)}}},
    };
    // One server answers all rows, so a row that ends early must not disturb the next.
    http_test_server server;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        server.reply(r.reply);
        const auto start = std::chrono::steady_clock::now();
        download d(server.url("/x"), short_timeouts());
        EXPECT_EQ(d.data, nullptr);
        EXPECT_EQ(d.size, 0u);
        // The bound lies under the 1500 ms pause: a download that waited for the rest of a stalled
        // reply would fail here, even if it then returned nothing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    }
}

TEST(download, without_length_takes_the_body_until_it_ends)
{
    http_test_server server;
    const std::string body = body_of(70000);
    // A length of -1 leaves the length out of the header. The 50 ms pause is shorter than the 300
    // ms timeout, so it must not be taken for the end of the body.
    server.reply({{http_test_server::head(200, "image/jpeg", -1) + body.substr(0, 30000), 50}, {body.substr(30000)}});
    download d(server.url("/b"), short_timeouts());
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.format, FIF_JPEG);
    ASSERT_EQ(d.size, body.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.data), d.size), body);
}

TEST(download, without_length_stops_at_the_bound_with_nothing)
{
    http_test_server server;
    server.reply({{http_test_server::head(200, "image/png", -1) + body_of(5000)}});
    download_settings s = short_timeouts();
    // The body of 5000 bytes passes 4096 while it is being read, as no length announced it. The
    // result must then be nothing, not the first 4096 bytes.
    s.max_bytes = 4096;
    download d(server.url("/big"), s);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.size, 0u);
}

TEST(download, refuses_what_it_cannot_reach)
{
    download_settings s = short_timeouts();
    s.connect_timeout_ms = 500;
    // A port nobody listens on, a scheme that is not HTTP, a broken URL.
    for (const wchar_t* url : {L"http://127.0.0.1:1/x.png", L"file:///etc/passwd", L"http://[::1", L""}) {
        download d(url, s);
        // The URL is narrowed because the message stream is a narrow one and would not print a
        // wide string as text.
        EXPECT_EQ(d.data, nullptr) << Kelvo::Bitmaps::io::wide_to_narrow(url);
    }
}

class file_read : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running side by side out of each other's
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bm_file_read_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::wstring write(const std::string& name, std::size_t n)
    {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before the path goes to a reader.
        std::ofstream(dir / name, std::ios::binary) << body_of(n);
        return (dir / name).wstring();
    }
};

TEST_F(file_read, reads_the_whole_file_into_a_page_rounded_block)
{
    struct row {
        std::size_t bytes, block;
    };
    // The block is always larger than the file, (bytes / 4096 + 1) * 4096. So 4095 fits one page,
    // 4096 already takes two, an empty file still gets one, and 10000 takes three.
    for (const row r : {row{4096, 8192}, row{4095, 4096}, row{0, 4096}, row{10000, 12288}}) {
        SCOPED_TRACE(r.bytes);
        // Each row writes the same name again. Opening the stream truncates the file, so nothing
        // of a longer predecessor remains.
        Kelvo::Bitmaps::io::file_buffer f(write("f.bin", r.bytes));
        ASSERT_NE(f.data, nullptr);
        EXPECT_EQ(f.size, r.bytes);
        EXPECT_EQ(f.capacity, r.block);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data), f.size), body_of(r.bytes));
    }
}

TEST_F(file_read, gives_nothing_for_missing_directories_and_files_past_the_bound)
{
    EXPECT_EQ(Kelvo::Bitmaps::io::file_buffer((dir / "missing").wstring()).data, nullptr);
    EXPECT_EQ(Kelvo::Bitmaps::io::file_buffer(dir.wstring()).data, nullptr);
    // The file is one byte over the bound passed here; it must be refused whole and not cut to
    // 4999 bytes.
    Kelvo::Bitmaps::io::file_buffer big(write("big.bin", 5000), 4999);
    EXPECT_EQ(big.data, nullptr);
    EXPECT_EQ(big.size, 0u);
}

TEST(byte_buffer_reader, reads_seeks_and_tells_within_the_buffer)
{
    Kelvo::Bitmaps::io::byte_buffer b;
    // Allocating does not make the bytes readable content: size is set separately once they are
    // filled in, and the end of the data is measured from it.
    ASSERT_TRUE(b.allocate(16, 128));
    for (int i = 0; i < 16; ++i) b.data[i] = static_cast<std::uint8_t>(i);
    b.size = 16;
    FreeImageIO io = Kelvo::Bitmaps::io::byte_buffer_reader();
    // The reader offers no writing, so that entry stays null.
    EXPECT_EQ(io.write_proc, nullptr);
    std::uint8_t out[40] = {};

    EXPECT_EQ(io.seek_proc(&b, 10, SEEK_SET), 0);
    // Ten items of four bytes with six left: six bytes, one whole item.
    EXPECT_EQ(io.read_proc(out, 4, 10, &b), 1u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[5], 15);
    // The two bytes beyond the whole item were delivered too, so the position is 16, not 14.
    EXPECT_EQ(io.tell_proc(&b), 16);
    EXPECT_EQ(io.read_proc(out, 1, 1, &b), 0u);

    // Four back from the end is 12 and two further is 14, so the next item holds bytes 14 and 15.
    EXPECT_EQ(io.seek_proc(&b, -4, SEEK_END), 0);
    EXPECT_EQ(io.tell_proc(&b), 12);
    EXPECT_EQ(io.seek_proc(&b, 2, SEEK_CUR), 0);
    EXPECT_EQ(io.read_proc(out, 2, 1, &b), 1u);
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[1], 15);

    // Past the end nothing is delivered; before the start the seek fails.
    EXPECT_EQ(io.seek_proc(&b, 100, SEEK_SET), 0);
    EXPECT_EQ(io.read_proc(out, 1, 4, &b), 0u);
    EXPECT_NE(io.seek_proc(&b, -1, SEEK_SET), 0);
    // The failed seek leaves the position where the previous one put it, even though that lies
    // past the end.
    EXPECT_EQ(io.tell_proc(&b), 100);
    // A null handle reads as an empty source instead of crashing.
    EXPECT_EQ(io.read_proc(out, 1, 1, nullptr), 0u);
    EXPECT_EQ(io.tell_proc(nullptr), 0);
}

TEST(wide_to_narrow, converts_to_utf8)
{
    EXPECT_EQ(Kelvo::Bitmaps::io::wide_to_narrow(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(Kelvo::Bitmaps::io::wide_to_narrow(L"image/png; q=1"), "image/png; q=1");
    // The three characters take two, three and four bytes in UTF-8, so each multi-byte length is
    // covered once.
    EXPECT_EQ(Kelvo::Bitmaps::io::wide_to_narrow(L"\u00e9\u20ac\U0001F600"), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // A lone surrogate and a value just past the last code point, 0x10FFFF, are not characters.
    // Each becomes its own replacement character, U+FFFD, and the conversion goes on.
    const wchar_t bad[] = {0xD800, static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(Kelvo::Bitmaps::io::wide_to_narrow(bad), "\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
