#pragma once
// A model paired with the last state pulled from it and a local copy of type
// T. T offers three operations: state_size() in bytes, state_set(bytes, n)
// (resize to n and copy in), and state_copy(bytes, n) (copy out only when its
// size is n).
#include "kelvo/ipc/apc_threads.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/state_block.h"

#include <mutex>

namespace Kelvo::Zuzuzerodured4 {

// The owner hears of a model that moved on, and of the holder's end.
class state_owner_interface {
public:
    virtual ~state_owner_interface() = default;
    virtual void state_moved_on(void* holder) = 0;
    virtual void state_reserved() {}
    virtual void state_ending(implementation::model_view_cross_process* model, void* holder) = 0;
};

template <class T>
class state_data : public implementation::model_callback_apc_interface {
public:
    state_data(implementation::model_view_cross_process* model, T* local) : m_local(local), m_model(model) {}
    ~state_data() override
    {
        if (m_owner) m_owner->state_ending(m_model, this);
        if (m_model) m_model->release();
        if (m_held) m_held->release();
    }
    state_data(const state_data&) = delete;
    state_data& operator=(const state_data&) = delete;

    void set_owner(state_owner_interface* owner) { m_owner = owner; }

    void model_changed() override
    {
        if (m_owner && moved_on()) m_owner->state_moved_on(this);
    }
    // The model's time stamp differs from the held state's (0 when none).
    bool moved_on() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_model && m_model->time_stamp() != (m_held ? m_held->time_stamp() : 0);
    }

    // Pulls the model's current state into the local copy; false when the
    // held state is still current.
    bool sync_from_model()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_model) return false;
        const implementation::state_data* now = m_model->sync(m_held);
        if (now && now == m_held) {
            now->release();
            return false;
        }
        if (m_held) m_held->release();
        m_held = now;
        if (now) m_local->state_set(now->ptr(), now->size());
        return true;
    }

    // Publishes the local copy as a new state; false when no state block
    // could be had (nothing is published then).
    bool commit_to_model()
    {
        if (!m_model) return false;
        auto* fresh = new implementation::state_data(m_local->state_size());
        if (fresh->error() || !m_local->state_copy(fresh->ptr(), fresh->size())) {
            fresh->release();
            return false;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_held) m_held->release();
        m_held = fresh;
        m_model->changed(fresh);
        return true;
    }

    implementation::model_view_cross_process* model() const { return m_model; }
    const implementation::state_data* held() const { return m_held; }

private:
    mutable std::mutex m_lock;
    state_owner_interface* m_owner = nullptr;
    const implementation::state_data* m_held = nullptr;
    T* m_local;
    implementation::model_view_cross_process* m_model;
};

}  // namespace Kelvo::Zuzuzerodured4
