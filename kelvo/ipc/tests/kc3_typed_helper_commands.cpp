// The helper's commands for typed messages: frames in every layout, audio and
// XML sent to a queue, chains of references, and headers a broken or hostile
// peer could write.
#include "kelvo/ipc/address.h"
#include "kelvo/ipc/audio_message.h"
#include "kelvo/ipc/master_clock.h"
#include "kelvo/ipc/typed_receivers.h"
#include "kelvo/ipc/video_message.h"
#include "kelvo/ipc/xml_message.h"

#include "typed_planes.h"

#include <poll.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <iostream>
#include <memory>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;

namespace {

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

void answer(const std::string& line)
{
    std::cout << line << std::endl;
}

// Messages a hostile case keeps alive until the helper ends.
std::vector<std::unique_ptr<implementation::message>> g_kept;

const video::e_data_format layouts[] = {
    video::data_format_ycbcr_422_u8,     video::data_format_ycbcr_422_u8_alpha_u8,
    video::data_format_y_u8_cr_u8_cb_u8_420, video::data_format_ycbcra_4444_u8,
    video::data_format_bgra_u8,          video::data_format_y_u8_cbcr_u8_420,
    video::data_format_p216,             video::data_format_pa16,
};

void set(implementation::message& m, unsigned offset, uint32_t value)
{
    std::memcpy(m.ptr(offset), &value, 4);
}

}  // namespace

bool run_typed_command(std::istringstream& in, const std::string& cmd)
{
    if (cmd == "frames") {
        // frames <queue>: a 1080p frame in every layout, audio, then XML;
        // answers each frame's description.
        std::string q;
        in >> q;
        const address to(wide(q));
        std::ostringstream out;
        int64_t t = 0;
        for (auto f : layouts) {
            video::message m(f, 1920, 1080);
            m.time_stamp() = ++t;
            kc3_testing::write_pattern(m);
            if (!m.send(to, 2000)) return answer("fail"), true;
            out << kc3_testing::describe(m) << " ";
        }
        audio::message a(1000, 2);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 1000; ++s) a.audio()(c, s) = float(c * 1000 + s);
        a.time_stamp() = ++t;
        if (!a.send(to, 2000)) return answer("fail"), true;
        xml::message x("<frame n=\"1\"/>");
        if (!x.send(to, 2000)) return answer("fail"), true;
        answer(out.str());
        return true;
    }
    if (cmd == "chain") {
        // chain <queue>: a reference of a reference of a 64 x 32 BGRA frame.
        std::string q;
        in >> q;
        auto* base = new video::message(video::data_format_bgra_u8, 64, 32);
        kc3_testing::write_pattern(*base);
        auto* first = new video::message(base, 8, 4, 32, 16, 1, 0);
        video::message second(first, 2, 1, 8, 4, 2, 0);
        second.time_stamp() = 42;
        first->release();
        base->release();
        answer(second.send(wide(q).c_str(), 2000) ? "ok" : "fail");
        return true;
    }
    if (cmd == "clock-play") {
        // clock-play <queue> <frames> <pause after>: a master clock plays
        // frames 10 ms apart, paused for 30 ms after the given one; answers
        // once every frame has gone out.
        std::string q;
        int frames = 0, pause_after = -1;
        in >> q >> frames >> pause_after;
        utilities::master_clock c({wide(q)}, {}, 0, 4, 0, nullptr);
        c.play();
        for (int k = 0; k < frames; ++k) {
            auto* m = new video::message(video::data_format_bgra_u8, 8, 8);
            m->frame_rate() = video::frame_rate_type(100, 1);
            m->time_stamp() = k;
            c.add(m, nullptr, true, true);
            m->release();
            if (k == pause_after) {
                c.pause();
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                c.play();
            }
        }
        for (int k = 0; k < 400 && c.clock(nullptr) != frames - 1; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer(c.clock(nullptr) == frames - 1 ? "ok" : "late");
        return true;
    }
    if (cmd == "stream") {
        // stream <queue> <writer> <count> <xres> <yres>: per sequence number a
        // UYVY frame filled with the number's byte, then an audio and an XML
        // message carrying it; "s <seq> <sent v/a/x as 0/1>" after each
        // round, "done" at the end or when a line arrives on the input. Killed
        // at any point by the stress tests.
        std::string q;
        unsigned writer = 0, count = 0;
        int xres = 0, yres = 0;
        in >> q >> writer >> count >> xres >> yres;
        const address to(wide(q));
        for (unsigned seq = 1; seq <= count; ++seq) {
            const int64_t stamp = int64_t(uint64_t(writer) << 32 | seq);
            video::message v(video::data_format_ycbcr_422_u8, xres, yres);
            bool sent_v = false, sent_a = false, sent_x = false;
            if (!v.error() && v.ycbcr().m_data) {
                v.time_stamp() = stamp;
                const auto& p = v.ycbcr();
                for (int y = 0; y < p.m_yres; ++y)
                    std::memset(reinterpret_cast<uint8_t*>(p.m_data) + int64_t(y) * p.m_stride_in_bytes,
                                kc3_testing::stream_byte(writer, seq), size_t((p.m_xres + 1) / 2 * 4));
                sent_v = v.send(to, 2000);
            }
            audio::message a(64, 1);
            if (!a.error()) {
                a.time_stamp() = stamp;
                for (int s = 0; s < 64; ++s) a.audio()(0, s) = float(seq);
                sent_a = a.send(to, 2000);
            }
            const std::string text = "<m w=\"" + std::to_string(writer) + "\" s=\"" + std::to_string(seq) + "\"/>";
            xml::message x(text.c_str());
            if (!x.error()) sent_x = x.send(to, 2000);
            answer("s " + std::to_string(seq) + " " + std::to_string(sent_v) + std::to_string(sent_a) +
                   std::to_string(sent_x));
            pollfd input{0, POLLIN, 0};
            if (::poll(&input, 1, 0) > 0) {
                std::string ignored;
                std::getline(std::cin, ignored);
                break;
            }
        }
        answer("done");
        return true;
    }
    if (cmd == "hold-views") {
        // hold-views <queue> <n>: a mixed receiver that keeps the n latest
        // frames it got; answers once it holds n (a reader killed with views).
        std::string q;
        size_t n = 0;
        in >> q >> n;
        struct holder : audio_video_xml::receive::client {
            std::mutex lock;
            std::deque<const video::message*> kept;
            size_t n = 0;
            void deliver_video(const video::message* m) override
            {
                const_cast<video::message*>(m)->addref();
                std::lock_guard<std::mutex> l(lock);
                kept.push_back(m);
                if (kept.size() > n) {
                    const_cast<video::message*>(kept.front())->release();
                    kept.pop_front();
                }
            }
            void deliver_audio(const audio::message*) override {}
            void deliver_xml(const xml::message*) override {}
        };
        static holder h;  // kept until the helper is killed
        h.n = n;
        static audio_video_xml::zivurav receiver(wide(q).c_str(), &h, true);
        for (int k = 0; k < 5000; ++k) {
            {
                std::lock_guard<std::mutex> l(h.lock);
                if (h.kept.size() >= n) return answer("ok"), true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        answer("fail");
        return true;
    }
    if (cmd == "hostile") {
        // hostile <queue> <case>: one message whose header lies, posted as is.
        std::string q, what;
        in >> q >> what;
        const address to(wide(q));
        auto base = std::make_unique<video::message>(video::data_format_ycbcr_422_u8, 64, 16);
        std::unique_ptr<implementation::message> sent;
        if (what == "height") {
            auto m = std::make_unique<video::message>(video::data_format_ycbcr_422_u8, 64, 16);
            set(*m, 12, 1 << 20);
            sent = std::move(m);
        } else if (what == "extra") {
            auto m = std::make_unique<video::message>(video::data_format_bgra_u8, 64, 16);
            set(*m, 56, 0x7FFFFFF0);
            sent = std::move(m);
        } else if (what == "self" || what == "cycle" || what == "offset") {
            auto a = std::make_unique<video::message>(base.get(), 0, 0, 32, 8, 1, 0);
            auto b = std::make_unique<video::message>(base.get(), 0, 0, 32, 8, 1, 0);
            if (what == "self") set(*a, 88, a->addr());
            if (what == "cycle") {
                set(*a, 88, b->addr());
                set(*b, 88, a->addr());
            }
            if (what == "offset") set(*a, 92, 1000);
            g_kept.push_back(std::move(b));
            sent = std::move(a);
        } else if (what == "audio") {
            auto m = std::make_unique<audio::message>(100, 2);
            set(*m, 12, 0x10000);
            sent = std::move(m);
        } else if (what == "xml") {
            auto m = std::make_unique<xml::message>("<abc/>");
            std::memset(m->ptr(0), 'A', m->size());
            sent = std::move(m);
        } else {
            return answer("fail"), true;
        }
        // Posted through the base handle: a lying chain is not followed here.
        const bool ok = sent->implementation::message::send(to, 2000);
        g_kept.push_back(std::move(base));
        g_kept.push_back(std::move(sent));
        answer(ok ? "ok" : "fail");
        return true;
    }
    return false;
}
