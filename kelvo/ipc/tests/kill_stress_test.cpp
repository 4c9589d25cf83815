// Writers killed at random points while others keep sending: every message a
// living writer's send() accepted arrives once, in order and intact, and every
// reference the receiver drops is reported with its reason.
// KC3_STRESS_ROUNDS sets the number of kills (default 24).
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/typed_receivers.h"
#include "kelvo/ipc/zivurav.h"

#include "platform/named/named_mapping.h"

#include "helper_process.h"
#include "kc3_fixture.h"
#include "received_messages.h"
#include "typed_planes.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using kc3_testing::helper_process;
using namespace std::chrono_literals;

namespace {

int stress_rounds(int fallback)
{
    const char* v = std::getenv("KC3_STRESS_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

enum kind { k_video, k_audio, k_xml };

// Takes every reference as the mixed receiver does, checks what it carries,
// and says why whenever it drops one.
struct checking_client : zivurav::client {
    std::mutex lock;
    std::map<uint32_t, std::vector<uint32_t>> got[3];  // per kind: writer -> sequence numbers
    std::vector<std::string> drops;
    std::vector<std::string> damaged;

    void drop(unsigned b, unsigned o, const std::string& why)
    {
        std::lock_guard<std::mutex> l(lock);
        drops.push_back(std::to_string(b) + ":" + std::to_string(o) + " " + why);
    }
    void arrived(int k, int64_t stamp, bool intact)
    {
        const uint32_t writer = uint32_t(uint64_t(stamp) >> 32), seq = uint32_t(stamp);
        std::lock_guard<std::mutex> l(lock);
        got[k][writer].push_back(seq);
        if (!intact) damaged.push_back(std::to_string(k) + " " + std::to_string(writer) + ":" + std::to_string(seq));
    }

    // Builds the typed message as the mixed receiver does (the handle's
    // count goes to it), checks it, or says why it was refused.
    template <class M, class F>
    void take(implementation::message& handle, unsigned b, unsigned o, const char* refused, F check)
    {
        handle.simulate_send();
        auto* m = new M(b, o);
        if (m->error())
            drop(b, o, refused);
        else
            check(*m);
        m->release();
    }

    void deliver(unsigned b, unsigned o) override
    {
        implementation::message handle(b, o);
        if (handle.error()) {
            if (!implementation::offset_ok(o))
                drop(b, o, "offset");
            else if (!implementation::the_page_cache().open_up_to(b))
                drop(b, o, "block cannot be opened");
            else
                drop(b, o, "empty header");
            return;
        }
        switch (handle.type()) {
        case implementation::message_type_video:
            // A busy reader: references queue up behind each frame, so some
            // outlive the writer that sent them.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return take<kc3_testing::received_video>(handle, b, o, "video header refused", [&](const auto& v) {
                const uint32_t w = uint32_t(uint64_t(v.time_stamp()) >> 32), s = uint32_t(v.time_stamp());
                const auto& p = v.ycbcr();
                bool intact = p.m_data != nullptr;
                const uint8_t want = kc3_testing::stream_byte(w, s);
                for (int y = 0; intact && y < p.m_yres; y += 61)
                    for (int x = 0; intact && x < p.m_xres * 2; x += 127)
                        intact = reinterpret_cast<const uint8_t*>(p.m_data)[int64_t(y) * p.m_stride_in_bytes + x] == want;
                arrived(k_video, v.time_stamp(), intact);
            });
        case implementation::message_type_audio:
            return take<kc3_testing::received_audio>(handle, b, o, "audio header refused", [&](const auto& a) {
                bool intact = a.no_samples() == 64;
                for (int s = 0; intact && s < 64; ++s) intact = a.audio()(0, s) == float(uint32_t(a.time_stamp()));
                arrived(k_audio, a.time_stamp(), intact);
            });
        case implementation::message_type_xml:
        case implementation::message_type_xml_extra:
            return take<kc3_testing::received_xml>(handle, b, o, "xml refused", [&](const auto& x) {
                unsigned w = 0, s = 0;
                const bool intact = std::sscanf(static_cast<const char*>(x), "<m w=\"%u\" s=\"%u\"/>", &w, &s) == 2;
                arrived(k_xml, int64_t(uint64_t(w) << 32 | s), intact);
            });
        default: drop(b, o, "type " + std::to_string(handle.type()));
        }
    }
};

// One writer process and the sequence numbers its sends were accepted for.
struct writer {
    uint32_t id;
    bool mortal;
    std::unique_ptr<helper_process> process;
    std::set<uint32_t> accepted[3];
    bool done = false;

    void collect()
    {
        for (const std::string& line : process->lines()) {
            if (line == "done") {
                done = true;
                continue;
            }
            unsigned seq = 0;
            char flags[4] = {};
            if (std::sscanf(line.c_str(), "s %u %3s", &seq, flags) != 2) continue;
            for (int k = 0; k < 3; ++k)
                if (flags[k] == '1') accepted[k].insert(seq);
        }
    }
};

class kill_stress : public kc3_testing::kc3_test {
protected:

    // Bytes of video pages in the name directory (what tmpfs holds for
    // them), and how many there are.
    std::pair<uint64_t, int> video_pages() const
    {
        uint64_t bytes = 0;
        int pages = 0;
        for (uint32_t b = 0; b < uint32_t(implementation::bucket_slots); ++b) {
            const std::string file = platform::named::object_file_of(
                implementation::kernel_name(implementation::memory_block_name(b)));
            struct stat st;
            if (::stat((dir / file).c_str(), &st) != 0) continue;
            bytes += uint64_t(st.st_blocks) * 512;
            ++pages;
        }
        return {bytes, pages};
    }
};

}  // namespace

TEST_F(kill_stress, a_living_writers_accepted_messages_all_arrive_while_others_are_killed)
{
    const int kills = stress_rounds(24);
    checking_client client;
    zivurav receiver;
    ASSERT_TRUE(receiver.start(L"q.stress", &client, task_audio_video, true));

    std::mt19937 random(12345);
    std::vector<std::unique_ptr<writer>> writers;
    uint32_t next_id = 1;
    auto start_writer = [&](bool mortal, unsigned count) {
        auto w = std::make_unique<writer>();
        w->id = next_id++;
        w->mortal = mortal;
        w->process = std::make_unique<helper_process>(id());
        w->process->call("stream q.stress " + std::to_string(w->id) + " " + std::to_string(count) + " 1920 1080", 0);
        writers.push_back(std::move(w));
        return writers.back().get();
    };
    // Two writers live through the whole run; two more at a time are killed.
    writer* keepers[2] = {start_writer(false, 1u << 30), start_writer(false, 1u << 30)};
    std::vector<writer*> mortals = {start_writer(true, 1u << 30), start_writer(true, 1u << 30)};
    for (int k = 0; k < kills; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
        for (auto& w : writers) w->collect();
        const size_t victim = random() % mortals.size();
        mortals[victim]->process->kill_now();
        mortals[victim]->collect();
        mortals[victim] = start_writer(true, 1u << 30);
    }
    for (writer* w : mortals) w->process->kill_now();
    // The keepers stop and stay alive, holding their pages, until the end.
    for (writer* w : keepers) w->process->call("stop", 0);
    for (int waited = 0; waited < 10000 && !(keepers[0]->done && keepers[1]->done); waited += 5) {
        for (writer* w : keepers) w->collect();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(keepers[0]->done && keepers[1]->done);
    // Everything accepted is queued or delivered by now; wait for the tail.
    auto expected_total = [&] {
        size_t n = 0;
        for (writer* w : keepers)
            for (int k = 0; k < 3; ++k) n += w->accepted[k].size();
        return n;
    };
    for (int waited = 0; waited < 5000; waited += 10) {
        size_t n = 0;
        {
            std::lock_guard<std::mutex> l(client.lock);
            for (writer* w : keepers)
                for (int k = 0; k < 3; ++k) {
                    auto it = client.got[k].find(w->id);
                    if (it != client.got[k].end()) n += it->second.size();
                }
        }
        if (n >= expected_total()) break;
        std::this_thread::sleep_for(10ms);
    }
    receiver.stop();

    const auto [bytes, pages] = video_pages();
    EXPECT_LE(bytes, uint64_t(256) << 20) << pages << " pages after " << kills << " killed writers";

    std::lock_guard<std::mutex> l(client.lock);
    // Only a killed writer's reference can name a block that no longer
    // exists (a living writer holds every block it sent from); any other
    // drop lost a message.
    for (const auto& d : client.drops)
        if (d.find("block cannot be opened") == std::string::npos) ADD_FAILURE() << "dropped " << d;
    for (const auto& d : client.damaged) ADD_FAILURE() << "damaged " << d;
    for (const auto& w : writers)
        for (int k = 0; k < 3; ++k) {
            const auto it = client.got[k].find(w->id);
            const std::vector<uint32_t> seen = it == client.got[k].end() ? std::vector<uint32_t>() : it->second;
            for (size_t i = 1; i < seen.size(); ++i)
                EXPECT_LT(seen[i - 1], seen[i]) << "kind " << k << " writer " << w->id << ": in order, once";
            if (w->mortal) continue;
            const std::set<uint32_t> have(seen.begin(), seen.end());
            for (uint32_t s : w->accepted[k])
                EXPECT_TRUE(have.count(s)) << "kind " << k << " writer " << w->id << " seq " << s << " was accepted";
        }
}

TEST_F(kill_stress, the_views_of_killed_readers_are_given_back_and_pages_stay_few)
{
    const int kills = stress_rounds(40);
    helper_process writer(id());
    ASSERT_TRUE(writer.started());
    writer.call("stream q.views 1 1073741824 1920 1080", 0);
    for (int k = 0; k < kills; ++k) {
        // Each reader holds the three latest frames when it is killed.
        helper_process reader(id());
        ASSERT_EQ(reader.call("hold-views q.views 3", 10000), "ok") << "reader " << k;
        reader.kill_now();
    }
    // Measured while the writer, the survivor, still runs.
    const auto [bytes, pages] = video_pages();
    writer.kill_now();
    EXPECT_LE(bytes, uint64_t(256) << 20) << pages << " pages after " << kills << " killed readers";
}
