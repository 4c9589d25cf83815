// Typed messages between two real processes: the helper writes and sends,
// this process receives through a mixed receiver and reads in place.
#include "kelvo/ipc/typed_receivers.h"

#include "helper_process.h"
#include "kc3_fixture.h"
#include "typed_planes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using namespace std::chrono_literals;
using kc3_testing::helper_process;

namespace {

// This process maps the helpers' blocks into its page cache, which keeps a
// block for as long as the process runs: every test here shares one
// identifier, so a block id always names the same shared block.
class kc3_typed_two_process : public kc3_testing::kc3_test {
protected:
    void SetUp() override
    {
        kc3_test::SetUp();
        identifier = L"t" + std::to_wstring(::getpid()) + L"_typed_";
        ASSERT_TRUE(Kelvo::Zuzuzerodured3::set_library_identifier(identifier.c_str()));
    }
    std::string id() const { return std::string(identifier.begin(), identifier.end()); }
};

bool inside_mapping(const implementation::message& m, const void* p)
{
    const auto page = m.memory_page();
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= page.first && b < page.first + page.second;
}

// What arrived, as texts, in order.
struct recorder : audio_video_xml::receive::client {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> got;

    void add(std::string s)
    {
        std::lock_guard<std::mutex> l(lock);
        got.push_back(std::move(s));
        changed.notify_all();
    }
    void deliver_video(const video::message* v) override
    {
        std::string s = kc3_testing::describe(*v);
        for (const auto& p : kc3_testing::planes_of(*v))
            if (!inside_mapping(*v, p.data) || !inside_mapping(*v, p.data + (p.lines - 1) * p.stride + p.row_bytes - 1))
                s += ":outside";
        if (v->time_stamp() == 42) s = chain_text(*v);
        add(s);
    }
    void deliver_audio(const audio::message* a) override
    {
        bool same = a->no_channels() == 2 && a->no_samples() == 1000 && inside_mapping(*a, a->audio()(1));
        for (int c = 0; c < 2 && same; ++c)
            for (int s = 0; s < 1000; ++s) same = same && a->audio()(c, s) == float(c * 1000 + s);
        add(same ? "audio same" : "audio changed");
    }
    void deliver_xml(const xml::message* x) override { add(static_cast<const char*>(*x)); }

    // The chain's view: 8 x 4 pixels from (10, 5) of the helper's frame, every other line.
    static std::string chain_text(const video::message& v)
    {
        if (!v.has_bgra() || v.bgra().m_xres != 8 || v.bgra().m_yres != 4) return "chain: wrong size";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 32; ++x) {
                const auto* row = reinterpret_cast<const uint8_t*>(v.bgra().ptr(y));
                if (row[x] != kc3_testing::pattern_byte(4, 0, 5 + 2 * y, 40 + x)) return "chain: changed";
            }
        return "chain: same";
    }

    std::vector<std::string> wait_for(size_t n)
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait_for(l, 10s, [&] { return got.size() >= n; });
        return got;
    }
};

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

TEST_F(kc3_typed_two_process, frames_in_every_layout_audio_and_xml_arrive_in_order_in_place)
{
    recorder rec;
    audio_video_xml::zivurav receiver(L"q.frames", &rec, true);
    helper_process helper(id());
    ASSERT_TRUE(helper.started());
    const auto sent = words(helper.call("frames q.frames", 20000));
    ASSERT_EQ(sent.size(), 8u);
    const auto got = rec.wait_for(10);
    ASSERT_EQ(got.size(), 10u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(got[k], sent[k]) << "layout " << k << ": same offsets from the data, same bytes, nothing copied";
        EXPECT_NE(got[k].find(":same"), std::string::npos) << got[k];
    }
    EXPECT_EQ(got[8], "audio same");
    EXPECT_EQ(got[9], "<frame n=\"1\"/>");
}

TEST_F(kc3_typed_two_process, a_reference_of_a_reference_views_the_other_process_frame)
{
    recorder rec;
    audio_video_xml::zivurav receiver(L"q.chain", &rec, true);
    helper_process helper(id());
    ASSERT_EQ(helper.call("chain q.chain"), "ok");
    EXPECT_EQ(rec.wait_for(1), std::vector<std::string>{"chain: same"});
}

TEST_F(kc3_typed_two_process, hostile_headers_from_the_other_process_are_refused_without_a_hang)
{
    recorder rec;
    audio_video_xml::zivurav receiver(L"q.hostile", &rec, true);
    helper_process helper(id());
    for (const char* what : {"height", "extra", "self", "cycle", "offset", "audio", "xml"})
        EXPECT_EQ(helper.call(std::string("hostile q.hostile ") + what), "ok") << what;
    xml::message after("<after/>");
    ASSERT_TRUE(after.send(L"q.hostile", 2000));
    EXPECT_EQ(rec.wait_for(1), std::vector<std::string>{"<after/>"}) << "nothing hostile was delivered";
}

TEST_F(kc3_typed_two_process, a_master_clock_in_the_other_process_plays_in_due_order_none_early)
{
    struct arrivals : video::receive::client {
        std::mutex lock;
        std::vector<std::pair<int64_t, std::chrono::steady_clock::time_point>> got;
        void deliver_video(const video::message* m) override
        {
            std::lock_guard<std::mutex> l(lock);
            got.emplace_back(m->time_stamp(), std::chrono::steady_clock::now());
        }
    } rec;
    video::zivurav receiver(L"q.clock", &rec, true);
    helper_process helper(id());
    ASSERT_TRUE(helper.started());
    // The helper plays after it reads the command: no frame is due before this.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(helper.call("clock-play q.clock 8 5", 10000), "ok");
    for (int k = 0; k < 200; ++k) {
        {
            std::lock_guard<std::mutex> l(rec.lock);
            if (rec.got.size() >= 8) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard<std::mutex> l(rec.lock);
    ASSERT_EQ(rec.got.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rec.got[k].first, int64_t(k));
        // Timeline zero is at most 8 ms (the start delay) before play.
        EXPECT_GE(rec.got[k].second - asked, 10ms * int(k) - 9ms) << k;
    }
    // Adding the fifth frame waited for the first to go out, so playback had
    // started: the 30 ms pause shifted everything still queued.
    EXPECT_GE(rec.got[7].second - asked, 70ms - 9ms + 30ms) << "the paused interval keeps the spacing";
}
