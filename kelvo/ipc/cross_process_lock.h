#pragma once
// The reader/writer lock of a model's shared header, and the record of holds
// that lets the others on when a process dies holding it.
//
// The state word is 0 free, n > 0 held by n readers, -1 held by a writer.
// Beside the words, each process that attached the section keeps a hold
// record: its id, a nonce of its run, and per lock its reader count and its
// writer state. Holds are recorded before the word is taken and dropped after
// it is given back, so a dead process's record never claims less than it
// held. Every wait is bounded: a waiter that waited a round looks for records
// of processes that are gone (a process's run keeps a named object open, and
// the kernel lets go of it when the process dies) and gives their holds back;
// a word that claims more holds than the living records account for (written
// by a process that kept no record) is brought back to what they do.
#include "kelvo/ipc/process_run.h"

#include "platform/named/event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace Kelvo::Zuzuzerodured4::implementation {

inline constexpr int hold_locks = 2;
inline constexpr int hold_records = 64;

struct hold_record {
    std::atomic<uint32_t> process;
    std::atomic<uint32_t> nonce;
    std::atomic<int32_t> reads[hold_locks];
    std::atomic<int32_t> write[hold_locks];  // 0 none, 1 about to take, 2 held
};
static_assert(sizeof(hold_record) == 24);

// The hold records of one section and the lock words they account for.
class hold_table {
public:
    hold_table() = default;
    hold_table(hold_record* records, std::atomic<int32_t>* word0, std::atomic<int32_t>* word1);
    // This process's record, claimed on first use; null when all are taken
    // by living processes.
    hold_record* mine();
    // Gives back the holds of every record whose process is gone; true when
    // something was given back.
    bool recover();
    // Lets go of this process's record (its holds must be 0).
    void leave();
    std::atomic<int32_t>* word(int lock) const { return m_words[lock]; }

private:
    bool alive(uint32_t process, uint32_t nonce) const;
    // Brings a word back to what the living records account for.
    bool reconcile(int lock);
    hold_record* m_records = nullptr;
    std::atomic<int32_t>* m_words[hold_locks] = {};
    hold_record* m_mine = nullptr;
    uint32_t m_mine_process = 0;  // the process whose run the record holds
};

using Zuzuzerodured3::implementation::run_nonce;

class lock_rw_cross_process {
public:
    lock_rw_cross_process() = default;
    lock_rw_cross_process(const lock_rw_cross_process&) = delete;
    lock_rw_cross_process& operator=(const lock_rw_cross_process&) = delete;

    // Creates or opens name + "_r" and name + "_w" (manual reset, created set).
    bool setup(hold_table* table, int lock, const std::wstring& name);
    void close();

    void read_lock();
    void read_unlock();
    void write_lock();
    void write_unlock();

private:
    std::atomic<int32_t>& word() const { return *m_table->word(m_lock); }
    // One bounded wait; after a full round, dead holders are looked for.
    void wait_round(platform::named::event& e, std::chrono::steady_clock::time_point& since);

    hold_table* m_table = nullptr;
    int m_lock = 0;
    platform::named::event m_readers;
    platform::named::event m_writers;
};

}  // namespace Kelvo::Zuzuzerodured4::implementation
