#include "app/tester/csv_writer.h"
#include "app/tester/keyframe_results.h"
#include "app/tester/latency_results.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "app/tester/tests/scratch_folder.h"

namespace latency_app {
namespace {

using testing::scratch_folder;

// 2024-03-05 07:08:09.9999999 UTC: the fraction must not round the name up.
constexpr int64_t fixed_start = 17'096'224'899'999'999;
const std::string fixed_id = "2024-03-05 070809";

const std::string frame_suffix = " Latency Frame Timings.csv";
const std::string tick_suffix = " Latency Tick Timings.csv";
const std::string gop_suffix = " Latency GOP Sizes.csv";
const std::string keyframe_suffix = " Keyframe Timings.csv";

class results_files : public ::testing::Test {
protected:
    void SetUp() override {
        // File names are local time; the golden names are UTC.
        const char* tz = std::getenv("TZ");
        if (tz) saved_tz_ = tz;
        had_tz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static std::string golden(const std::string& name) {
        return scratch_folder::read_file(std::filesystem::path(ZAV_TESTER_GOLDEN_DIR) / name);
    }

    scratch_folder dir_;
    std::vector<std::wstring> messages_;

private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

struct fake_frame {
    bool long_gop, i_frame, measured, color;
    int64_t latency, decode_start, decode_end, analyze_start, analyze_end;
    int32_t xres, yres, rate_n, rate_d;
    uint32_t data_size;
    int64_t timestamp, timecode;
};

// What the analysis thread hands over: a P-frame before the first I-frame
// (dropped with its measurement), then I, P, P, I, P of a long-GOP stream with
// measurements on two flips. The last one's decode times run backwards so
// that the division shows it truncates toward zero.
const fake_frame fake_frames[] = {
    {true, false, true, true, 5'000'000, 0, 0, 0, 0, 1920, 1080, 60000, 1001, 777, 1, 1},
    {true, true, false, false, 0, 1000, 2999, 3000, 2'503'000, 1920, 1080, 60000, 1001, 123456, 17'096'224'890'000'000, 0},
    {true, false, true, true, 12'345'678, 0, 999, 0, 1'000'000, 1920, 1080, 60000, 1001, 4567, 17'096'224'890'166'833,
     166833},
    {true, false, false, false, 0, 10, 20010, 0, 0, 3840, 2160, 30, 1, 0, -1, INT64_MAX},
    {true, true, true, false, 999'999, 0, 5'000'000, 0, 1, 1280, 720, 50, 1, 99999, 0, 1},
    {true, false, false, false, 0, 2999, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

frame_record_ptr record_from(const fake_frame& f) {
    video_frame_info info{};
    info.size = sizeof info;
    info.data_size = f.data_size;
    info.xres = f.xres;
    info.yres = f.yres;
    info.frame_rate_n = f.rate_n;
    info.frame_rate_d = f.rate_d;
    info.timestamp = f.timestamp;
    info.timecode = f.timecode;
    frame_record_ptr r = make_frame_record(info);
    r->long_gop = f.long_gop;
    r->i_frame = f.i_frame;
    r->latency_measured = f.measured;
    r->color_flag = f.color;
    r->latency = f.latency;
    r->decode_start = f.decode_start;
    r->decode_end = f.decode_end;
    r->analyze_start = f.analyze_start;
    r->analyze_end = f.analyze_end;
    r->allocate_picture(f.xres > 0 ? f.xres * 2 : 16, f.yres > 0 ? 2 : 1);
    return r;
}

std::unique_ptr<latency_results> filled_latency_results(int64_t start = fixed_start) {
    auto results = std::make_unique<latency_results>(start);
    for (const fake_frame& f : fake_frames) results->add(record_from(f));
    return results;
}

std::unique_ptr<keyframe_results> filled_keyframe_results(int64_t start = fixed_start) {
    auto results = std::make_unique<keyframe_results>(start);
    results->add(true, 1'500'000'000);
    results->add(false, 1'999'999);
    results->add(true, 0);
    return results;
}

TEST_F(results_files, ids_count_up_and_the_id_text_is_the_local_start_second) {
    latency_results first(fixed_start);
    keyframe_results second(fixed_start);
    EXPECT_EQ(second.id(), first.id() + 1);

    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(first.id_text(), L"2024-03-05 070809");
    setenv("TZ", "EST5", 1);  // five hours behind, no summer time
    tzset();
    EXPECT_EQ(first.id_text(), L"2024-03-05 020809");

    // A results object made now starts within a second of the system clock.
    latency_results now;
    const int64_t seconds = now.start_time() / 10'000'000;
    EXPECT_LE(std::abs(seconds - static_cast<int64_t>(time(nullptr))), 1);
}

TEST(latency_results, add_keeps_records_from_the_first_i_frame_and_frees_their_pixels) {
    auto results = filled_latency_results();
    ASSERT_EQ(results->frames().size(), 5u);
    for (const frame_record_ptr& r : results->frames()) {
        EXPECT_EQ(r->data, nullptr);
        EXPECT_EQ(r->picture, nullptr);
    }
    ASSERT_EQ(results->ticks().size(), 2u);
    EXPECT_EQ(results->ticks()[0], std::make_pair(true, int64_t{12'345'678}));
    EXPECT_EQ(results->ticks()[1], std::make_pair(false, int64_t{999'999}));
    EXPECT_EQ(results->gop_sizes(), (std::deque<int32_t>{3, 2}));

    // Formats without I-frames keep nothing; a long-GOP P-frame after an
    // intra-only I-frame starts no GOP.
    latency_results none(fixed_start);
    frame_record_ptr p = record_from(fake_frames[0]);
    none.add(std::move(p));
    none.add(nullptr);
    EXPECT_TRUE(none.frames().empty());
    EXPECT_TRUE(none.ticks().empty());
    fake_frame intra = fake_frames[1];
    intra.long_gop = false;
    none.add(record_from(intra));
    none.add(record_from(fake_frames[3]));
    EXPECT_EQ(none.frames().size(), 2u);
    EXPECT_TRUE(none.gop_sizes().empty());
}

TEST(latency_results, past_its_bound_records_are_dropped_whole) {
    latency_results results(fixed_start, 3);
    for (const fake_frame& f : fake_frames) results.add(record_from(f));
    EXPECT_EQ(results.frames().size(), 3u);
    EXPECT_EQ(results.dropped_frames(), 2u);
    // The measurement and the GOP start of the dropped I-frame go with it.
    EXPECT_EQ(results.ticks().size(), 1u);
    EXPECT_EQ(results.gop_sizes(), (std::deque<int32_t>{3}));

    keyframe_results keyframe(fixed_start);
    for (size_t i = 0; i <= max_keyframe_result_entries; ++i) keyframe.add(i % 2 == 0, 1);
    EXPECT_EQ(keyframe.entries().size(), max_keyframe_result_entries);
}

TEST_F(results_files, latency_save_writes_the_three_golden_files) {
    auto results = filled_latency_results();
    EXPECT_TRUE(results->save(dir_.folder(), &messages_));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(dir_.names(), (std::set<std::string>{fixed_id + frame_suffix, fixed_id + tick_suffix, fixed_id + gop_suffix}));
    for (const std::string& name : dir_.names()) EXPECT_EQ(dir_.read(name), golden(name)) << name;
}

TEST_F(results_files, keyframe_save_writes_the_golden_file_and_nothing_without_entries) {
    keyframe_results empty(fixed_start);
    EXPECT_TRUE(empty.save(dir_.folder(), &messages_));
    EXPECT_TRUE(dir_.names().empty());
    EXPECT_TRUE(messages_.empty());

    auto results = filled_keyframe_results();
    EXPECT_TRUE(results->save(dir_.folder(), nullptr));
    EXPECT_EQ(dir_.names(), (std::set<std::string>{fixed_id + keyframe_suffix}));
    EXPECT_EQ(dir_.read(fixed_id + keyframe_suffix), golden(fixed_id + keyframe_suffix));
}

TEST_F(results_files, latency_save_without_frames_writes_nothing_and_still_succeeds) {
    latency_results results(fixed_start);
    results.add(record_from(fake_frames[0]));
    EXPECT_TRUE(results.save(dir_.folder(), &messages_));
    EXPECT_EQ(messages_, (std::vector<std::wstring>{L"Results: no frames captured"}));
    EXPECT_TRUE(dir_.names().empty());
    EXPECT_TRUE(results.save(dir_.folder(), nullptr));
}

// What a failed save of one file says: its tag, the file it tried and the system's reason.
std::vector<std::wstring> open_failures(const std::wstring& folder, const std::string& reason,
                                        std::initializer_list<std::pair<const char*, std::string>> parts) {
    std::vector<std::wstring> out;
    for (const auto& [tag, suffix] : parts)
        out.push_back(L"Results[" + std::wstring(tag, tag + std::strlen(tag)) + L"]: error opening file " + folder +
                      std::wstring(fixed_id.begin(), fixed_id.end()) + std::wstring(suffix.begin(), suffix.end()) +
                      L": " + std::wstring(reason.begin(), reason.end()));
    return out;
}

TEST_F(results_files, an_unwritable_folder_fails_every_part_naming_its_file_and_the_reason) {
    // A folder below a plain file cannot be written, by root either.
    std::ofstream(dir_.path() / "plain") << "x";
    const std::wstring under_file = dir_.folder() + L"plain/";
    auto latency = filled_latency_results();
    auto keyframe = filled_keyframe_results();
    EXPECT_FALSE(latency->save(under_file, &messages_));
    EXPECT_EQ(messages_, open_failures(under_file, "Not a directory",
                                       {{"FT", frame_suffix}, {"T", tick_suffix}, {"G", gop_suffix}}));
    EXPECT_TRUE(latency->saved_files().empty());  // nothing of it was written
    messages_.clear();
    EXPECT_FALSE(keyframe->save(under_file, &messages_));
    EXPECT_EQ(messages_, open_failures(under_file, "Not a directory", {{"T", keyframe_suffix}}));

    // Only a frames-less run adds its own line beside nothing else.
    messages_.clear();
    latency_results empty(fixed_start);
    EXPECT_TRUE(empty.save(under_file, &messages_));
    EXPECT_EQ(messages_, (std::vector<std::wstring>{L"Results: no frames captured"}));

    // The same results still save into a folder that works.
    messages_.clear();
    EXPECT_TRUE(latency->save(dir_.folder(), &messages_));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(dir_.read(fixed_id + frame_suffix), golden(fixed_id + frame_suffix));
}

TEST_F(results_files, a_read_only_folder_fails_every_part_with_its_own_message) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
    auto latency = filled_latency_results();
    auto keyframe = filled_keyframe_results();
    scratch_folder read_only;
    ASSERT_EQ(chmod(read_only.path().c_str(), 0555), 0);
    messages_.clear();
    EXPECT_FALSE(latency->save(read_only.folder(), &messages_));
    EXPECT_EQ(messages_, open_failures(read_only.folder(), "Permission denied",
                                       {{"FT", frame_suffix}, {"T", tick_suffix}, {"G", gop_suffix}}));
    messages_.clear();
    EXPECT_FALSE(keyframe->save(read_only.folder(), &messages_));
    EXPECT_EQ(messages_, open_failures(read_only.folder(), "Permission denied", {{"T", keyframe_suffix}}));
    EXPECT_TRUE(read_only.names().empty());
}

TEST(csv_writer_errors, a_write_that_fails_keeps_the_systems_reason) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    csv_writer out(fd);
    for (int i = 0; i < 2000; ++i) out.print("%d,%d\n", i, i);  // past the stream's buffer
    EXPECT_FALSE(out.finish());
    EXPECT_EQ(out.error(), ENOSPC);
    const result_file opened{fd, "/dev/full", 0};
    EXPECT_EQ(result_file_message("FT", opened, out.error()),
              L"Results[FT]: error writing file /dev/full: No space left on device");
}

TEST_F(results_files, runs_started_in_the_same_second_keep_their_own_files) {
    auto first = filled_latency_results();
    auto second = std::make_unique<latency_results>(fixed_start - 5'000'000);  // half a second earlier
    second->add(record_from(fake_frames[1]));
    ASSERT_EQ(second->id_text(), first->id_text());

    EXPECT_TRUE(first->save(dir_.folder(), &messages_));
    EXPECT_TRUE(second->save(dir_.folder(), &messages_));
    EXPECT_TRUE(messages_.empty());
    const std::string second_id = fixed_id + " (2)";
    // The second run has no ticks, so it makes only its frame and GOP files.
    EXPECT_EQ(dir_.names(), (std::set<std::string>{fixed_id + frame_suffix, fixed_id + tick_suffix, fixed_id + gop_suffix,
                                                   second_id + frame_suffix, second_id + gop_suffix}));
    EXPECT_EQ(dir_.read(fixed_id + frame_suffix), golden(fixed_id + frame_suffix));
    EXPECT_EQ(dir_.read(second_id + gop_suffix), "GOP size\r\n1\r\n");
    // Each run names the files it wrote, and none of the other's.
    const std::string folder = dir_.path().string() + "/";
    EXPECT_EQ(first->saved_files(), (std::vector<std::string>{folder + fixed_id + frame_suffix,
                                                              folder + fixed_id + tick_suffix,
                                                              folder + fixed_id + gop_suffix}));
    EXPECT_EQ(second->saved_files(),
              (std::vector<std::string>{folder + second_id + frame_suffix, folder + second_id + gop_suffix}));

    // Saving again replaces each run's own files under the names it claimed.
    std::ofstream(dir_.path() / (second_id + frame_suffix)) << "stale";
    EXPECT_TRUE(second->save(dir_.folder(), &messages_));
    EXPECT_TRUE(first->save(dir_.folder(), &messages_));
    EXPECT_EQ(dir_.names().size(), 5u);
    EXPECT_NE(dir_.read(second_id + frame_suffix), "stale");
    EXPECT_EQ(dir_.read(fixed_id + gop_suffix), golden(fixed_id + gop_suffix));

    // A third run finds both name sets taken (the second's tick name is free,
    // but its files are not to be mixed with the second's) and takes " (3)";
    // a keyframe run of the same second shares no file name with them and
    // keeps the plain one.
    auto third = filled_latency_results();
    auto keyframe = filled_keyframe_results();
    EXPECT_TRUE(third->save(dir_.folder(), &messages_));
    EXPECT_TRUE(keyframe->save(dir_.folder(), &messages_));
    EXPECT_TRUE(dir_.names().count(fixed_id + " (3)" + tick_suffix));
    EXPECT_TRUE(dir_.names().count(fixed_id + keyframe_suffix));
    EXPECT_EQ(dir_.names().size(), 9u);

    // Into another folder a run claims its names there afresh.
    scratch_folder other;
    EXPECT_TRUE(second->save(other.folder(), &messages_));
    EXPECT_EQ(other.names(), (std::set<std::string>{fixed_id + frame_suffix, fixed_id + gop_suffix}));
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace latency_app
