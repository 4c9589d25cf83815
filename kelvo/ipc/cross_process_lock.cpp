#include "kelvo/ipc/cross_process_lock.h"

#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/process_run.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

namespace Kelvo::Zuzuzerodured4::implementation {

namespace {

using Zuzuzerodured3::implementation::kernel_name;

// A live holder keeps the lock for a few loads and stores: a waiter that
// waited this long looks for dead holders.
constexpr unsigned round_ms = 20;
constexpr uint32_t recovering = 0xFFFFFFFFu;

}  // namespace

hold_table::hold_table(hold_record* records, std::atomic<int32_t>* word0, std::atomic<int32_t>* word1)
    : m_records(records), m_words{word0, word1}
{
}

bool hold_table::alive(uint32_t process, uint32_t nonce) const
{
    return Zuzuzerodured3::implementation::run_alive(process, nonce);
}

hold_record* hold_table::mine()
{
    if (m_mine || !m_records) return m_mine;
    // The record names this run, which must stay findable while it does.
    if (!Zuzuzerodured3::implementation::hold_run()) return nullptr;
    const uint32_t self = Zuzuzerodured3::implementation::run_process(), nonce = run_nonce();
    for (int round = 0; round < 2 && !m_mine; ++round) {
        for (int i = 0; i < hold_records; ++i) {
            hold_record& r = m_records[i];
            uint32_t expected = 0;
            if (!r.process.compare_exchange_strong(expected, recovering)) continue;
            r.nonce = nonce;
            for (int k = 0; k < hold_locks; ++k) r.reads[k] = 0, r.write[k] = 0;
            r.process.store(self, std::memory_order_release);
            m_mine = &r;
            break;
        }
        if (!m_mine) recover();
    }
    if (m_mine)
        m_mine_process = self;
    else
        Zuzuzerodured3::implementation::let_go_run();
    return m_mine;
}

void hold_table::leave()
{
    if (!m_mine) return;
    m_mine->nonce = 0;
    m_mine->process.store(0, std::memory_order_release);
    m_mine = nullptr;
    if (m_mine_process == Zuzuzerodured3::implementation::run_process()) Zuzuzerodured3::implementation::let_go_run();
}

bool hold_table::recover()
{
    if (!m_records) return false;
    bool any = false;
    for (int i = 0; i < hold_records; ++i) {
        hold_record& r = m_records[i];
        uint32_t process = r.process.load(std::memory_order_acquire);
        if (process == 0 || process == recovering) continue;
        const uint32_t nonce = r.nonce.load(std::memory_order_acquire);
        if (alive(process, nonce)) continue;
        // One waiter takes the record over; the others leave it to that one.
        if (!r.process.compare_exchange_strong(process, recovering)) continue;
        for (int k = 0; k < hold_locks; ++k) {
            std::atomic<int32_t>& w = *m_words[k];
            if (r.write[k].load() != 0 && w.load() == -1) {
                // The word is the dead writer's unless a living record holds
                // it; a living writer marks its record right after the swap,
                // so the check is made twice, a moment apart.
                auto living_writer = [&] {
                    for (int j = 0; j < hold_records; ++j) {
                        if (j == i) continue;
                        const uint32_t p = m_records[j].process.load();
                        if (p != 0 && p != recovering && m_records[j].write[k].load() == 2) return true;
                    }
                    return false;
                };
                if (!living_writer()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (!living_writer()) {
                        int32_t expected = -1;
                        if (w.compare_exchange_strong(expected, 0)) any = true;
                    }
                }
            }
            const int32_t reads = r.reads[k].exchange(0);
            if (reads > 0) {
                int32_t s = w.load();
                while (s > 0 && !w.compare_exchange_weak(s, s > reads ? s - reads : 0)) {
                }
                any = true;
            }
            r.write[k] = 0;
        }
        r.nonce = 0;
        r.process.store(0, std::memory_order_release);
    }
    for (int k = 0; k < hold_locks; ++k) any = reconcile(k) || any;
    return any;
}

bool hold_table::reconcile(int k)
{
    // Holds are recorded before a word is taken and dropped after it is given
    // back, so the living records always account for at least what the word
    // says. A word that claims more was written by a process that kept no
    // record (or scribbled on the section): it goes back to what the records
    // account for. Two looks a moment apart, the word unchanged in between,
    // keep a holder in the middle of its few instructions from being robbed.
    std::atomic<int32_t>& w = *m_words[k];
    auto accounted = [&](bool& writer) {
        int64_t reads = 0;
        writer = false;
        for (int j = 0; j < hold_records; ++j) {
            // Only records of living processes count: one being recovered
            // or written by a scribbler accounts for nothing.
            const uint32_t p = m_records[j].process.load();
            if (p == 0 || p == recovering || !alive(p, m_records[j].nonce.load())) continue;
            const int32_t n = m_records[j].reads[k].load();
            if (n > 0) reads += n;
            if (m_records[j].write[k].load() != 0) writer = true;
        }
        return int32_t(reads > INT32_MAX ? INT32_MAX : reads);
    };
    for (int look = 0; look < 2; ++look) {
        const int32_t w1 = w.load();
        if (w1 == 0) return false;
        bool writer = false;
        const int32_t reads = accounted(writer);
        if (w.load() != w1) return false;
        if (w1 == -1 && writer) return false;
        if (w1 > 0 && w1 <= reads) return false;
        if (look == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        int32_t expected = w1;
        return w.compare_exchange_strong(expected, w1 > 0 ? reads : 0);
    }
    return false;
}

bool lock_rw_cross_process::setup(hold_table* table, int lock, const std::wstring& name)
{
    close();
    m_table = table;
    m_lock = lock;
    return m_readers.open(kernel_name(name + L"_r"), true, true) &&
           m_writers.open(kernel_name(name + L"_w"), true, true);
}

void lock_rw_cross_process::close()
{
    m_readers.close();
    m_writers.close();
    m_table = nullptr;
}

void lock_rw_cross_process::wait_round(platform::named::event& e, std::chrono::steady_clock::time_point& since)
{
    // The event may stay set while the word is held (it is only a hint), so
    // the time waited decides when to look for dead holders, not the wait.
    if (e.valid() && e.wait(round_ms)) std::this_thread::yield();
    const auto now = std::chrono::steady_clock::now();
    if (now - since >= std::chrono::milliseconds(round_ms)) {
        m_table->recover();
        since = now;
    }
}

void lock_rw_cross_process::read_lock()
{
    if (!m_table) return;
    hold_record* me = m_table->mine();
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        int32_t s = word().load(std::memory_order_acquire);
        // A word at the top of its range holds more readers than there can
        // be: scribbled, and put right by the next round's check.
        if (s < 0 || s == INT32_MAX) {
            wait_round(m_readers, since);
            continue;
        }
        if (me) me->reads[m_lock].fetch_add(1);
        if (word().compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) {
            if (s == 0) m_writers.reset();
            return;
        }
        if (me) me->reads[m_lock].fetch_sub(1);
    }
}

void lock_rw_cross_process::read_unlock()
{
    if (!m_table) return;
    hold_record* me = m_table->mine();
    int32_t s = word().load(std::memory_order_acquire);
    // A word already given back by a recovery is left alone.
    while (s > 0 && !word().compare_exchange_weak(s, s - 1, std::memory_order_acq_rel)) {
    }
    if (me && me->reads[m_lock].load() > 0) me->reads[m_lock].fetch_sub(1);
    if (s == 1) m_writers.set();
}

void lock_rw_cross_process::write_lock()
{
    if (!m_table) return;
    hold_record* me = m_table->mine();
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        if (me) me->write[m_lock].store(1);
        int32_t expected = 0;
        if (word().compare_exchange_strong(expected, -1, std::memory_order_acq_rel)) {
            if (me) me->write[m_lock].store(2);
            m_readers.reset();
            m_writers.reset();
            return;
        }
        if (me) me->write[m_lock].store(0);
        wait_round(m_writers, since);
    }
}

void lock_rw_cross_process::write_unlock()
{
    if (!m_table) return;
    hold_record* me = m_table->mine();
    int32_t expected = -1;
    word().compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    if (me) me->write[m_lock].store(0);
    m_readers.set();
    m_writers.set();
}

}  // namespace Kelvo::Zuzuzerodured4::implementation
