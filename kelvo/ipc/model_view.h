#pragma once
// Cross-process models: one named state that several processes
// share and are told about when it changes. The state is an immutable state
// block; the model's named section holds the reference of the current one, a
// change counter and the table of listeners to notify.
//
// Section ("tvx_kc4_mv_" + model name), little-endian: 0 instance count,
// 4 model lock word, 8 time stamp, 12 unused, 16 64-bit state reference,
// 24 callback-table lock word, 28 entry count, 32 + 24 i the callback entries
// (thread id, unused, routine value, context value), at most
// max_callback_entries of them; from hold_table_offset the hold records of
// the two locks. The section is created with room for the largest table, and
// registrations past it are refused.
//
// Every process may write the section: the entry count is bounded before a
// loop is formed from it, and a state reference is checked before anything is
// read through it.
#include "kelvo/ipc/cross_process_lock.h"
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/mapped_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured4::implementation {

class state_data;
class apc_listener_list;
class apc_event;

inline constexpr unsigned max_callback_entries = 256;
inline constexpr unsigned callback_entry_offset = 32;
inline constexpr unsigned hold_table_offset = 8192;
inline constexpr unsigned model_section_bytes = hold_table_offset + hold_records * sizeof(hold_record);

struct callback_entry {
    uint32_t thread_id;
    uint32_t unused;
    uint64_t routine;
    uint64_t context;
    bool operator==(const callback_entry& o) const
    {
        return thread_id == o.thread_id && routine == o.routine && context == o.context;
    }
};
static_assert(sizeof(callback_entry) == 24);

class KELVO_KC3_API model_view_cross_process {
public:
    model_view_cross_process(const model_view_cross_process&) = delete;
    model_view_cross_process& operator=(const model_view_cross_process&) = delete;

    // Publishes new_state only when the current state is expected's (null
    // for none); true when published.
    bool changed(const state_data* new_state, const state_data* expected);
    void changed(const state_data* new_state);
    // The current state with a count for the caller (have itself when still
    // current); null when the model has none.
    const state_data* sync(const state_data* have);
    bool sync_needed(const state_data* have);
    int32_t time_stamp() const;

    const std::wstring& name() const { return m_model_name; }
    bool operator==(const std::wstring& name) const { return m_model_name == name; }
    bool error() const { return m_header == nullptr; }

    int32_t refcount() const { return m_refcount; }
    int32_t addref() const { return ++m_refcount; }
    int32_t release() const;

    // The entry count as stored, for tests and the listener classes.
    unsigned entry_count() const;

private:
    friend class model_view_cross_process_cache;
    friend class apc_listener_list;
    friend class apc_event;

    explicit model_view_cross_process(const std::wstring& name);
    ~model_view_cross_process();

    // False when the table is full.
    bool add_callback(uint32_t thread_id, uint64_t routine, uint64_t context);
    void rmv_callback(uint32_t thread_id, uint64_t routine, uint64_t context);
    // Tells every listener; prunes the unreachable afterwards.
    void notify();
    void apc_validate();
    // Drops the unreachable entries under the table's write lock; the count kept.
    unsigned prune_locked();

    std::atomic<int32_t>* header_word(unsigned offset) const
    {
        return reinterpret_cast<std::atomic<int32_t>*>(m_header + offset);
    }
    std::atomic<uint64_t>& state_reference() const
    {
        return *reinterpret_cast<std::atomic<uint64_t>*>(m_header + 16);
    }
    callback_entry* entries() const { return reinterpret_cast<callback_entry*>(m_header + callback_entry_offset); }
    // The stored count within 0 ... max_callback_entries.
    unsigned bounded_count() const;
    void publish(const state_data* new_state, uint64_t reference);

    Zuzuzerodured3::implementation::mapped_file m_section;
    uint8_t* m_header = nullptr;
    hold_table m_holds;
    lock_rw_cross_process m_model_lock;
    lock_rw_cross_process m_table_lock;

    struct cached_handle;
    std::mutex m_notification_lock;
    std::vector<std::unique_ptr<cached_handle>> m_handles;
    int m_socket = -1;

    std::wstring m_section_name;
    std::wstring m_model_name;

    std::shared_mutex m_cache_lock;
    const state_data* m_cached = nullptr;
    mutable std::atomic<int32_t> m_refcount{1};
};

// One model object per name and process, kept until unload.
class KELVO_KC3_API model_view_cross_process_cache {
public:
    static model_view_cross_process_cache& get_cache();
    // The object for the name with a count for the caller; null when its
    // section cannot be had.
    model_view_cross_process* get_server(const std::wstring& name);
    static void globals_end();

    model_view_cross_process_cache(const model_view_cross_process_cache&) = delete;
    model_view_cross_process_cache& operator=(const model_view_cross_process_cache&) = delete;
    model_view_cross_process_cache() = default;
    ~model_view_cross_process_cache();

private:
    std::shared_mutex m_lock;
    std::vector<model_view_cross_process*> m_models;
};

// The names of the kernel objects of a model, built with the identifier now.
std::wstring model_section_name(const std::wstring& model);
std::wstring listener_socket_name(uint32_t thread_id);  // abstract socket, "tvx_kc4_apc_%X"
std::wstring listener_event_name(uint32_t number);      // "tvx_kc4_event_%X"

}  // namespace Kelvo::Zuzuzerodured4::implementation
