// WAV files written by Python's wave module and by sox read back to the
// samples Python's wave module reads; other layouts, cut files and absurd
// sizes give error(). The oracle script writes the files and the expected
// results.
#include "kelvo/audio/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace Kelvo::Zivid2 {
namespace {

// Other checkouts run these tests on the same machine at the same time.
std::string unique(const std::string& name) { return "kelvo_zivid2_" + std::to_string(::getpid()) + "_" + name; }

// Returns what the command prints. If popen() itself fails the result is empty without a failure
// here; the caller's minimum file count catches that.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
        EXPECT_EQ(::pclose(p), 0) << command << " (needs Debian's python3 and sox)";
    }
    return out;
}

TEST(wav, reads_what_python_and_sox_write_and_refuses_the_rest)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / unique("wav");
    // A failed ASSERT leaves the test before its final cleanup, so a folder from an earlier
    // process with the same id may still exist.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::istringstream manifest(
        run(std::string(KELVO_PYTHON) + " " + KELVO_ZIVID2_ORACLES + "/wav_files.py " + folder.string()));
    int files = 0, read_ok = 0;
    std::string line;
    // Each file has a line with name, verdict and rate. Readable files add channels, bits and
    // frames to it and have a second line with the samples. Error entries have no second line, so
    // they must continue before the inner getline or the manifest gets out of step.
    while (std::getline(manifest, line)) {
        std::istringstream head(line);
        std::string name, verdict;
        int rate = 0;
        head >> name >> verdict >> rate;
        const std::wstring path = (folder / name).wstring();
        io::wav w(path.c_str());
        ++files;
        // Checked for refused files too, because the reader keeps the rate if it refuses the file
        // only after reading that field.
        EXPECT_EQ(w.sample_rate(), rate) << name;
        if (verdict == "error") {
            EXPECT_TRUE(w.error()) << name;
            EXPECT_FALSE(static_cast<bool>(w)) << name;
            continue;
        }
        int channels = 0, bits = 0, frames = 0;
        head >> channels >> bits >> frames;
        std::getline(manifest, line);
        std::istringstream values(line);
        ASSERT_FALSE(w.error()) << name;
        ASSERT_EQ(w.no_channels(), channels) << name;
        ASSERT_EQ(w.no_samples(), frames) << name;
        // Rows of 4-byte floats are rounded up to 16 bytes: 5 frames take 20 bytes and get a
        // stride of 32.
        EXPECT_EQ(w.stride_in_bytes(), (4 * frames + 15) / 16 * 16);
        // Counting gives one failure per file instead of one per sample.
        int mismatches = 0;
        // The values are interleaved, so the frame loop has to be the outer one.
        for (int k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c) {
                int v = 0;
                values >> v;
                // Both divisors are powers of two, so exact comparison with the reader's
                // multiplication is sound.
                const float want = bits == 8 ? static_cast<float>(v - 128) / 128.0f : static_cast<float>(v) / 32768.0f;
                mismatches += w(c, k) != want;
            }
        EXPECT_EQ(mismatches, 0) << name;
        ++read_ok;
        io::wav copy(w);
        EXPECT_EQ(copy.sample_rate(), w.sample_rate());
        EXPECT_EQ(copy(channels - 1, frames - 1), w(channels - 1, frames - 1));
    }
    // Without these minimums an empty or cut manifest would pass, as the loop would check little
    // or nothing.
    EXPECT_GE(files, 50);
    EXPECT_GE(read_ok, 45);
    io::wav missing(L"/nonexistent/missing.wav");
    EXPECT_TRUE(missing.error());
    EXPECT_EQ(missing.sample_rate(), 0);
    std::filesystem::remove_all(folder);
}

TEST(wav, sample_conversion_extremes)
{
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / unique("extremes.wav");
    // Writes a mono file at 8000 Hz with a 44-byte header. The four dots stand where the RIFF size
    // goes, a field the reader does not look at.
    auto write = [&](int bits, const std::string& data) {
        std::string h = "RIFF....WAVEfmt ";
        // Appends the n low bytes of v, lowest first: le(8000, 4) gives 40 1F 00 00.
        auto le = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(8000 * bits / 8, 4), le(static_cast<std::uint32_t>(bits / 8), 2),
            le(static_cast<std::uint32_t>(bits), 2);
        h += "data";
        le(static_cast<std::uint32_t>(data.size()), 4);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(h.data(), 1, h.size(), f);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    // The explicit length is needed because the data starts with a zero byte, which would
    // otherwise end the string.
    write(8, std::string("\x00\x80\xFF", 3));
    io::wav eight(path.wstring().c_str());
    ASSERT_EQ(eight.no_samples(), 3);
    EXPECT_EQ(eight(0, 0), -1.0f);
    EXPECT_EQ(eight(0, 1), 0.0f);
    EXPECT_EQ(eight(0, 2), 0.9921875f);
    // Reusing the path is fine, as the first object has already read its samples into memory. The
    // bytes are 0x8000 and 0x7FFF in little-endian order, so -32768 and 32767.
    write(16, std::string("\x00\x80\xFF\x7F", 4));
    io::wav sixteen(path.wstring().c_str());
    ASSERT_EQ(sixteen.no_samples(), 2);
    EXPECT_EQ(sixteen(0, 0), -1.0f);
    EXPECT_EQ(sixteen(0, 1), 0.999969482421875f);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace Kelvo::Zivid2
